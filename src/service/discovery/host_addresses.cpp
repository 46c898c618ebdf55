/*
 * Supplies this machine's addresses as a callable that starts a coroutine, either by resolving the
 * host name or from a list given beforehand. A failed name lookup or resolution ends as an empty
 * list, not as an exception.
 */
#include "service/discovery/host_addresses.hpp"

#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

#include "async/tokens.hpp"

namespace qelvo::service {

namespace {

net::awaitable<std::vector<std::string>> resolve_host_name() {
  std::vector<std::string> addresses;
  boost::system::error_code name_error;
  auto const name = net::ip::host_name(name_error);
  if (name_error) co_return addresses;
  net::ip::tcp::resolver resolver(co_await net::this_coro::executor);
  auto [error, results] = co_await resolver.async_resolve(net::ip::tcp::v4(), name, "", as_result);
  if (error) co_return addresses;
  for (auto const& entry : results) addresses.push_back(entry.endpoint().address().to_string());
  co_return addresses;
}

// A named coroutine with its list by value: the frame owns what it returns.
net::awaitable<std::vector<std::string>> given(std::vector<std::string> addresses) { co_return addresses; }

}  // namespace

HostAddresses host_name_addresses() { return resolve_host_name; }

HostAddresses no_host_addresses() { return fixed_host_addresses({}); }

HostAddresses fixed_host_addresses(std::vector<std::string> addresses) {
  // Each call passes a copy of the captured list, so the callable can be used repeatedly. The
  // lambda is no coroutine itself, since a coroutine would read its captures through a closure
  // that may be gone.
  return [addresses = std::move(addresses)] { return given(addresses); };
}

}  // namespace qelvo::service
