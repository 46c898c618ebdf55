#include "service/network/host_addresses.hpp"

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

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
  // A name listed in more than one place (hosts file, DNS) gives an address more than once.
  for (auto const& entry : results) {
    auto text = entry.endpoint().address().to_string();
    if (std::ranges::find(addresses, text) == addresses.end()) addresses.push_back(std::move(text));
  }
  co_return addresses;
}

// A named coroutine with its list by value: the frame owns what it returns.
net::awaitable<std::vector<std::string>> given(std::vector<std::string> addresses) { co_return addresses; }

}  // namespace

HostAddresses host_name_addresses() { return resolve_host_name; }

std::vector<std::string> own_host_addresses() {
  net::io_context context;
  auto addresses = net::co_spawn(context, resolve_host_name(), net::use_future);
  context.run();
  return addresses.get();
}

HostAddresses no_host_addresses() { return fixed_host_addresses({}); }

HostAddresses fixed_host_addresses(std::vector<std::string> addresses) {
  return [addresses = std::move(addresses)] { return given(addresses); };
}

}  // namespace qelvo::service
