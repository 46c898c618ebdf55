#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "async/tokens.hpp"

namespace qelvo {

// A lock for coroutines on one executor with two lines of waiters: every urgent waiter gets the
// lock before any normal one, and each line is first come, first served. Unlocking hands the lock
// straight to the next waiter, so it is never seen free while someone waits. A waiter cancelled
// before the hand-over leaves its line; one cancelled after it still gets its Guard, so the lock
// is never lost. The mutex must outlive its guards and waiters.
class PriorityMutex {
 public:
  enum class Rank { normal, urgent };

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
    friend class PriorityMutex;
    explicit Guard(PriorityMutex* mutex) : _mutex(mutex) {}
    PriorityMutex* _mutex = nullptr;
  };

  explicit PriorityMutex(net::any_io_executor executor) : _executor(std::move(executor)) {}
  PriorityMutex(PriorityMutex const&) = delete;
  PriorityMutex& operator=(PriorityMutex const&) = delete;

  // Waits behind the earlier waiters of its rank and every urgent one. A cancelled wait throws
  // system_error(operation_aborted).
  net::awaitable<Guard> lock(Rank rank = Rank::normal);
  // Takes the lock only if it is free and nobody waits: never jumps a line.
  std::optional<Guard> try_lock();
  bool is_locked() const { return _locked; }
  // How many urgent waiters are in line: a long holder may let them go first.
  std::size_t urgent_waiters() const { return _urgent.size(); }

 private:
  struct Waiter;
  void unlock() noexcept;

  net::any_io_executor _executor;
  bool _locked = false;
  std::deque<Waiter*> _urgent;
  std::deque<Waiter*> _normal;
};

}  // namespace qelvo
