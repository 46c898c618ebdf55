#include "console/client/link.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

bool is_timeout(boost::system::error_code const& ec) {
  return ec == beast::error::timeout || ec == net::error::timed_out;
}

// Our own cancellation passes through untouched; everything else becomes a link error whose
// text is the code's message, never the code's what() with its source file and function.
[[noreturn]] void throw_link_error(boost::system::error_code const& ec, std::string const& context,
                                   net::cancellation_state const& ours) {
  bool const cancelled = ours.cancelled() != net::cancellation_type::none;
  if (ec == net::error::operation_aborted && cancelled) throw boost::system::system_error(ec);
  // Beast reports an operation on a stream that has already closed as aborted.
  if (ec == net::error::operation_aborted) throw ConnectionError(context + ": the connection is closed");
  std::string message = context + ": " + ec.message();
  if (is_timeout(ec)) throw TimeoutError(message);
  throw ConnectionError(message);
}

}  // namespace

struct ConsoleLink::Impl {
  explicit Impl(net::any_io_executor executor) : stream(std::move(executor)) {}
  websocket::stream<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
  std::string uri;
};

ConsoleLink::ConsoleLink(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
ConsoleLink::~ConsoleLink() = default;

net::awaitable<std::unique_ptr<ConsoleLink>> ConsoleLink::open(
    std::string host, std::uint16_t port, std::chrono::steady_clock::duration connection_timeout) {
  auto executor = co_await net::this_coro::executor;
  auto const ours = co_await net::this_coro::cancellation_state;
  auto impl = std::make_unique<Impl>(executor);
  impl->uri = "ws://" + host + ":" + std::to_string(port) + "/";
  auto& stream = impl->stream;

  tcp::resolver resolver(executor);
  auto [resolve_error, endpoints] =
      co_await resolver.async_resolve(host, std::to_string(port), net::as_tuple(net::use_awaitable));
  if (resolve_error) throw_link_error(resolve_error, "cannot resolve " + host, ours);

  beast::get_lowest_layer(stream).expires_after(connection_timeout);
  auto [connect_error, endpoint] = co_await beast::get_lowest_layer(stream).async_connect(
      endpoints, net::as_tuple(net::use_awaitable));
  if (connect_error) throw_link_error(connect_error, "cannot connect to " + impl->uri, ours);
  // Console frames are small and each is due at once: with Nagle's algorithm a write waits for
  // the console to acknowledge the one before, which it delays when it has nothing to answer.
  boost::system::error_code ignored;
  beast::get_lowest_layer(stream).socket().set_option(tcp::no_delay(true), ignored);

  // The opening limit covers the handshake; afterwards the same limit bounds the close.
  websocket::stream_base::timeout limits = websocket::stream_base::timeout::suggested(beast::role_type::client);
  limits.handshake_timeout = connection_timeout;
  stream.set_option(limits);
  stream.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
  stream.binary(true);

  auto [handshake_error] = co_await stream.async_handshake(host + ":" + std::to_string(port), "/",
                                                           net::as_tuple(net::use_awaitable));
  if (handshake_error) {
    throw_link_error(handshake_error, "WebSocket handshake with " + impl->uri + " failed", ours);
  }
  beast::get_lowest_layer(stream).expires_never();
  co_return std::unique_ptr<ConsoleLink>(new ConsoleLink(std::move(impl)));
}

net::awaitable<void> ConsoleLink::send(Bytes message) {
  auto const ours = co_await net::this_coro::cancellation_state;
  auto [ec, written] =
      co_await _impl->stream.async_write(net::buffer(message), net::as_tuple(net::use_awaitable));
  if (ec) throw_link_error(ec, "cannot send to " + _impl->uri, ours);
}

net::awaitable<std::optional<ConsoleLink::Message>> ConsoleLink::receive() {
  auto const ours = co_await net::this_coro::cancellation_state;
  auto& buffer = _impl->buffer;
  buffer.clear();
  auto [ec, size] = co_await _impl->stream.async_read(buffer, net::as_tuple(net::use_awaitable));
  if (ec == websocket::error::closed) co_return std::nullopt;
  if (ec) throw_link_error(ec, "connection to " + _impl->uri + " lost", ours);
  auto const* begin = static_cast<std::uint8_t const*>(buffer.data().data());
  co_return Message{_impl->stream.got_binary(), Bytes(begin, begin + size)};
}

net::awaitable<void> ConsoleLink::close() {
  auto& stream = _impl->stream;
  if (stream.is_open()) {
    // Bounded by the handshake limit set at opening; a dead peer only costs that long.
    co_await stream.async_close(websocket::close_code::normal, net::as_tuple(net::use_awaitable));
  }
  boost::system::error_code ignored;
  beast::get_lowest_layer(stream).socket().close(ignored);
}

void ConsoleLink::abort() noexcept {
  boost::system::error_code ignored;
  beast::get_lowest_layer(_impl->stream).socket().close(ignored);
}

}  // namespace qelvo::console
