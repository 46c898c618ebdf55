/*
 * Admits connections against a total and a per-peer count and hands out a move-only ticket for
 * each place. Tickets reach the limiter through a shared pointer cell that its destructor sets to
 * null, so a ticket may outlive it.
 */
#include "service/http/connection_limiter.hpp"

namespace qelvo::service {

ConnectionLimiter::Ticket::Ticket(std::shared_ptr<ConnectionLimiter*> owner, std::string peer)
    : _owner(std::move(owner)), _peer(std::move(peer)) {}

ConnectionLimiter::Ticket& ConnectionLimiter::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    give_back();
    _owner = std::move(other._owner);
    _peer = std::move(other._peer);
  }
  return *this;
}

ConnectionLimiter::Ticket::~Ticket() { give_back(); }

void ConnectionLimiter::Ticket::give_back() noexcept {
  // A moved-from ticket has no owner and a second call finds it reset, so a place is returned
  // once.
  if (_owner && *_owner) (*_owner)->leave(_peer);
  _owner.reset();
}

ConnectionLimiter::ConnectionLimiter(std::size_t total, std::size_t per_peer)
    : _total(total), _per_peer(per_peer), _self(std::make_shared<ConnectionLimiter*>(this)) {}

ConnectionLimiter::~ConnectionLimiter() { *_self = nullptr; }

std::optional<ConnectionLimiter::Ticket> ConnectionLimiter::admit(std::string const& peer) {
  // Refusing a zero share here keeps the lookup below from leaving an empty entry behind for a
  // refused peer.
  if (_open >= _total || _per_peer == 0) return std::nullopt;
  auto& held = _by_peer[peer];
  if (held >= _per_peer) return std::nullopt;
  ++held;
  ++_open;
  return Ticket(_self, peer);
}

void ConnectionLimiter::leave(std::string const& peer) noexcept {
  --_open;
  auto const found = _by_peer.find(peer);
  if (found != _by_peer.end() && --found->second == 0) _by_peer.erase(found);
}

}  // namespace qelvo::service
