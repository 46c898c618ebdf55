/*
 * Works out the address for the musicians' monitor page by asking the system which local address
 * it would use towards the console. If that gives nothing, the machine's own addresses are tried,
 * and loopback comes last.
 */
#include "service/musicians/musician_address.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace qelvo::service {

namespace net = boost::asio;
using net::ip::udp;

std::optional<std::string> local_address_towards(std::string const& host, std::uint16_t port) {
  boost::system::error_code error;
  // Only parses, without a name lookup: a host name ends here as absent.
  auto const address = net::ip::make_address_v4(host, error);
  if (error) return std::nullopt;
  net::io_context context;
  udp::socket socket(context);
  socket.open(udp::v4(), error);
  // Connecting makes the system choose a route and bind the matching local address, which
  // local_endpoint then reads.
  if (!error) socket.connect(udp::endpoint(address, port), error);
  if (error) return std::nullopt;
  auto const local = socket.local_endpoint(error);
  if (error) return std::nullopt;
  return local.address().to_string();
}

std::string musician_address(std::string const& console_host, AddressCandidates const& candidates) {
  if (auto routed = candidates.route_address(console_host)) return *routed;
  for (auto& address : candidates.host_addresses()) {
    if (!address.starts_with("127.")) return address;
  }
  return "127.0.0.1";
}

std::string _musician_access_url(std::string const& console_host, std::uint16_t port,
                                AddressCandidates const& candidates) {
  return "http://" + musician_address(console_host, candidates) + ":" + std::to_string(port) + "/monitor";
}

}  // namespace qelvo::service
