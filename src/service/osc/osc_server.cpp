#include "service/osc/osc_server.hpp"

#include <array>
#include <exception>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include "async/timeout.hpp"
#include "service/logging/log_setup.hpp"
#include "service/osc/osc_addresses.hpp"

namespace qelvo::service {
namespace {

namespace ip = boost::asio::ip;

// Larger than any datagram an OSC sender puts on a LAN.
constexpr std::size_t DATAGRAM_LIMIT = 65536;
// Feedback datagrams stay under a typical MTU so they are never fragmented.
constexpr std::size_t FEEDBACK_DATAGRAM_SIZE = 1200;
constexpr Duration QUERY_READ_REUSE = std::chrono::seconds(1);

// A ClientSocket that keeps the one reply the command path sends to its sender.
class ReplyCatcher : public ClientSocket {
 public:
  bool send(SharedText text) override {
    reply = Json::parse(*text, nullptr, false);
    return true;
  }
  Json reply;
};

std::string describe(ip::udp::endpoint const& endpoint) {
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

// Meter levels as an int list, a missing one as 0.
OscMessage meter_message(std::string address, Json const& levels) {
  OscMessage message{std::move(address), {}};
  if (levels.is_array()) {
    for (auto const& level : levels) {
      message.arguments.emplace_back(static_cast<std::int32_t>(level.is_number() ? level.get<double>() : 0));
    }
  } else if (levels.is_number()) {
    message.arguments.emplace_back(static_cast<std::int32_t>(levels.get<double>()));
  }
  return message;
}

}  // namespace

OscServer::OscServer(net::any_io_executor executor, Clients& hub, MixerBridge& bridge, OscTiming timing,
                     Precedence precedence)
    : _executor(executor),
      _hub(hub),
      _bridge(bridge),
      _timing(timing),
      _precedence(std::move(precedence)),
      _allowed(*OscAllowList::parse(OscAllowList::default_entries()).list),
      _subscribers(timing.subscription_lifetime, timing.subscriber_limit),
      _feed([this]() -> console::MixerModel const& { return _bridge.model(); },
            [this](OscFeed::Values const& changes) { on_changes(changes); },
            [this](Json const& meters) { on_meters(meters); }),
      _jobs_waiting(executor),
      _subscribers_changed(executor),
      _tasks(executor, logger(BACKEND_LOGGER)) {}

OscServer::~OscServer() = default;

void OscServer::start(std::string const& listen_address, std::uint16_t port, OscAllowList allowed) {
  ip::udp::endpoint const endpoint(ip::make_address(listen_address), port);
  ip::udp::socket socket(_executor, endpoint.protocol());
  socket.bind(endpoint);
  // Replies never wait: a full send buffer drops the datagram, as the network would.
  socket.non_blocking(true);
  _socket.emplace(std::move(socket));
  _allowed = std::move(allowed);
  _tasks.spawn("osc receive", [this] { return receive_loop(); });
  _tasks.spawn("osc jobs", [this] { return job_loop(); });
  _tasks.spawn("osc subscriptions", [this] { return expiry_loop(); });
  logger(BACKEND_LOGGER)->info("OSC em {} (UDP)", describe(_socket->local_endpoint()));
}

net::awaitable<void> OscServer::stop() {
  if (!_socket) co_return;
  _tasks.cancel_all();
  boost::system::error_code ignored;
  _socket->close(ignored);
  co_await _tasks.wait_all(std::chrono::seconds(10));
  _socket.reset();
  _jobs.clear();
  _subscribers = OscSubscribers(_timing.subscription_lifetime, _timing.subscriber_limit);
  update_feed();
}

std::uint16_t OscServer::port() const { return _socket ? _socket->local_endpoint().port() : 0; }

net::awaitable<void> OscServer::receive_loop() {
  std::vector<char> buffer(DATAGRAM_LIMIT);
  for (;;) {
    Endpoint sender;
    auto const [failure, size] = co_await _socket->async_receive_from(net::buffer(buffer), sender, as_result);
    if (failure == net::error::operation_aborted || !_socket->is_open()) co_return;
    // An ICMP "port unreachable" for an earlier reply shows up as an error of a later receive.
    if (failure) continue;
    if (!_allowed.allows(sender.address())) {
      log_limited(_last_refusal_log, _refusals_unlogged,
                  fmt::format("OSC: pacote de {} ignorado: endereço fora da lista de permitidos", describe(sender)));
      continue;
    }
    std::string error;
    auto messages = decode_osc_packet(std::string_view(buffer.data(), size), &error);
    if (!messages) {
      log_limited(_last_malformed_log, _malformed_unlogged,
                  fmt::format("OSC: pacote malformado de {} ignorado: {}", describe(sender), error));
      continue;
    }
    for (auto& message : *messages) handle(sender, std::move(message));
  }
}

void OscServer::log_limited(std::optional<Clock::time_point>& last, std::size_t& suppressed, std::string const& text) {
  auto const now = Clock::now();
  if (last && now - *last < _timing.log_interval) {
    ++suppressed;
    return;
  }
  if (suppressed > 0) {
    logger(BACKEND_LOGGER)->warn("{} (e mais {} desde o último aviso)", text, suppressed);
  } else {
    logger(BACKEND_LOGGER)->warn("{}", text);
  }
  last = now;
  suppressed = 0;
}

void OscServer::handle(Endpoint const& sender, OscMessage message) {
  if (message.address == "/subscribe") return subscribe(sender, message, false);
  if (message.address == "/subscribe/meters") return subscribe(sender, message, true);
  if (message.address == "/unsubscribe") {
    if (auto const target = feedback_target(sender, message)) _subscribers.unsubscribe(*target);
    update_feed();
    return;
  }
  auto const route = resolve_osc_address(message.address, _bridge.model());
  if (!route) {
    return reply(sender, "/error", {"Endereço OSC desconhecido: " + message.address, message.address});
  }
  if (message.arguments.empty() && !route->state_pointer.empty()) {
    return enqueue({sender, std::move(message.address), std::nullopt});
  }
  auto made = osc_command(*route, message.address, message.arguments);
  if (made.refusal) return reply(sender, "/error", {*made.refusal, message.address});
  if (made.command) {
    // As a front-end's command does, it goes ahead of the meters' writes while it is handled.
    auto precedence = _precedence ? _precedence() : WritePacer::Hold();
    enqueue({sender, std::move(message.address), std::move(made.command), std::move(precedence)});
  }
}

std::optional<OscServer::Endpoint> OscServer::feedback_target(Endpoint const& sender, OscMessage const& message) {
  // A sender that cannot listen on its sending port (a one-shot command-line tool, say) names the
  // port its feedback goes to; the address stays the sender's own.
  auto target = sender;
  if (message.arguments.empty()) return target;
  auto const port = osc_number(message.arguments.front());
  if (!port || *port < 1 || *port > 65535 || *port != static_cast<int>(*port)) return std::nullopt;
  target.port(static_cast<std::uint16_t>(*port));
  return target;
}

void OscServer::subscribe(Endpoint const& sender, OscMessage const& message, bool meters) {
  auto const found = feedback_target(sender, message);
  if (!found) return reply(sender, "/error", {std::string("Porta de retorno inválida"), message.address});
  auto const target = *found;
  auto const result = _subscribers.subscribe(target, meters, Clock::now());
  if (result == OscSubscribers::Result::full) {
    return reply(target, "/error", {std::string("Assinantes OSC demais"), message.address});
  }
  auto const seconds = std::chrono::duration<double>(_timing.subscription_lifetime).count();
  reply(target, "/subscribed", {static_cast<float>(seconds)});
  _subscribers_changed.notify();
  if (result != OscSubscribers::Result::added) return;
  update_feed();
  // A new subscriber starts from every current value: the state of the whole console.
  enqueue({target, "", std::nullopt});
}

void OscServer::update_feed() {
  if (_subscribers.empty()) {
    if (_feed_registration) {
      _feed_registration.reset();
      _feed.forget_document();
    }
  } else if (!_feed_registration) {
    _feed_registration = _hub.admit(_feed);
    _feed.forget_document();  // a query's older read: the first subscriber starts from a fresh one
  }
}

void OscServer::enqueue(Job job) {
  if (job.command && !job.address.empty()) {
    // A fader that moves faster than the console answers: only its latest value is worth sending.
    for (auto& waiting : _jobs) {
      if (waiting.command && waiting.sender == job.sender && waiting.address == job.address &&
          waiting.command->value("live", false) && job.command->value("live", false)) {
        waiting.command = std::move(job.command);
        return;
      }
    }
  }
  if (_jobs.size() >= _timing.pending_limit) {
    return reply(job.sender, "/error", {std::string("Comandos OSC demais em espera"), job.address});
  }
  _jobs.push_back(std::move(job));
  _jobs_waiting.notify();
}

net::awaitable<void> OscServer::job_loop() {
  for (;;) {
    while (_jobs.empty()) co_await _jobs_waiting.wait();
    auto job = std::move(_jobs.front());
    _jobs.pop_front();
    auto const sender = job.sender;
    auto const address = job.address;
    std::string failure;
    try {
      if (job.command) {
        co_await run_command(std::move(job));
      } else {
        co_await answer_query(std::move(job));
      }
      continue;
    } catch (std::exception const& error) {
      failure = error.what();
    }
    if (co_await cancelled()) co_return;
    reply(sender, "/error", {failure, address});
  }
}

net::awaitable<void> OscServer::run_command(Job job) {
  ReplyCatcher catcher;
  co_await _hub.command(catcher, std::move(*job.command));
  auto const& answer = catcher.reply;
  auto const text = answer.value("message", std::string());
  if (answer.value("type", std::string()) == "ack") {
    reply(job.sender, "/ack", {text, job.address});
  } else {
    reply(job.sender, "/error", {text.empty() ? std::string("Comando recusado") : text, job.address});
  }
}

net::awaitable<bool> OscServer::ensure_document() {
  // While someone subscribes the feed follows every change; otherwise a read serves the queries
  // of the next moment too (a touch layout asks for all its controls at once).
  auto const now = Clock::now();
  if (_feed.has_document() && (_feed_registration || (_last_sync && now - *_last_sync < QUERY_READ_REUSE))) {
    co_return true;
  }
  co_await _hub.sync(_feed);
  _last_sync = now;
  co_return _feed.has_document();
}

net::awaitable<void> OscServer::answer_query(Job job) {
  if (!co_await ensure_document()) {
    reply(job.sender, "/error", {_feed.failure().value_or("Estado da mesa indisponível"), job.address});
    co_return;
  }
  auto const& values = _feed.values();
  if (job.address.empty()) {
    send_values(job.sender, OscFeed::Values(values.begin(), values.end()));
    co_return;
  }
  auto const found = values.find(job.address);
  if (found == values.end()) {
    reply(job.sender, "/error", {std::string("Valor indisponível"), job.address});
  } else {
    reply(job.sender, job.address, {found->second});
  }
}

void OscServer::on_changes(OscFeed::Values const& changes) {
  for (auto const& [endpoint, subscriber] : _subscribers.items()) send_values(endpoint, changes);
}

void OscServer::on_meters(Json const& meters) {
  auto const due = _subscribers.due_for_meters(Clock::now(), _timing.meter_interval - _timing.meter_interval / 10);
  if (due.empty()) return;
  std::vector<std::string> const parts{
      encode_osc_message(meter_message("/meters/inputs", meters.value("inputs", Json()))),
      encode_osc_message(meter_message("/meters/digital", meters.value("digital", Json()))),
      encode_osc_message(meter_message("/meters/fx", meters.value("fx", Json()))),
      encode_osc_message(meter_message("/meters/aux", meters.value("aux", Json()))),
      encode_osc_message(meter_message("/meters/main", meters.value("master", Json()))),
  };
  auto const bundle = encode_osc_bundle(parts);
  for (auto const& endpoint : due) send(endpoint, bundle);
}

void OscServer::send_values(Endpoint const& to, OscFeed::Values const& values) {
  if (values.size() == 1) return reply(to, values.front().first, {values.front().second});
  // Many values go in bundles, each one datagram.
  std::vector<std::string> parts;
  std::size_t size = 16;
  for (auto const& [address, value] : values) {
    auto encoded = encode_osc_message({address, {value}});
    if (!parts.empty() && size + 4 + encoded.size() > FEEDBACK_DATAGRAM_SIZE) {
      send(to, encode_osc_bundle(parts));
      parts.clear();
      size = 16;
    }
    size += 4 + encoded.size();
    parts.push_back(std::move(encoded));
  }
  if (!parts.empty()) send(to, encode_osc_bundle(parts));
}

void OscServer::reply(Endpoint const& to, std::string address, std::vector<OscArgument> arguments) {
  send(to, encode_osc_message({std::move(address), std::move(arguments)}));
}

void OscServer::send(Endpoint const& to, std::string const& datagram) {
  if (!_socket) return;
  boost::system::error_code failure;
  _socket->send_to(net::buffer(datagram), to, 0, failure);  // a lost datagram is OSC's usual risk
}

net::awaitable<void> OscServer::expiry_loop() {
  for (;;) {
    if (auto const next = _subscribers.next_expiry()) {
      co_await _subscribers_changed.wait_until(*next);
    } else {
      co_await _subscribers_changed.wait();
    }
    if (_subscribers.expire(Clock::now()) > 0) update_feed();
  }
}

}  // namespace qelvo::service
