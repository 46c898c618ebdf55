#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/config/access_pin.hpp"
#include "service/http/router.hpp"
#include "service/musicians/musician_address.hpp"
#include "service/musicians/profile_store.hpp"
#include "service/security/pin_guard.hpp"

namespace qelvo::service {

struct MusicianApiSettings {
  std::filesystem::path resource_dir;  // holds the default musicians.json
  int pin_hash_iterations = PIN_HASH_ITERATIONS;
  // The service's one access PIN check, for a request from `peer` to `route`; the candidate is
  // absent when the request carries none.
  std::function<boost::asio::awaitable<PinVerdict>(std::string peer, std::string route,
                                                   std::optional<std::string> candidate)>
      check_access_pin;
  // Counts the musicians' wrong PINs; must outlive the routes.
  PinGuard* musician_pins = nullptr;
  // The configured console address, towards which the musician address is found.
  std::function<std::string()> console_host;
  // The port the service listens on, known once it is bound.
  std::function<std::uint16_t()> service_port;
  AddressCandidates address_candidates;
};

// Adds the musician routes (/api/musicos..., /api/musico/login) to `router`. Blocking store work
// and PIN hashing run on `pool`; changes of the profile file run one at a time.
void register_musician_routes(Router& router, boost::asio::any_io_executor executor, boost::asio::thread_pool& pool,
                              MusicianApiSettings settings);

// A musician's login by profile id and PIN (the control socket's admission uses it too),
// with the file read and the PIN checked on `pool`.
boost::asio::awaitable<MusicianLogin> login_musician(ProfileStore store, boost::asio::thread_pool& pool,
                                                     std::string id, std::string pin);

// The same login, refused without looking at the PIN while `peer` is locked out.
struct GuardedLogin {
  std::optional<Duration> locked_out;
  MusicianLogin login;
};
boost::asio::awaitable<GuardedLogin> login_musician(PinGuard& guard, std::string peer, std::string route,
                                                    ProfileStore store, boost::asio::thread_pool& pool,
                                                    std::string id, std::string pin);

}  // namespace qelvo::service
