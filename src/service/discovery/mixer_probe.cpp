/*
 * Tests whether a host accepts a connection on the console port, and asks such a host who it is
 * through a short-lived client. Both coroutines open their own connection and turn failures into a
 * plain false or an empty result.
 */
#include "service/discovery/mixer_probe.hpp"

#include <chrono>
#include <exception>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

#include "async/timeout.hpp"
#include "console/client/zuvenn_mixer.hpp"
#include "service/discovery/scan_candidates.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::service::discovery {

net::awaitable<bool> _mixer_port_open(std::string host, Duration limit) {
  // Only a literal IPv4 address is checked; a host name ends here as false, before a socket is
  // created.
  auto const value = ipv4_value(host);
  if (!value) co_return false;
  net::ip::tcp::socket socket(co_await net::this_coro::executor);
  net::ip::tcp::endpoint const endpoint(net::ip::address_v4(*value), console::CONSOLE_PORT);
  bool open = false;
  try {
    auto [error] = co_await with_timeout(socket.async_connect(endpoint, as_result), limit);
    // When the limit runs out, with_timeout throws and this line is skipped, so open keeps its
    // false.
    open = !error;
  } catch (TimeoutError const&) {
  }
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return open;
}

net::awaitable<std::optional<Json>> _probe_mixer(std::string host, Duration connect_limit, Duration identity_limit) {
  console::ConsoleTiming timing;
  timing.response_timeout = identity_limit;
  timing.connection_timeout = connect_limit;
  console::ZuvennMixer mixer(co_await net::this_coro::executor, host, console::CONSOLE_PORT, timing);
  std::optional<Json> found;
  try {
    // The client's own limit applies to the TCP connect and the handshake each; this bounds both.
    co_await with_timeout(mixer.connect(), connect_limit, "mixer at " + host + " did not open in time");
    auto const identity = co_await mixer.get_identity();
    // A model outside the table throws here and lands in the handler below, so such a host is left
    // out as well.
    found = discovered_mixer(host, identity.model);
  } catch (std::exception const& error) {
    logger(BACKEND_LOGGER)->debug("Nenhuma mesa em {}: {}", host, error.what());
  }
  // A cancelled probe leaves the link to the client's destructor, which drops it at once.
  if (!co_await cancelled()) co_await mixer.close();
  co_return found;
}

}  // namespace qelvo::service::discovery
