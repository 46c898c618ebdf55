#pragma once
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qelvo {

namespace net = boost::asio;

// Faults arrive as exceptions.
inline constexpr auto use_awaitable = net::use_awaitable;
// Expected outcomes (a closed socket, a woken timer) arrive as a tuple that starts with the error_code.
inline constexpr auto as_result = net::as_tuple(net::use_awaitable);

}  // namespace qelvo
