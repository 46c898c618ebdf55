#pragma once
// The pure side of a discovery: which addresses to scan, and the order of the answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/storage/json_files.hpp"

namespace qelvo::service {

// The address as one number (a.b.c.d -> a<<24 | b<<16 | c<<8 | d); nothing for anything but a
// dotted-quad IPv4 address without leading zeros.
std::optional<std::uint32_t> ipv4_value(std::string_view text);
std::string ipv4_text(std::uint32_t value);
// Inside 127.0.0.0/8.
bool is_loopback(std::string_view text);

// Every host address (x.y.z.1 to x.y.z.254) of the /24 networks of the local addresses that are
// IPv4, without the configured console, ascending and without repeats. With `loopback_only`,
// local addresses outside 127.0.0.0/8 contribute nothing.
std::vector<std::string> scan_candidates(std::vector<std::string> const& local_addresses,
                                         std::string_view configured, bool loopback_only);

// One found console: host, model (the identity's text), label and the model's public profile.
// The model is selected strictly: a ValueError for a model outside the table.
Json discovered_mixer(std::string const& host, std::string const& identity_model);

// By the four numbers of `host` taken as integers; a host that is not an IPv4 address (a
// configured host name) comes after every address.
void sort_by_address(std::vector<Json>& mixers);

}  // namespace qelvo::service
