#pragma once
#include <cstddef>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/system/error_code.hpp>

#include "async/tokens.hpp"

namespace qelvo {

// At most `count` holders at once, for coroutines on one executor; the rest wait first come,
// first served. A holder is one item in a channel of that capacity, as in AsyncMutex.
// The semaphore must outlive its permits and waiters.
class AsyncSemaphore {
 public:
  // Move-only; gives its place back on every exit, cancellation included.
  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept : _owner(std::exchange(other._owner, nullptr)) {}
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        release();
        _owner = std::exchange(other._owner, nullptr);
      }
      return *this;
    }
    Permit(Permit const&) = delete;
    Permit& operator=(Permit const&) = delete;
    ~Permit() { release(); }

    void release() noexcept {
      if (_owner != nullptr) std::exchange(_owner, nullptr)->release();
    }

   private:
    friend class AsyncSemaphore;
    explicit Permit(AsyncSemaphore* owner) : _owner(owner) {}
    AsyncSemaphore* _owner = nullptr;
  };

  AsyncSemaphore(net::any_io_executor executor, std::size_t count);
  AsyncSemaphore(AsyncSemaphore const&) = delete;
  AsyncSemaphore& operator=(AsyncSemaphore const&) = delete;

  // Waits behind earlier callers. A cancelled wait throws system_error(operation_aborted).
  net::awaitable<Permit> acquire();

 private:
  void release() noexcept;

  net::experimental::channel<void(boost::system::error_code)> _places;
};

}  // namespace qelvo
