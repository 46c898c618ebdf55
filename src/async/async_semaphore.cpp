#include "async/async_semaphore.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/system/system_error.hpp>

namespace qelvo {

AsyncSemaphore::AsyncSemaphore(net::any_io_executor executor, std::size_t count)
    : _places(std::move(executor), count) {}

net::awaitable<AsyncSemaphore::Permit> AsyncSemaphore::acquire() {
  auto [error] = co_await _places.async_send(boost::system::error_code{}, as_result);
  if (error == net::experimental::error::channel_cancelled)
    throw boost::system::system_error(net::error::operation_aborted);
  if (error) throw boost::system::system_error(error);
  co_return Permit{this};
}

void AsyncSemaphore::release() noexcept {
  // Taking one item lets the oldest waiter's item in.
  _places.try_receive([](boost::system::error_code) {});
}

}  // namespace qelvo
