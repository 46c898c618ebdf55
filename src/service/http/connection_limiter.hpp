#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace qelvo::service {

// Counts open connections, in all and per peer address, and says whether one more may open:
// no peer may hold more than its share, so a few peers cannot take every place. No I/O.
class ConnectionLimiter {
 public:
  // Held for as long as the connection is open; gives the place back when it ends.
  class Ticket {
   public:
    Ticket(Ticket&&) noexcept = default;
    Ticket& operator=(Ticket&& other) noexcept;
    ~Ticket();

   private:
    friend class ConnectionLimiter;
    Ticket(std::shared_ptr<ConnectionLimiter*> owner, std::string peer);
    void give_back() noexcept;
    std::shared_ptr<ConnectionLimiter*> _owner;  // reset when the limiter goes first
    std::string _peer;
  };

  ConnectionLimiter(std::size_t total, std::size_t per_peer);
  ConnectionLimiter(ConnectionLimiter const&) = delete;
  ConnectionLimiter& operator=(ConnectionLimiter const&) = delete;
  ~ConnectionLimiter();

  // A place for one more connection from `peer`, or nothing when it must be refused.
  std::optional<Ticket> admit(std::string const& peer);
  std::size_t open() const { return _open; }

 private:
  void leave(std::string const& peer) noexcept;

  std::size_t _total;
  std::size_t _per_peer;
  std::size_t _open = 0;
  std::unordered_map<std::string, std::size_t> _by_peer;
  std::shared_ptr<ConnectionLimiter*> _self;
};

}  // namespace qelvo::service
