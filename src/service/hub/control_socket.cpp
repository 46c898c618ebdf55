#include "service/hub/control_socket.hpp"

#include <deque>
#include <memory>
#include <exception>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "async/event.hpp"
#include "async/timeout.hpp"
#include "service/commands/command_fields.hpp"
#include "service/commands/command_path.hpp"
#include "service/http/http_message.hpp"
#include "service/http/websocket_upgrade_parts.hpp"
#include "service/hub/musician_access.hpp"
#include "service/logging/log_setup.hpp"
#include "service/json/json_values.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Larger messages from a front-end are refused by the WebSocket layer (which ends the connection).
constexpr std::size_t MAX_INCOMING_MESSAGE = 1024 * 1024;

struct Incoming {
  bool text = true;
  std::string data;
  // Broadcasts' writes wait while the message is handled (see WritePacer::hold).
  WritePacer::Hold precedence;
};

}  // namespace

struct ControlSocket::Admission {
  bool admitted = false;
  std::optional<Json> profile;  // a musician connection's profile
};

// One WebSocket connection: a reader that queues incoming messages, a chain of writes that sends
// queued text, and the state between them. Only the reader reads and only the write chain
// writes. Shared, because a write still in flight keeps the connection alive after its handler
// has ended.
class ControlSocket::Connection final : public ClientSocket, public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, HubTiming const& timing, WritePacer& pacer)
      : ws(std::move(socket)),
        _timing(timing),
        _pacer(pacer),
        _writer_idle(ws.get_executor()),
        _inbox_ready(ws.get_executor()),
        _inbox_space(ws.get_executor()) {}

  // A reply to this socket goes out at once.
  bool send(SharedText text) override {
    if (!queue(std::move(text))) return false;
    if (!_writing) write_next();
    return true;
  }

  // A broadcast's copy starts in this socket's turn (WritePacer), unless a write is under way.
  bool send_in_turn(SharedText text) override {
    if (!queue(std::move(text))) return false;
    if (!_writing && !_turn_requested) {
      _turn_requested = true;
      _pacer.request([self = shared_from_this()] {
        self->_turn_requested = false;
        if (!self->_writing) self->write_next();
      });
    }
    return true;
  }

  // Ends the conversation: what is queued still goes out, then the closing handshake with
  // `code` (none: the peer is gone, just stop). The first call decides.
  void finish(std::optional<std::uint16_t> code) {
    if (_finishing) return;
    _finishing = true;
    _close_code = code;
    _inbox.clear();  // never handled now; their holds must not outlive the conversation
    if (!code) _outbox.clear();
    // A broadcast still waiting for its turn goes out now, ahead of the closing handshake.
    if (!_writing && !_outbox.empty()) write_next();
    stop_reading();
    _writer_idle.notify();
  }

  // Abandons the connection at once: pending reads and writes fail.
  void drop() {
    _dropped = true;
    _outbox.clear();
    _inbox.clear();
    stop_reading();
    boost::system::error_code ignored;
    ws.next_layer().close(ignored);
    _writer_idle.notify();
  }

  // The next message, or nothing once the peer is gone or the conversation is ending.
  net::awaitable<std::optional<Incoming>> next() {
    while (_inbox.empty() && !_reading_ended) co_await _inbox_ready.wait();
    if (_inbox.empty() || _finishing) co_return std::nullopt;
    Incoming message = std::move(_inbox.front());
    _inbox.pop_front();
    _inbox_space.notify();
    co_return message;
  }

  net::awaitable<void> read_loop() {
    beast::flat_buffer buffer;
    for (;;) {
      // Back-pressure: a peer that sends faster than its messages are handled waits in TCP.
      while (_inbox.size() >= _timing.receive_queue_limit && !_reading_ended) co_await _inbox_space.wait();
      if (_reading_ended) co_return;
      auto [error, size] = co_await ws.async_read(buffer, as_result);
      if (error) {
        stop_reading();
        co_return;
      }
      _inbox.push_back({ws.got_text(), beast::buffers_to_string(buffer.data()), _pacer.hold()});
      buffer.consume(size);
      _inbox_ready.notify();
    }
  }

  // Waits until the conversation has ended and the queue has gone out, then closes politely.
  net::awaitable<void> closing() {
    while (!_dropped && !(_finishing && !_writing)) co_await _writer_idle.wait();
    if (_dropped || !_close_code) co_return;
    co_await ws.async_close(websocket::close_reason(*_close_code), as_result);
  }

  websocket::stream<tcp::socket> ws;

 private:
  // Broadcasts reach every socket each meter tick, so a write is a plain completion handler
  // chained to the next one, without waking a coroutine per message.
  void write_next() {
    if (_dropped || _outbox.empty()) {
      _writing = false;
      if (_finishing || _dropped) _writer_idle.notify();
      return;
    }
    _writing = true;
    SharedText text = std::move(_outbox.front());
    _outbox.pop_front();
    auto const bytes = net::buffer(*text);
    // The handler owns the bytes until the write is done.
    ws.async_write(bytes, [self = shared_from_this(), text = std::move(text)](beast::error_code error, std::size_t) {
      if (error && !self->_dropped) self->drop();
      self->write_next();
    });
  }

  bool queue(SharedText text) {
    if (_dropped || _finishing) return false;
    if (_outbox.size() >= _timing.send_queue_limit) {
      logger(BACKEND_LOGGER)->warn("Cliente lento demais desconectado ({} mensagens pendentes)", _outbox.size());
      drop();
      return false;
    }
    _outbox.push_back(std::move(text));
    return true;
  }

  void stop_reading() {
    _reading_ended = true;
    _inbox_ready.notify();
    _inbox_space.notify();
  }

  HubTiming const& _timing;
  WritePacer& _pacer;
  std::deque<SharedText> _outbox;
  std::deque<Incoming> _inbox;
  bool _writing = false;
  bool _turn_requested = false;  // a WritePacer turn is pending
  bool _finishing = false;
  bool _dropped = false;
  bool _reading_ended = false;
  std::optional<std::uint16_t> _close_code;
  Event _writer_idle;
  Event _inbox_ready;
  Event _inbox_space;
};

ControlSocket::ControlSocket(Clients& hub, ControlSocketSettings settings)
    : _hub(hub),
      _settings(std::move(settings)),
      _pacer(hub.get_executor(), hub.timing().writes_per_turn, hub.timing().command_precedence) {}

ControlSocket::~ControlSocket() = default;

WebSocketHandler ControlSocket::handler() {
  return [this](WebSocketUpgrade upgrade) { return handle(std::move(upgrade)); };
}

void ControlSocket::close_all() {
  for (auto* connection : _connections) connection->finish(CLOSE_GOING_AWAY);
}

net::awaitable<void> ControlSocket::handle(WebSocketUpgrade upgrade) {
  using namespace net::experimental::awaitable_operators;
  auto& parts = upgrade.parts();
  HubTiming const& timing = _hub.timing();
  auto const shared = std::make_shared<Connection>(parts.stream.release_socket(), timing, _pacer);
  Connection& connection = *shared;
  auto& ws = connection.ws;
  websocket::stream_base::timeout limits;
  limits.handshake_timeout = timing.close_timeout;  // also bounds the closing handshake
  limits.idle_timeout = timing.idle_timeout;
  limits.keep_alive_pings = true;
  ws.set_option(limits);
  // The handshake answer names the service, not the library and its version.
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(beast::http::field::server, SERVICE_NAME); }));
  ws.read_message_max(MAX_INCOMING_MESSAGE);
  ws.text(true);
  auto [error] = co_await ws.async_accept(parts.handshake, as_result);
  if (error) co_return;

  auto const entry = _connections.insert(_connections.end(), &connection);
  struct Leave {
    std::list<Connection*>& list;
    std::list<Connection*>::iterator entry;
    ~Leave() { list.erase(entry); }
  } const leave{_connections, entry};

  try {
    co_await (connection.read_loop() && connection.closing() && serve(connection, upgrade.request()));
  } catch (boost::system::system_error const& failure) {
    if (failure.code() != net::error::operation_aborted) {
      logger(BACKEND_LOGGER)->warn("Conexão de controle encerrada por erro: {}", failure.what());
    }
  } catch (std::exception const& failure) {
    logger(BACKEND_LOGGER)->warn("Conexão de controle encerrada por erro: {}", failure.what());
  }
}

net::awaitable<ControlSocket::Admission> ControlSocket::admit(Connection& connection, HttpRequest const& request) {
  if (request.query_parameter("musico") == "1") {
    auto profile = co_await _settings.musician_login(request.remote_address, request.query_parameter("id").value_or(""),
                                                      request.query_parameter("pin").value_or(""));
    co_return Admission{profile.has_value(), std::move(profile)};
  }
  if (!_settings.auth_required()) co_return Admission{true, std::nullopt};
  // A connection without a PIN in its address is not a guess: it is asked for one.
  if (auto pin = request.query_parameter("pin");
      pin && co_await _settings.verify_access_pin(request.remote_address, std::move(pin))) {
    co_return Admission{true, std::nullopt};
  }
  if (!connection.send(serialise(Json{{"type", "auth_required"}}))) co_return Admission{};
  co_return Admission{co_await await_auth(connection, request.remote_address), std::nullopt};
}

net::awaitable<bool> ControlSocket::await_auth(Connection& connection, std::string peer) {
  using namespace net::experimental::awaitable_operators;
  auto first = co_await (connection.next() || sleep_for(_hub.timing().auth_wait));
  if (first.index() != 0) co_return false;  // silence
  auto const incoming = std::get<0>(std::move(first));
  if (!incoming || !incoming->text) co_return false;
  auto const message = parse_json(incoming->data);
  if (!message.is_object() || text_field(message, "type") != "auth") co_return false;
  auto const pin = message.find("pin");
  if (pin == message.end()) co_return false;
  co_return co_await _settings.verify_access_pin(std::move(peer), json_text(*pin));
}

net::awaitable<void> ControlSocket::serve(Connection& connection, HttpRequest const& request) {
  auto const admission = co_await admit(connection, request);
  if (!admission.admitted) {
    connection.finish(CLOSE_UNAUTHORISED);
    co_return;
  }
  auto const registration = _hub.admit(connection);
  auto const& profile = admission.profile;

  for (;;) {
    auto incoming = co_await connection.next();
    if (!incoming) break;
    if (!incoming->text) {
      connection.finish(CLOSE_UNSUPPORTED_DATA);
      co_return;
    }
    auto message = parse_json(incoming->data);
    if (message.is_discarded()) {
      if (!connection.send(serialise(error_message("protocol", INVALID_JSON, Json())))) break;
      continue;
    }
    if (!message.is_object()) {
      connection.finish(CLOSE_UNSUPPORTED_DATA);
      co_return;
    }

    auto const type = text_field(message, "type");
    if (type == "auth" || type == "meters") continue;

    bool alive = true;
    if (type == "sync") {
      connection.wants_patches = truthy_field(message, "patches");
      alive = co_await _hub.sync(connection);
    } else if (profile && !permitted_send(*profile, message)) {
      alive = connection.send(serialise(error_message("command", MUSICIAN_REFUSED, message)));
    } else if (type == "media_library_reload") {
      alive = co_await _hub.media_library_reload(connection);
    } else {
      alive = co_await _hub.command(connection, std::move(message));
    }
    if (!alive) break;
  }
  connection.finish(std::nullopt);
}

}  // namespace qelvo::service
