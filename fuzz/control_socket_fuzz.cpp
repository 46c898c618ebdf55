// Control-socket messages from a front-end: the first byte chooses how the socket is admitted
// (the access PIN in its address, an `auth` message to come, or a musician profile), the rest is
// split at line ends into text messages, sent in order before a last probe that marks the end.
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "async/timeout.hpp"
#include "service_harness.hpp"

namespace {

using namespace qelvo;
using namespace std::chrono_literals;
namespace websocket = boost::beast::websocket;

constexpr std::size_t MAX_MESSAGES = 16;
constexpr std::string_view PROBE = R"({"type": "fuzz_end_probe", "request_id": "fuzz_end_probe"})";

char const* target(std::uint8_t choice) {
  switch (choice % 3) {
    case 0: return "/ws?pin=2468";
    case 1: return "/ws";
    default: return "/ws?musico=1&id=ana&pin=1234";
  }
}

net::awaitable<void> converse(std::uint16_t port, char const* path, std::vector<std::string> messages) {
  websocket::stream<boost::beast::tcp_stream> ws(co_await net::this_coro::executor);
  co_await boost::beast::get_lowest_layer(ws).async_connect({net::ip::make_address("127.0.0.1"), port},
                                                            use_awaitable);
  co_await ws.async_handshake("127.0.0.1", path, use_awaitable);
  ws.text(true);
  for (auto const& message : messages) {
    auto [error, written] = co_await ws.async_write(net::buffer(message), as_result);
    if (error) co_return;
  }
  // The service answers messages in order: the probe's refusal comes after everything before it.
  for (;;) {
    boost::beast::flat_buffer buffer;
    auto [error, size] = co_await ws.async_read(buffer, as_result);
    if (error) co_return;
    auto const* begin = static_cast<char const*>(buffer.data().data());
    if (std::string_view(begin, size).find("fuzz_end_probe") != std::string_view::npos) break;
  }
  co_await ws.async_close(websocket::close_code::normal, as_result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  static fuzzing::ServiceHarness harness;
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<char const*>(data) + 1, size - 1);
  std::vector<std::string> messages;
  while (messages.size() < MAX_MESSAGES && !rest.empty()) {
    auto const end = rest.find('\n');
    messages.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  messages.emplace_back(PROBE);
  harness.run(with_timeout(converse(harness.port(), target(data[0]), std::move(messages)), 3s));
  return 0;
}
