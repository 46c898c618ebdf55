// What the hub does for one socket's request: the full sync and a command.
#include <exception>
#include <string>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "async/timeout.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/command_path.hpp"
#include "service/hub/clients.hpp"

namespace qelvo::service {

net::awaitable<bool> Clients::sync(ClientSocket& socket) {
  auto const revision = _revision.current();
  std::string failure;
  bool read_cancelled = false;
  try {
    bool const versioned = socket.wants_patches;
    auto answer = co_await _syncs.state_text(revision, versioned);
    if (!socket.send(std::move(answer.text))) co_return false;
    if (versioned) socket.document_version = answer.version;
    _status.success();
    co_return true;
  } catch (boost::system::system_error const& error) {
    read_cancelled = error.code() == net::error::operation_aborted;
    failure = error.code().message();
  } catch (std::exception const& error) {
    failure = error.what();
  }
  // The hub stopping cancels the shared read; nothing to answer then.
  if (read_cancelled || co_await cancelled()) throw boost::system::system_error(net::error::operation_aborted);
  // While the console is reported online a failed sync is not held against it.
  bool const offline = _status.online() ? false : _status.failure(failure);
  Json retry;
  retry["type"] = "sync_retry";
  retry["message"] = failure;
  retry["offline"] = offline;
  co_return socket.send(serialise(retry));
}

net::awaitable<bool> Clients::command(ClientSocket& sender, Json message) {
  bool const live = truthy_field(message, "live");
  auto const revision = _revision.begin(live, truthy_field(message, "final"));
  auto outcome = co_await run_command(_bridge, std::move(message), revision);
  if (!outcome.failure) {
    _status.success();
  } else if (!_bridge.connected() && !_status.online()) {
    _status.failure(*outcome.failure);
  }
  bool const delivered = sender.send(serialise(outcome.reply));
  if (delivered && outcome.broadcast) _sockets.broadcast(*outcome.broadcast);
  co_return delivered;
}

}  // namespace qelvo::service
