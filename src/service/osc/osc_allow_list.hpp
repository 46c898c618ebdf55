#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace qelvo::service {

// The senders OSC serves: single addresses and networks ("192.168.1.20", "10.0.0.0/24", "::1").
// OSC has no login, so this list is its only door check.
class OscAllowList {
 public:
  // The loopback addresses: a cue program on this machine.
  static std::vector<std::string> default_entries() { return {"127.0.0.0/8", "::1"}; }

  // The list of these entries, or the text of the first one that is not an address or network.
  struct Parsed;
  static Parsed parse(std::vector<std::string> const& entries);

  bool allows(boost::asio::ip::address const& sender) const;
  std::vector<std::string> const& entries() const { return _texts; }

 private:
  struct Network {
    boost::asio::ip::address base;
    unsigned prefix;
  };
  std::vector<Network> _networks;
  std::vector<std::string> _texts;
};

struct OscAllowList::Parsed {
  std::optional<OscAllowList> list;
  std::string invalid_entry;
};

}  // namespace qelvo::service
