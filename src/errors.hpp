#pragma once
#include <stdexcept>
#include <string>

namespace qelvo {

// Bad argument or range, malformed frame, unsupported model, invalid front-end input.
// The console link stays open after one of these.
struct ValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A malformed frame, or a frame that is not the expected kind.
struct ProtocolError : ValueError {
  using ValueError::ValueError;
};

// The console link can no longer be trusted: the bridge closes it and the next
// operation reconnects.
struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Refused, closed or broken connection, or a stopped receiver.
struct ConnectionError : LinkError {
  using LinkError::LinkError;
};

// An operation that needs the link was called while there is none.
struct NotConnectedError : ConnectionError {
  NotConnectedError() : ConnectionError("mixer is not connected") {}
};

// No (complete) answer in time; what() is empty for the overall limit of an exchange.
struct TimeoutError : LinkError {
  using LinkError::LinkError;
};

// A media status read that found no status in time although the console sent frames meanwhile:
// its media source reports a state this system does not know. The link itself is fine.
struct NoMediaStatusError : TimeoutError {
  NoMediaStatusError() : TimeoutError("") {}
};

}  // namespace qelvo
