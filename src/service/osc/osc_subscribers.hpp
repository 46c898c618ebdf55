#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include <boost/asio/ip/udp.hpp>

#include "async/clock.hpp"

namespace qelvo::service {

// The OSC clients that follow the console: each renews its subscription before `lifetime` runs
// out, so a client that went away without a word falls away by itself. Only data and time, no I/O.
class OscSubscribers {
 public:
  using Endpoint = boost::asio::ip::udp::endpoint;
  struct Subscriber {
    Clock::time_point expires;
    bool meters = false;
    std::optional<Clock::time_point> last_meters;
  };

  OscSubscribers(Duration lifetime, std::size_t limit) : _lifetime(lifetime), _limit(limit) {}

  enum class Result { added, renewed, full };
  // Adds or renews; `meters` is what the latest subscription asked for.
  Result subscribe(Endpoint const& endpoint, bool meters, Clock::time_point now);
  bool unsubscribe(Endpoint const& endpoint) { return _items.erase(endpoint) > 0; }
  // Drops those whose time ran out; how many went.
  std::size_t expire(Clock::time_point now);
  // The earliest expiry, when there is a subscriber.
  std::optional<Clock::time_point> next_expiry() const;

  // Meter subscribers whose last meters are at least `interval` old, marked as served at `now`.
  std::vector<Endpoint> due_for_meters(Clock::time_point now, Duration interval);

  std::map<Endpoint, Subscriber> const& items() const { return _items; }
  bool empty() const { return _items.empty(); }
  Duration lifetime() const { return _lifetime; }

 private:
  Duration _lifetime;
  std::size_t _limit;
  std::map<Endpoint, Subscriber> _items;
};

}  // namespace qelvo::service
