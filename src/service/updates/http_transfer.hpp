#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "service/updates/trusted_tls.hpp"

namespace qelvo::service {

// Each wait of a transfer, unless its caller says otherwise.
inline constexpr std::chrono::milliseconds DEFAULT_TRANSFER_TIMEOUT{8000};

// One blocking HTTP(S) exchange of the updater. Redirects are followed (http and https only).
struct TransferRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;   // sent with POST
  // Limit of each wait: the connection (with its TLS handshake) and every stretch without data.
  std::chrono::milliseconds timeout = DEFAULT_TRANSFER_TIMEOUT;
  std::shared_ptr<TrustedTls const> tls;
  // An error status (400 and up) ends the transfer before its body reaches the receiver.
  bool fail_on_error_status = false;
  // Stops the transfer from another thread (the service shutting down).
  std::stop_token stop;
};

struct TransferOutcome {
  bool completed = false;  // the whole answer arrived and the receiver took all of it
  long status = 0;         // the last HTTP status received; 0 when none arrived
  bool refused_by_receiver = false;
  std::string error;  // why it did not complete, for the log
};

// Receives the body piece by piece as it arrives; false stops the transfer.
using BodyReceiver = std::function<bool(std::string_view piece)>;

// Runs the exchange on the calling thread (a worker, never the event loop).
TransferOutcome perform_transfer(TransferRequest const& request, BodyReceiver const& receive);

}  // namespace qelvo::service
