#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/bridge/mixer_bridge.hpp"
#include "service/http/access_refusal.hpp"
#include "service/http/router.hpp"
#include "service/shows/show_restore.hpp"

namespace qelvo::service {

struct ShowApiSettings {
  std::filesystem::path folder;  // shows/ in the data directory
  std::string program_version;
  AccessPinCheck check_access_pin;  // as for the musician routes
};

// Adds the show routes (/api/shows...) to `router`. Files are read and written on `pool`, one
// change at a time; the console is read through `bridge`, and restored by `restore`. The
// routes that change a file or the console need the access PIN. HTTP only: the control socket
// has no show messages, so musicians' phones cannot reach any of it.
void register_show_routes(Router& router, boost::asio::any_io_executor executor, boost::asio::thread_pool& pool,
                          MixerBridge& bridge, ShowRestore& restore, ShowApiSettings settings);

}  // namespace qelvo::service
