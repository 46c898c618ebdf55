#pragma once
// The network side of a scan: one port check and one console probe, each on its own connection.
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "async/clock.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service::discovery {

// True when a TCP connection to host:8088 is established within `limit`; it is closed again at
// once. False on any failure.
boost::asio::awaitable<bool> _mixer_port_open(std::string host, Duration limit);

// A console client of its own for `host`: connect within `connect_limit`, ask the identity within
// `identity_limit`, select the model strictly. The console object, or nothing on any failure;
// the probe's connection is closed in every case.
boost::asio::awaitable<std::optional<Json>> _probe_mixer(std::string host, Duration connect_limit,
                                                          Duration identity_limit);

}  // namespace qelvo::service::discovery
