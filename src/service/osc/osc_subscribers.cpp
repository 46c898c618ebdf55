#include "service/osc/osc_subscribers.hpp"

#include <algorithm>

namespace qelvo::service {

OscSubscribers::Result OscSubscribers::subscribe(Endpoint const& endpoint, bool meters, Clock::time_point now) {
  auto const found = _items.find(endpoint);
  if (found != _items.end()) {
    found->second.expires = now + _lifetime;
    found->second.meters = meters;
    return Result::renewed;
  }
  if (_items.size() >= _limit) return Result::full;
  _items.emplace(endpoint, Subscriber{now + _lifetime, meters, std::nullopt});
  return Result::added;
}

std::size_t OscSubscribers::expire(Clock::time_point now) {
  return std::erase_if(_items, [now](auto const& item) { return item.second.expires <= now; });
}

std::optional<Clock::time_point> OscSubscribers::next_expiry() const {
  std::optional<Clock::time_point> earliest;
  for (auto const& [endpoint, subscriber] : _items) {
    if (!earliest || subscriber.expires < *earliest) earliest = subscriber.expires;
  }
  return earliest;
}

std::vector<OscSubscribers::Endpoint> OscSubscribers::due_for_meters(Clock::time_point now, Duration interval) {
  std::vector<Endpoint> due;
  for (auto& [endpoint, subscriber] : _items) {
    if (!subscriber.meters) continue;
    if (subscriber.last_meters && now - *subscriber.last_meters < interval) continue;
    subscriber.last_meters = now;
    due.push_back(endpoint);
  }
  return due;
}

}  // namespace qelvo::service
