#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "console/models/console_address.hpp"
#include "service/network/host_addresses.hpp"

namespace qelvo::service {

// The local IPv4 address of a datagram socket connected to host:port (connecting sends nothing);
// absent when `host` is not an IPv4 address or there is no route to it.
std::optional<std::string> local_address_towards(std::string const& host, std::uint16_t port = console::CONSOLE_PORT);

// Where the candidate addresses come from; tests replace them.
struct AddressCandidates {
  std::function<std::optional<std::string>(std::string const& console_host)> route_address =
      [](std::string const& host) { return local_address_towards(host); };
  std::function<std::vector<std::string>()> host_addresses = own_host_addresses;
};

// The address phones on the console's network reach: the one this machine uses towards the
// console, else its first own address outside 127.0.0.0/8, else 127.0.0.1. Blocking (resolves).
std::string musician_address(std::string const& console_host, AddressCandidates const& candidates = {});

// "http://<address>:<port>/monitor", with the port the service really listens on. Blocking (resolves).
std::string _musician_access_url(std::string const& console_host, std::uint16_t port,
                                 AddressCandidates const& candidates = {});

}  // namespace qelvo::service
