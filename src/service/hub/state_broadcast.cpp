/*
 * Sends a state document to the sockets in the form each can use, building each text on first need
 * and sharing it. `broadcast_if_changed` filters by signature and then calls `broadcast`, which
 * advances the shared version and picks whole text or patch per socket.
 */
#include "service/hub/state_broadcast.hpp"

#include <utility>

#include "service/state/state_document.hpp"

namespace qelvo::service {

void StateBroadcast::broadcast_if_changed(console::ParameterMap const& values, console::MixerModel const& model,
                                          std::int64_t revision) {
  auto signature = console::state_signature(values, model);
  if (!_last_signature || *_last_signature != signature) broadcast(decode_state(values, model), revision);
  // Stored last: if decoding or broadcasting throws, the old signature stays and the next call
  // tries again.
  _last_signature = std::move(signature);
}

void StateBroadcast::broadcast(Json document, std::int64_t revision) {
  // Read before `advance` raises it, as the patch needs both ends.
  auto const from = _versions.version();
  auto previous = _versions.advance(document);
  auto const version = _versions.version();
  auto message = typed_document("state_update", std::move(document));
  message["control_revision"] = revision;

  SharedText whole;            // for the sockets that did not ask for patches, as always
  SharedText whole_versioned;  // for a patch socket that holds another document
  SharedText patch;
  auto const text_for = [&](ClientSocket const& socket) -> SharedText {
    if (!socket.wants_patches) {
      if (!whole) whole = serialise(message);
      return whole;
    }
    // If the version goes from 7 to 8, a socket holding 7 gets the patch and one holding 5 the
    // whole document. The first document has no predecessor, so it always goes whole.
    if (previous && socket.document_version == from) {
      if (!patch) {
        Json step;
        step["type"] = "state_patch";
        step["control_revision"] = revision;
        step["from"] = from;
        step["version"] = version;
        step["ops"] = Json::diff(*previous, *_versions.current());
        patch = serialise(step);
      }
      return patch;
    }
    if (!whole_versioned) {
      auto copy = message;
      copy["version"] = version;
      whole_versioned = serialise(copy);
    }
    return whole_versioned;
  };
  // Runs only for sockets that took the text, so a recorded version means its text was queued.
  _sockets.broadcast_each(text_for, [version](ClientSocket& socket) {
    if (socket.wants_patches) socket.document_version = version;
  });
}

}  // namespace qelvo::service
