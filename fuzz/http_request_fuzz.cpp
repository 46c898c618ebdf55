// Raw bytes as an HTTP request on a fresh connection to the service: request framing, body
// parsing and every route, before and after the access PIN.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "async/timeout.hpp"
#include "service_harness.hpp"

namespace {

using namespace qelvo;
using namespace std::chrono_literals;

net::awaitable<void> exchange(std::uint16_t port, std::string bytes) {
  net::ip::tcp::socket socket(co_await net::this_coro::executor);
  co_await socket.async_connect({net::ip::make_address("127.0.0.1"), port}, use_awaitable);
  co_await net::async_write(socket, net::buffer(bytes), as_result);
  boost::system::error_code ignored;
  socket.shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  std::string answer;
  auto reading = net::async_read(socket, net::dynamic_buffer(answer), as_result);
  co_await with_timeout(std::move(reading), 2s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  static fuzzing::ServiceHarness harness;
  harness.run(exchange(harness.port(), std::string(reinterpret_cast<char const*>(data), size)));
  return 0;
}
