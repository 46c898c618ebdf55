/*
 * Asks the PIN check about a request and turns its verdict into a ready error response, or into
 * nothing.
 */
#include "service/http/access_refusal.hpp"

#include "service/config/access_pin.hpp"
#include "service/http/json_response.hpp"

namespace qelvo::service {

boost::asio::awaitable<std::optional<HttpResponse>> access_refusal(AccessPinCheck const& check,
                                                                   HttpRequest const& request) {
  auto route = request.method + " " + request.path;
  auto candidate = request.header(ACCESS_PIN_HEADER);
  auto const verdict = co_await check(request.remote_address, std::move(route), std::move(candidate));
  // Lockout is tested before the PIN's verdict, so a locked-out peer gets 429 whatever right()
  // would say.
  if (verdict.locked_out) co_return error_response(429, too_many_attempts(*verdict.locked_out));
  if (!verdict.right()) co_return error_response(401, ACCESS_DENIED);
  co_return std::nullopt;
}

}  // namespace qelvo::service
