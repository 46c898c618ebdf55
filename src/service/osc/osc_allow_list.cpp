#include "service/osc/osc_allow_list.hpp"

#include <charconv>

#include <boost/asio/error.hpp>

namespace qelvo::service {
namespace {

namespace ip = boost::asio::ip;

// The address with only its first `prefix` bits kept, as bytes (IPv4-mapped IPv6 as IPv4).
std::vector<unsigned char> masked(ip::address const& address, unsigned prefix) {
  std::vector<unsigned char> bytes;
  if (address.is_v4()) {
    auto const v4 = address.to_v4().to_bytes();
    bytes.assign(v4.begin(), v4.end());
  } else {
    auto const v6 = address.to_v6().to_bytes();
    bytes.assign(v6.begin(), v6.end());
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto const kept = prefix >= (i + 1) * 8 ? 8u : (prefix > i * 8 ? prefix - i * 8 : 0u);
    bytes[i] &= static_cast<unsigned char>(kept == 0 ? 0 : 0xFF << (8 - kept));
  }
  return bytes;
}

ip::address unmapped(ip::address const& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

}  // namespace

OscAllowList::Parsed OscAllowList::parse(std::vector<std::string> const& entries) {
  OscAllowList list;
  for (auto const& entry : entries) {
    std::string_view text = entry;
    auto const slash = text.find('/');
    boost::system::error_code failure;
    auto const base = ip::make_address(std::string(text.substr(0, slash)), failure);
    unsigned const width = base.is_v4() ? 32 : 128;
    unsigned prefix = width;
    if (!failure && slash != std::string_view::npos) {
      auto const digits = text.substr(slash + 1);
      auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || prefix > width) {
        failure = boost::asio::error::invalid_argument;
      }
    }
    if (failure) return {std::nullopt, entry};
    list._networks.push_back({base, prefix});
    list._texts.push_back(entry);
  }
  return {std::move(list), {}};
}

bool OscAllowList::allows(ip::address const& sender) const {
  auto const address = unmapped(sender);
  for (auto const& network : _networks) {
    if (network.base.is_v4() != address.is_v4()) continue;
    if (masked(network.base, network.prefix) == masked(address, network.prefix)) return true;
  }
  return false;
}

}  // namespace qelvo::service
