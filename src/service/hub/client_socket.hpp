#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "service/storage/json_files.hpp"

namespace qelvo::service {

// One serialised message, shared by every socket it goes to.
using SharedText = std::shared_ptr<std::string const>;

SharedText serialise(Json const& message);

// An admitted front-end socket as the hub sees it: a place to queue text.
class ClientSocket {
 public:
  virtual ~ClientSocket() = default;
  // Queues one text message without waiting. False when the socket is gone, or when its queue
  // overflowed, in which case the socket is being dropped.
  virtual bool send(SharedText text) = 0;
  // The same for a message that goes to many sockets: the socket may start writing it in a later
  // turn of the loop, so that one broadcast never writes every socket in one step.
  virtual bool send_in_turn(SharedText text) { return send(std::move(text)); }

  // Whether the front-end asked, in its last `sync`, for state changes as patches, and the
  // version of the state document it holds (none before its first versioned document).
  bool wants_patches = false;
  std::optional<std::int64_t> document_version;
};

}  // namespace qelvo::service
