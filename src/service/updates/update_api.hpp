#pragma once
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "service/http/router.hpp"
#include "service/security/pin_guard.hpp"
#include "service/updates/update_manager.hpp"

namespace qelvo::service {

struct UpdateApiSettings {
  // The service's one access PIN check, for a request from `peer` to `route`; the candidate is
  // absent when the request carries none. Refuses without looking while the peer is locked out.
  std::function<boost::asio::awaitable<PinVerdict>(std::string peer, std::string route,
                                                   std::optional<std::string> candidate)>
      check_access_pin;
};

// GET /api/update/status (?force=true|1) and POST /api/update/install (guarded by the access PIN).
// The manager must outlive the router.
void register_update_routes(Router& router, UpdateManager& manager, UpdateApiSettings settings);

}  // namespace qelvo::service
