#pragma once
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace qelvo::service {

// This machine's own addresses, as a discovery sees them; a failure gives an empty list.
using HostAddresses = std::function<boost::asio::awaitable<std::vector<std::string>>()>;

// The IPv4 addresses to which the machine's host name resolves, each once, in the resolver's order.
HostAddresses host_name_addresses();
// The same look-up for a caller off the event loop (a worker thread). Blocking.
std::vector<std::string> own_host_addresses();
// None: only the configured console's network is scanned.
HostAddresses no_host_addresses();
// A fixed list, for tests and tools.
HostAddresses fixed_host_addresses(std::vector<std::string> addresses);

}  // namespace qelvo::service
