// The control socket's `media_library_reload`: the USB library walk for one socket.
#include <exception>
#include <optional>
#include <string>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "async/timeout.hpp"
#include "service/commands/command_path.hpp"
#include "service/hub/clients.hpp"
#include "service/hub/media_messages.hpp"

namespace qelvo::service {

net::awaitable<bool> Clients::media_library_reload(ClientSocket& socket) {
  auto const loading = [](bool on) { return Json{{"type", "media_library_loading"}, {"loading", on}}; };
  if (!socket.send(serialise(loading(true)))) co_return false;
  std::optional<std::string> failure;
  try {
    // Past the limit the walk is abandoned like a caller's cancel: the lock is freed and the
    // link stays open.
    auto const entries = co_await with_timeout(_bridge.media_library(), _timing.media_library_limit);
    co_return socket.send(serialise(Json{{"type", "media_library"}, {"items", media_library_items(entries)}}));
  } catch (std::exception const& error) {
    failure = error.what();
  }
  if (co_await cancelled()) throw boost::system::system_error(net::error::operation_aborted);
  if (!socket.send(serialise(loading(false)))) co_return false;
  co_return socket.send(serialise(error_message("media_library", *failure, Json::object())));
}

}  // namespace qelvo::service
