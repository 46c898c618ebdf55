#include "async/async_mutex.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/system/system_error.hpp>

namespace qelvo {

AsyncMutex::AsyncMutex(net::any_io_executor executor) : _slot(std::move(executor), 1) {}

net::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  auto [error] = co_await _slot.async_send(boost::system::error_code{}, as_result);
  // The channel reports a cancelled send in its own words; callers see the usual abort.
  if (error == net::experimental::error::channel_cancelled)
    throw boost::system::system_error(net::error::operation_aborted);
  if (error) throw boost::system::system_error(error);
  co_return Guard{this};
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  if (!_slot.try_send(boost::system::error_code{})) return std::nullopt;
  return Guard{this};
}

bool AsyncMutex::is_locked() const { return _slot.ready(); }

void AsyncMutex::unlock() noexcept {
  // Taking the item moves the oldest waiter's item in and posts its completion: a direct hand-over.
  _slot.try_receive([](boost::system::error_code) {});
}

}  // namespace qelvo
