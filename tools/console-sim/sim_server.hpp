#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim_device.hpp"

namespace qelvo::console::sim {

// What the server asks of its owner; every call comes on the server's executor.
struct ServerHandler {
  // A binary message from a connection: the frames it causes, in order.
  std::function<std::vector<Outgoing>(std::uint64_t connection, Bytes message)> on_binary;
  // A text message is a control command; the reply goes back as text.
  std::function<std::string(std::string const& command)> on_text;
  // How long each outgoing frame waits (a fault); read when the frame is queued.
  std::function<std::chrono::milliseconds()> answer_delay;
  std::function<void(std::size_t connections)> on_connections;
};

// The WebSocket side of the simulator: accepts clients on ws://host:port/ and keeps one
// session per client, each with a single writer. Touch it only on its executor (listen
// excepted, which may run before the executor does).
class SimServer {
 public:
  SimServer(boost::asio::any_io_executor executor, ServerHandler handler);
  ~SimServer();
  SimServer(SimServer const&) = delete;
  SimServer& operator=(SimServer const&) = delete;

  // Binds and starts accepting; throws boost::system::system_error when the address is taken.
  void listen(std::string const& host, std::uint16_t port);
  // Frames not caused by a client (pushes from the console itself) go to every client.
  void deliver(std::vector<Outgoing> frames);
  // Sends raw bytes (a malformed frame, say) to every client as one binary message.
  void send_raw(Bytes bytes);
  // Polite WebSocket close of every connection, after what is already queued.
  void close_connections();
  // Refusing closes the listening socket, so connects fail as with no console there.
  void set_refusing(bool refusing);
  // Closes the listener and drops every connection at once.
  void stop();

  struct Core;

 private:
  std::shared_ptr<Core> _core;  // shared with the session coroutines, which may outlive this object
};

}  // namespace qelvo::console::sim
