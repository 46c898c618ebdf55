#include "service/musicians/musician_address.hpp"

#include <algorithm>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/udp.hpp>

#include "service/storage/paths.hpp"

namespace qelvo::service {

namespace net = boost::asio;
using net::ip::udp;

std::optional<std::string> local_address_towards(std::string const& host, std::uint16_t port) {
  boost::system::error_code error;
  auto const address = net::ip::make_address_v4(host, error);
  if (error) return std::nullopt;
  net::io_context context;
  udp::socket socket(context);
  socket.open(udp::v4(), error);
  if (!error) socket.connect(udp::endpoint(address, port), error);
  if (error) return std::nullopt;
  auto const local = socket.local_endpoint(error);
  if (error) return std::nullopt;
  return local.address().to_string();
}

std::vector<std::string> own_host_addresses() {
  boost::system::error_code error;
  auto const name = net::ip::host_name(error);
  if (error) return {};
  net::io_context context;
  udp::resolver resolver(context);
  auto const results = resolver.resolve(udp::v4(), name, "", error);
  std::vector<std::string> addresses;
  if (error) return addresses;
  for (auto const& entry : results) {
    auto text = entry.endpoint().address().to_string();
    if (std::ranges::find(addresses, text) == addresses.end()) addresses.push_back(std::move(text));
  }
  return addresses;
}

std::string musician_address(std::string const& console_host, AddressCandidates const& candidates) {
  if (auto routed = candidates.route_address(console_host)) return *routed;
  for (auto& address : candidates.host_addresses()) {
    if (!address.starts_with("127.")) return address;
  }
  return "127.0.0.1";
}

std::uint16_t musician_port() {
  return configured_port().value_or(DEFAULT_PORT);
}

std::string _musician_access_url(std::string const& console_host, AddressCandidates const& candidates) {
  return "http://" + musician_address(console_host, candidates) + ":" + std::to_string(musician_port()) + "/monitor";
}

}  // namespace qelvo::service
