#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/system/error_code.hpp>

#include <optional>
#include <utility>

#include "async/tokens.hpp"

namespace qelvo {

// A first-come-first-served lock for coroutines on one executor. The lock is the one item a
// capacity-1 channel can hold: lock() sends it (queueing while full), a Guard's end receives it,
// which hands the lock to the oldest waiter. A waiter cancelled before the hand-over leaves the
// queue; one cancelled after it still gets its Guard, so the lock is never lost.
// The mutex must outlive its guards and waiters.
class AsyncMutex {
 public:
  // Move-only ownership of the lock; releases it on every exit, cancellation included.
  class Guard {
   public:
    Guard() = default;  // owns nothing (Asio needs default-constructible results)
    Guard(Guard&& other) noexcept : _mutex(std::exchange(other._mutex, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        _mutex = std::exchange(other._mutex, nullptr);
      }
      return *this;
    }
    Guard(Guard const&) = delete;
    Guard& operator=(Guard const&) = delete;
    ~Guard() { unlock(); }

    // Releases early; a no-op on an empty or already released guard.
    void unlock() noexcept {
      if (_mutex != nullptr) std::exchange(_mutex, nullptr)->unlock();
    }
    bool owns_lock() const noexcept { return _mutex != nullptr; }
    explicit operator bool() const noexcept { return owns_lock(); }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* mutex) : _mutex(mutex) {}
    AsyncMutex* _mutex = nullptr;
  };

  explicit AsyncMutex(net::any_io_executor executor);
  AsyncMutex(AsyncMutex const&) = delete;
  AsyncMutex& operator=(AsyncMutex const&) = delete;

  // Waits behind earlier callers. A cancelled wait throws system_error(operation_aborted).
  net::awaitable<Guard> lock();
  // Takes the lock only if it is free and nobody waits: never jumps the queue.
  std::optional<Guard> try_lock();
  bool is_locked() const;

 private:
  void unlock() noexcept;

  net::experimental::channel<void(boost::system::error_code)> _slot;
};

}  // namespace qelvo
