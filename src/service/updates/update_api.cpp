/*
 * Puts the update manager behind two HTTP routes: one returns its status object, the other
 * installs once the PIN check has passed. Refusals and failed installs become error responses, and
 * a success is the manager's JSON unchanged. The handlers keep only a reference to the manager but
 * share ownership of the settings.
 */
#include "service/updates/update_api.hpp"

#include <memory>
#include <utility>

#include <boost/beast/core/string.hpp>

#include "service/config/access_pin.hpp"
#include "service/http/json_response.hpp"
#include "service/storage/paths.hpp"
#include "service/updates/update_messages.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

// An absent or empty parameter means no; "TRUE" counts as yes.
bool forced(HttpRequest const& request) {
  auto const value = trim(request.query_parameter("force").value_or(""));
  return boost::beast::iequals(value, "true") || value == "1";
}

net::awaitable<HttpResponse> status_answer(UpdateManager& manager, HttpRequest request) {
  co_return json_response(co_await manager.status(forced(request)));
}

net::awaitable<HttpResponse> install_answer(UpdateManager& manager, std::shared_ptr<UpdateApiSettings const> settings,
                                            HttpRequest request) {
  // The PIN comes before anything else: a refused request makes no check and no download.
  auto const verdict = co_await settings->check_access_pin(request.remote_address, "/api/update/install",
                                                          request.header(ACCESS_PIN_HEADER));
  // Tested ahead of right(), so a locked-out peer gets 429 and not 401.
  if (verdict.locked_out) co_return error_response(429, too_many_attempts(*verdict.locked_out));
  if (!verdict.right()) co_return error_response(401, ACCESS_DENIED);
  std::optional<std::string> failure;
  Json answer;
  try {
    answer = co_await manager.install_update();
  } catch (UpdateError const& error) {
    // Only an UpdateError becomes a 503 here; other exceptions pass on to the caller.
    failure = error.what();
  }
  if (failure) co_return error_response(503, *failure);
  co_return json_response(answer);
}

}  // namespace

void register_update_routes(Router& router, UpdateManager& manager, UpdateApiSettings settings) {
  auto shared = std::make_shared<UpdateApiSettings const>(std::move(settings));
  router.add({"GET"}, "/api/update/status",
             [&manager](HttpRequest request) { return status_answer(manager, std::move(request)); });
  // A plain lambda calls the coroutine, whose parameters own the request and a share of the
  // settings across its suspensions.
  router.add({"POST"}, "/api/update/install",
             [&manager, shared](HttpRequest request) { return install_answer(manager, shared, std::move(request)); });
}

}  // namespace qelvo::service
