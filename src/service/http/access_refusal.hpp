#pragma once
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "service/http/http_message.hpp"
#include "service/security/pin_guard.hpp"

namespace qelvo::service {

// The service's one access PIN check for a request from `peer` to `route`; the candidate is
// absent when the request carries none.
using AccessPinCheck = std::function<boost::asio::awaitable<PinVerdict>(std::string peer, std::string route,
                                                                        std::optional<std::string> candidate)>;

// The answer that refuses `request` without the right access PIN in X-Qelvo-Pin (401, or 429
// while its peer is locked out); nothing when it may go on.
boost::asio::awaitable<std::optional<HttpResponse>> access_refusal(AccessPinCheck const& check,
                                                                   HttpRequest const& request);

}  // namespace qelvo::service
