#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "service/hub/clients.hpp"
#include "service/hub/write_pacer.hpp"
#include "service/http/websocket_upgrade.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// Close codes of the control socket.
inline constexpr std::uint16_t CLOSE_UNAUTHORISED = 4401;  // failed admission
// A binary message, or JSON that is not an object: data this protocol cannot take (RFC 6455).
inline constexpr std::uint16_t CLOSE_UNSUPPORTED_DATA = 1003;
inline constexpr std::uint16_t CLOSE_GOING_AWAY = 1001;  // the service is stopping

inline constexpr char const* INVALID_JSON = "Mensagem JSON inválida";

struct ControlSocketSettings {
  // Whether an access PIN is configured, and the one check of a candidate against it, made for a
  // connection from `peer` (false without looking while that peer is locked out).
  std::function<bool()> auth_required;
  std::function<boost::asio::awaitable<bool>(std::string peer, std::optional<std::string> candidate)>
      verify_access_pin;
  // The public view of the enabled musician profile with this id whose PIN (if it has one)
  // matches, or nothing; nothing too while `peer` is locked out.
  std::function<boost::asio::awaitable<std::optional<Json>>(std::string peer, std::string id, std::string pin)>
      musician_login;
};

// The control socket `/ws`: admission by access PIN or musician profile, then one message at a
// time: `sync`, the musician's limits, and the command branch. Each connection has its own
// writer with a bounded queue (HubTiming::send_queue_limit), so a slow peer delays nobody.
class ControlSocket {
 public:
  ControlSocket(Clients& hub, ControlSocketSettings settings);
  ControlSocket(ControlSocket const&) = delete;
  ControlSocket& operator=(ControlSocket const&) = delete;
  ~ControlSocket();

  // Runs one connection, from the WebSocket handshake to its end.
  boost::asio::awaitable<void> handle(WebSocketUpgrade upgrade);
  // For the router; the ControlSocket must outlive the server that calls it.
  WebSocketHandler handler();

  // Starts the closing handshake (1001) on every open connection, admitted or not.
  void close_all();
  std::size_t connection_count() const { return _connections.size(); }
  // Precedence over the broadcasts' writes for a command that arrives by another door (OSC).
  WritePacer::Hold hold_writes() { return _pacer.hold(); }

 private:
  class Connection;
  struct Admission;
  boost::asio::awaitable<void> serve(Connection& connection, HttpRequest const& request);
  boost::asio::awaitable<Admission> admit(Connection& connection, HttpRequest const& request);
  boost::asio::awaitable<bool> await_auth(Connection& connection, std::string peer);

  Clients& _hub;
  ControlSocketSettings _settings;
  std::list<Connection*> _connections;
  // Starts the broadcasts' writes a few sockets at a time (see WritePacer).
  WritePacer _pacer;
};

}  // namespace qelvo::service
