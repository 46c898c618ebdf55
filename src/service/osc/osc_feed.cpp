#include "service/osc/osc_feed.hpp"

namespace qelvo::service {

bool OscFeed::send(SharedText text) {
  auto const message = Json::parse(*text, nullptr, false);
  if (!message.is_object()) return true;
  auto const type = message.value("type", std::string());
  if (type == "state" || type == "state_update") {
    take_document(message);
  } else if (type == "meters") {
    if (_on_meters) _on_meters(message);
  } else if (type == "sync_retry") {
    _failure = message.value("message", std::string("sem resposta da mesa"));
  }
  return true;
}

void OscFeed::take_document(Json const& document) {
  auto const& model = _model();
  if (model.key != _model_key) {
    _model_key = std::string(model.key);
    _routes.clear();
    _values.clear();
    _has_document = false;
    for (auto& address : readable_osc_addresses(model)) {
      auto route = resolve_osc_address(address, model);
      _routes.emplace_back(std::move(address), std::move(*route));
    }
  }
  Values changes;
  bool const baseline = _values.empty();
  for (auto const& [address, route] : _routes) {
    auto value = osc_state_value(route, document);
    if (!value) continue;
    auto [at, added] = _values.try_emplace(address, *value);
    if (!added && at->second == *value) continue;
    at->second = *value;
    if (!baseline) changes.emplace_back(address, std::move(*value));
  }
  _has_document = true;
  _failure.reset();
  if (!changes.empty() && _on_changes) _on_changes(changes);
}

}  // namespace qelvo::service
