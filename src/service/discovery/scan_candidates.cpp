/*
 * Works out which addresses a scan visits and shapes and orders what it finds. Addresses are
 * handled as 32-bit numbers in host order, so masking a network, dropping repeats and sorting are
 * integer operations, and text is only parsed on the way in and written on the way out.
 */
#include "service/discovery/scan_candidates.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "console/models/mixer_model.hpp"
#include "console/protocol/text.hpp"

namespace qelvo::service {

namespace {

constexpr std::uint32_t NETWORK_MASK = 0xFFFFFF00;
constexpr std::uint32_t FIRST_HOST = 1;
constexpr std::uint32_t LAST_HOST = 254;

}  // namespace

std::optional<std::uint32_t> ipv4_value(std::string_view text) {
  if (!console::is_ipv4_address(text)) return std::nullopt;
  std::uint32_t value = 0;
  std::uint32_t part = 0;
  for (char c : text) {
    if (c == '.') {
      value = value << 8 | part;
      part = 0;
    } else {
      part = part * 10 + static_cast<std::uint32_t>(c - '0');
    }
  }
  return value << 8 | part;
}

std::string ipv4_text(std::uint32_t value) {
  return std::to_string(value >> 24) + "." + std::to_string(value >> 16 & 0xFF) + "." +
         std::to_string(value >> 8 & 0xFF) + "." + std::to_string(value & 0xFF);
}

bool is_loopback(std::string_view text) {
  auto const value = ipv4_value(text);
  return value && *value >> 24 == 127;
}

std::vector<std::string> scan_candidates(std::vector<std::string> const& local_addresses,
                                         std::string_view configured, bool loopback_only) {
  // The ordered set merges two local addresses in the same /24 and yields the candidates in
  // numeric order.
  std::set<std::uint32_t> hosts;
  for (auto const& local : local_addresses) {
    auto const value = ipv4_value(local);
    if (!value || (loopback_only && !is_loopback(local))) continue;
    auto const network = *value & NETWORK_MASK;
    for (auto host = FIRST_HOST; host <= LAST_HOST; ++host) hosts.insert(network | host);
  }
  // A configured host name has no numeric value, so nothing is removed for it.
  if (auto const console = ipv4_value(configured)) hosts.erase(*console);
  std::vector<std::string> candidates;
  candidates.reserve(hosts.size());
  for (auto host : hosts) candidates.push_back(ipv4_text(host));
  return candidates;
}

Json discovered_mixer(std::string const& host, std::string const& identity_model) {
  auto const& model = console::model_for_name(identity_model, true);
  Json mixer = Json::object();
  mixer["host"] = host;
  mixer["model"] = identity_model;
  mixer["label"] = std::string(model.label);
  mixer["profile"] = model.public_profile();
  return mixer;
}

void sort_by_address(std::vector<Json>& mixers) {
  auto const key = [](Json const& mixer) {
    auto const host = mixer.at("host").get<std::string>();
    auto const value = ipv4_value(host);
    // False sorts before true, which puts host names last; they share the number 0 and are ordered
    // by their text.
    return std::make_tuple(!value.has_value(), value.value_or(0), host);
  };
  std::stable_sort(mixers.begin(), mixers.end(), [&](Json const& a, Json const& b) { return key(a) < key(b); });
}

}  // namespace qelvo::service
