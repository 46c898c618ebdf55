#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "service/hub/client_socket.hpp"
#include "service/osc/osc_addresses.hpp"

namespace qelvo::service {

// The OSC door's seat in the hub: it takes the state documents and meters the front-ends get,
// keeps the value of every readable OSC address, and reports the ones that changed.
class OscFeed : public ClientSocket {
 public:
  using Values = std::vector<std::pair<std::string, OscArgument>>;
  using ModelSource = std::function<console::MixerModel const&()>;
  OscFeed(ModelSource model, std::function<void(Values const&)> on_changes, std::function<void(Json const&)> on_meters)
      : _model(std::move(model)), _on_changes(std::move(on_changes)), _on_meters(std::move(on_meters)) {}

  bool send(SharedText text) override;

  // The value of each readable address in the latest state document, in address order.
  std::map<std::string, OscArgument> const& values() const { return _values; }
  bool has_document() const { return _has_document; }
  // Why the latest full read failed (a `sync_retry`), until a document arrives.
  std::optional<std::string> const& failure() const { return _failure; }
  // Taken by a new document; used when the feed leaves the hub and its values may go stale.
  void forget_document() { _has_document = false; }

 private:
  void take_document(Json const& document);

  ModelSource _model;
  std::function<void(Values const&)> _on_changes;
  std::function<void(Json const&)> _on_meters;
  std::string _model_key;
  std::vector<std::pair<std::string, OscRoute>> _routes;
  std::map<std::string, OscArgument> _values;
  bool _has_document = false;
  std::optional<std::string> _failure;
};

}  // namespace qelvo::service
