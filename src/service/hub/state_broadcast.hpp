#pragma once
#include <cstdint>
#include <optional>

#include "console/models/mixer_model.hpp"
#include "console/parameters/state_parameters.hpp"
#include "console/types.hpp"
#include "service/hub/socket_registry.hpp"
#include "service/hub/state_versions.hpp"

namespace qelvo::service {

// State changes on their way to the sockets: the signature of the state last broadcast, and the
// shared document that the sockets taking patches hold.
class StateBroadcast {
 public:
  explicit StateBroadcast(SocketRegistry& sockets) : _sockets(sockets) {}

  // Broadcasts `values` under `revision` when their signature differs from the last broadcast's
  // (or there is none), and remembers it.
  void broadcast_if_changed(console::ParameterMap const& values, console::MixerModel const& model,
                            std::int64_t revision);
  // A changed state document under `revision`: `state_update` for the sockets that did not ask
  // for patches, and for those that did, a `state_patch` from the document they hold, or the
  // whole `state_update` with its version when they hold another one. Each text is made once.
  void broadcast(Json document, std::int64_t revision);
  // The version of a document that a sync sends whole (see StateVersions::adopt).
  std::int64_t adopt(Json const& document) { return _versions.adopt(document); }

  // So that the next state goes out in full even when it did not change.
  void forget_signature() { _last_signature.reset(); }
  std::optional<console::StateSignature> const& last_signature() const { return _last_signature; }

 private:
  SocketRegistry& _sockets;
  std::optional<console::StateSignature> _last_signature;
  StateVersions _versions;
};

}  // namespace qelvo::service
