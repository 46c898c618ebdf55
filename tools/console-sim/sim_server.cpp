#include "sim_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <spdlog/spdlog.h>

#include "async/tokens.hpp"

namespace qelvo::console::sim {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Session and accept tasks end on socket errors; anything thrown is a bug worth a log line.
void log_failure(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (std::exception const& e) {
    spdlog::error("console-sim task failed: {}", e.what());
  }
}

}  // namespace

class Session;

struct SimServer::Core : std::enable_shared_from_this<SimServer::Core> {
  Core(net::any_io_executor ex, ServerHandler h) : executor(std::move(ex)), handler(std::move(h)) {}

  void open();
  net::awaitable<void> accept_loop(std::shared_ptr<tcp::acceptor> listening);
  void deliver(std::vector<Outgoing>& frames, Session* sender);
  void remove(std::uint64_t id);
  template <class F>
  void for_each_session(F f);

  net::any_io_executor executor;
  ServerHandler handler;
  tcp::endpoint endpoint;
  std::shared_ptr<tcp::acceptor> acceptor;  // replaced when refusing ends; each accept loop keeps its own
  std::map<std::uint64_t, std::weak_ptr<Session>> sessions;
  std::uint64_t next_id = 1;
  bool refusing = false;
  bool stopped = false;
};

// One client: a read loop that hands each message to the owner, and one writer that sends
// queued frames in order, each not before its due time.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::uint64_t id, std::shared_ptr<SimServer::Core> core)
      : _ws(std::move(socket)), _id(id), _core(std::move(core)), _wake(_ws.get_executor()) {
    _wake.expires_at(Clock::time_point::max());
  }

  std::uint64_t id() const { return _id; }

  net::awaitable<void> run() {
    auto self = shared_from_this();
    _ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    _ws.read_message_max(64 * 1024);
    auto [handshake_error] = co_await _ws.async_accept(as_result);
    if (!handshake_error) {
      net::co_spawn(_ws.get_executor(), [self]() -> net::awaitable<void> { co_await self->writer(); }, log_failure);
      co_await read_loop();
    }
    _done = true;
    _wake.cancel();
    _core->remove(_id);
  }

  void enqueue(Bytes bytes, bool text, std::chrono::milliseconds delay) {
    if (_done) return;
    _queue.push_back({std::move(bytes), text, false, delay.count() > 0 ? Clock::now() + delay : Clock::time_point{}});
    _wake.cancel();
  }

  void close() {
    if (_done) return;
    _queue.push_back({{}, false, true, {}});
    _wake.cancel();
  }

  void abort() {
    _done = true;
    _queue.clear();
    beast::error_code ignored;
    beast::get_lowest_layer(_ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(_ws).socket().close(ignored);
    _wake.cancel();
  }

 private:
  struct Item {
    Bytes bytes;
    bool text = false;
    bool close = false;
    Clock::time_point due;
  };

  net::awaitable<void> read_loop() {
    beast::flat_buffer buffer;
    for (;;) {
      auto [error, size] = co_await _ws.async_read(buffer, as_result);
      if (error) co_return;
      auto const* data = static_cast<std::uint8_t const*>(buffer.cdata().data());
      if (_ws.got_text()) {
        std::string reply = _core->handler.on_text(std::string(data, data + size));
        buffer.consume(size);
        enqueue(Bytes(reply.begin(), reply.end()), true, {});
      } else {
        Bytes message(data, data + size);
        buffer.consume(size);
        auto frames = _core->handler.on_binary(_id, std::move(message));
        _core->deliver(frames, this);
      }
    }
  }

  net::awaitable<void> writer() {
    for (;;) {
      while (_queue.empty() && !_done) co_await _wake.async_wait(as_result);
      if (_queue.empty()) co_return;
      if (auto const due = _queue.front().due; due > Clock::now()) {
        _wake.expires_at(due);
        co_await _wake.async_wait(as_result);
        _wake.expires_at(Clock::time_point::max());
        continue;
      }
      Item item = std::move(_queue.front());
      _queue.pop_front();
      if (item.close) {
        co_await _ws.async_close(websocket::close_code::normal, as_result);
        co_return;
      }
      _ws.text(item.text);
      auto [error, written] = co_await _ws.async_write(net::buffer(item.bytes), as_result);
      if (error) co_return;
    }
  }

  websocket::stream<beast::tcp_stream> _ws;
  std::uint64_t _id;
  std::shared_ptr<SimServer::Core> _core;
  net::steady_timer _wake;  // a condition variable: cancelled when there is something to send
  std::deque<Item> _queue;
  bool _done = false;
};

template <class F>
void SimServer::Core::for_each_session(F f) {
  for (auto it = sessions.begin(); it != sessions.end(); ++it)
    if (auto session = it->second.lock()) f(*session);
}

void SimServer::Core::open() {
  acceptor = std::make_shared<tcp::acceptor>(executor);
  acceptor->open(endpoint.protocol());
  acceptor->set_option(net::socket_base::reuse_address(true));
  acceptor->bind(endpoint);
  acceptor->listen(net::socket_base::max_listen_connections);
  net::co_spawn(
      executor,
      [core = shared_from_this(), listening = acceptor]() -> net::awaitable<void> { co_await core->accept_loop(listening); },
      log_failure);
}

net::awaitable<void> SimServer::Core::accept_loop(std::shared_ptr<tcp::acceptor> listening) {
  for (;;) {
    auto [error, socket] = co_await listening->async_accept(as_result);
    if (error == net::error::operation_aborted || !listening->is_open()) co_return;
    if (error) continue;
    if (refusing || stopped) continue;  // accepted in the moment before the listener closed
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(std::move(socket), next_id++, shared_from_this());
    sessions[session->id()] = session;
    spdlog::debug("console-sim: client {} connected", session->id());
    if (handler.on_connections) handler.on_connections(sessions.size());
    net::co_spawn(executor, [session]() -> net::awaitable<void> { co_await session->run(); }, log_failure);
  }
}

void SimServer::Core::deliver(std::vector<Outgoing>& frames, Session* sender) {
  if (frames.empty()) return;
  auto const delay = handler.answer_delay ? handler.answer_delay() : std::chrono::milliseconds{};
  for (auto& frame : frames) {
    if (frame.to_all) for_each_session([&](Session& s) { s.enqueue(frame.frame, false, delay); });
    else if (sender) sender->enqueue(std::move(frame.frame), false, delay);
  }
}

void SimServer::Core::remove(std::uint64_t id) {
  if (!sessions.erase(id)) return;
  spdlog::debug("console-sim: client {} left", id);
  if (handler.on_connections) handler.on_connections(sessions.size());
}

SimServer::SimServer(net::any_io_executor executor, ServerHandler handler)
    : _core(std::make_shared<Core>(std::move(executor), std::move(handler))) {}

SimServer::~SimServer() = default;

void SimServer::listen(std::string const& host, std::uint16_t port) {
  _core->endpoint = tcp::endpoint(net::ip::make_address(host), port);
  _core->open();
}

void SimServer::deliver(std::vector<Outgoing> frames) { _core->deliver(frames, nullptr); }

void SimServer::send_raw(Bytes bytes) {
  _core->for_each_session([&](Session& s) { s.enqueue(bytes, false, {}); });
}

void SimServer::close_connections() {
  _core->for_each_session([](Session& s) { s.close(); });
}

void SimServer::set_refusing(bool refusing) {
  if (_core->stopped || refusing == _core->refusing) return;
  _core->refusing = refusing;
  if (refusing) {
    beast::error_code ignored;
    _core->acceptor->close(ignored);
  } else {
    _core->open();
  }
}


void SimServer::stop() {
  if (_core->stopped) return;
  _core->stopped = true;
  beast::error_code ignored;
  if (_core->acceptor) _core->acceptor->close(ignored);
  _core->for_each_session([](Session& s) { s.abort(); });
}

}  // namespace qelvo::console::sim
