// qelvo-soak: a compressed show night against the service program itself. The console is the
// simulator, in this process; the service is the given program, started as a child with data of
// its own; the front-ends are sockets on one event loop here. Each minute is a round:
//
//   0.0 s   commands pause; a scene is recalled on the console; commands resume at 1 s
//   5 s     a console fault, one kind per round in turn: the link closed, the console silent for
//           a few seconds, a restart, a malformed frame, slow answers for a while
//   20 s    a musician profile edited through the HTTP API; every fifth round a media source change
//   50 s    commands pause; once every ack is in and every phone is back, each control's last
//           acked value is compared with the console's word, and the service's RSS and open
//           descriptors are sampled; commands resume at 57 s
//
// All the while the engineer drags faders (a live move every 40 ms) and presses mutes, phones
// follow the state with patches (some drop and reconnect every few seconds) and musicians with
// PINs move their sends. Reported and checked: nothing acked is lost, errors come only while the
// console is away, how soon meters flow again after each fault, the longest meter gap outside
// faults, and RSS and descriptors flat within 5 % after the first minutes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/models/input_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "load_support.hpp"
#include "sim_console.hpp"

extern char** environ;

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using namespace qelvo::load;
using qelvo::console::InputOffset;

constexpr std::string_view USAGE =
    "Usage: qelvo-soak --server <qelvo-mixer-server> [options]\n"
    "  --minutes <n>        rounds of one minute (default 30)\n"
    "  --model <name>       simulated console model, one with a media unit (default vantrel16)\n"
    "  --phones <n>         phones on patches, musicians and droppers included (default 30)\n"
    "  --droppers <n>       of those, phones that drop and reconnect every few seconds (default 5)\n"
    "  --musicians <n>      of those, musicians with a PIN moving their sends (default 3)\n"
    "  --max-meter-gap <ms> longest meter gap allowed outside faults (default 1000)\n"
    "  --console-host <a>   loopback address for the simulated console (default 127.77.0.9)\n";

struct Options {
  std::string server;
  long minutes = 30;
  std::string model = "vantrel16";
  long phones = 30;
  long droppers = 5;
  long musicians = 3;
  long max_meter_gap_ms = 1000;
  std::string console_host = "127.77.0.9";
};

double millis(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }
double seconds_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

net::awaitable<void> sleep_for(Clock::duration span) {
  net::steady_timer timer(co_await net::this_coro::executor);
  timer.expires_after(span);
  co_await timer.async_wait(net::as_tuple(net::use_awaitable));
}

// --- the service's resources, as the kernel counts them

double rss_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

long open_descriptors(pid_t pid) {
  std::error_code error;
  long count = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

// --- what the show has done and seen, all touched on the one event loop

enum class FaultKind { close, silent, restart, malformed, slow };
constexpr std::array<FaultKind, 5> FAULT_ORDER{FaultKind::close, FaultKind::silent, FaultKind::restart,
                                               FaultKind::malformed, FaultKind::slow};
char const* fault_name(FaultKind kind) {
  switch (kind) {
    case FaultKind::close: return "link closed";
    case FaultKind::silent: return "console silent 4 s";
    case FaultKind::restart: return "console restart";
    case FaultKind::malformed: return "malformed frame";
    case FaultKind::slow: return "slow answers (400 ms, 8 s)";
  }
  return "";
}

struct FaultWindow {
  FaultKind kind;
  Clock::time_point start, end;          // the fault itself
  std::optional<Clock::time_point> recovered;  // the first meters on the engineer's socket after its end
};

// A command whose ack means this word holds this value (under the mask) on the console.
struct Expectation {
  int word;  // below 0: nothing to check (a media source, say)
  long value;
  long mask;
  long generation = 0;  // the scene it was sent under, filled in when sent
};

struct Show {
  Options options;
  qelvo::console::sim::SimConsole* sim = nullptr;
  std::uint16_t port = 0;
  pid_t service = 0;
  bool paused = false;
  bool stopping = false;
  long generation = 0;  // scenes recalled so far: a scene replaces what was acked before it

  long commands = 0, acks = 0, errors_in_faults = 0;
  std::vector<std::string> errors_outside;  // when and what
  std::map<int, Expectation> last_acked;    // word -> the value its last ack promised
  long checked = 0;
  std::vector<std::string> lost;
  std::vector<FaultWindow> faults;
  std::vector<Clock::time_point> meters;    // on the engineer's socket
  long phone_reconnects = 0, phones_connected = 0, phone_messages = 0, musician_logins = 0;
  struct Sample { long minute; double rss; long descriptors; };
  std::vector<Sample> samples;
  Clock::time_point start;

  bool in_fault(Clock::time_point at) const {
    for (auto const& fault : faults) {
      // Errors and gaps belong to a fault from its start until two seconds after meters flowed again.
      auto const until = (fault.recovered ? *fault.recovered : Clock::time_point::max() - 1h) + 2s;
      if (at >= fault.start - 200ms && at <= until) return true;
    }
    return false;
  }
  std::string stamp(Clock::time_point at) const {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds_between(start, at));
    return text;
  }
};

// A front-end socket that sends commands and matches replies by request id.
class Commander {
 public:
  Commander(Show& show, std::string name, std::string target) : _show(show), _name(std::move(name)), _target(std::move(target)) {}

  // Where the `meters` arrivals of this socket go, if anywhere.
  std::vector<Clock::time_point>* meters = nullptr;

  bool connected() const { return _ws != nullptr; }
  long in_flight() const { return static_cast<long>(_pending.size()); }

  // Keeps the socket open: reconnects one second after any loss, until the show ends.
  net::awaitable<void> run() {
    while (!_show.stopping) {
      try {
        _ws = co_await open_socket(_show.port, _target);
        std::string const sync = R"({"type":"sync","patches":true})";
        co_await _ws->async_write(net::buffer(sync), net::use_awaitable);
        co_await read();
      } catch (std::exception const&) {
      }
      _ws.reset();
      _pending.clear();  // a lost socket's commands are neither acked nor refused
      if (!_show.stopping) co_await sleep_for(1s);
    }
  }

  net::awaitable<void> send(Json message, Expectation expectation) {
    if (!_ws || _show.paused) co_return;
    auto const id = ++_next_id;
    message["request_id"] = id;
    expectation.generation = _show.generation;
    _pending[id] = expectation;
    ++_show.commands;
    auto const text = message.dump();
    auto [error, size] = co_await _ws->async_write(net::buffer(text), net::as_tuple(net::use_awaitable));
    (void)size;
    if (error && _ws) beast::get_lowest_layer(*_ws).close();
  }

  void close() {
    if (_ws) beast::get_lowest_layer(*_ws).close();
  }

 private:
  net::awaitable<void> read() {
    beast::flat_buffer buffer;
    for (;;) {
      co_await _ws->async_read(buffer, net::use_awaitable);
      auto const now = Clock::now();
      std::string_view const text(static_cast<char const*>(buffer.data().data()), buffer.size());
      if (text.starts_with(R"({"type":"meters")")) {
        if (meters) meters->push_back(now);
      } else if (text.find(R"("request_id")") != std::string_view::npos) {
        take_reply(Json::parse(text), now);
      }
      buffer.consume(buffer.size());
    }
  }

  void take_reply(Json const& reply, Clock::time_point now) {
    auto const id = reply.value("request_id", 0L);
    auto const found = _pending.find(id);
    if (found == _pending.end()) return;
    auto const type = reply.value("type", std::string());
    if (type == "ack") {
      ++_show.acks;
      auto const& expected = found->second;
      if (expected.word >= 0 && expected.generation == _show.generation) _show.last_acked[expected.word] = expected;
    } else if (type == "error") {
      if (_show.in_fault(now)) {
        ++_show.errors_in_faults;
      } else {
        _show.errors_outside.push_back(_show.stamp(now) + " " + _name + ": " + reply.value("message", std::string()));
      }
    }
    _pending.erase(found);
  }

  Show& _show;
  std::string _name, _target;
  std::unique_ptr<WebSocket> _ws;
  long _next_id = 0;
  std::map<long, Expectation> _pending;
};

// A phone that follows the state with patches; a dropper closes its socket every few seconds,
// except while the show pauses (then every phone must be on, for the descriptor count).
net::awaitable<void> phone(Show& show, bool dropper, std::uint32_t seed) {
  std::mt19937 random(seed);
  auto const executor = co_await net::this_coro::executor;
  while (!show.stopping) {
    try {
      auto ws = co_await open_socket(show.port, "/ws");
      ++show.phones_connected;
      auto const open = std::make_shared<bool>(true);
      if (dropper) {
        auto const after = std::chrono::milliseconds(std::uniform_int_distribution<int>(2000, 6000)(random));
        net::co_spawn(
            executor,
            [&show, raw = ws.get(), open, after]() -> net::awaitable<void> {
              co_await sleep_for(after);
              while (show.paused && *open) co_await sleep_for(200ms);
              if (*open) beast::get_lowest_layer(*raw).close();
            },
            net::detached);
      }
      std::string const sync = R"({"type":"sync","patches":true})";
      auto [write_error, ignored] = co_await ws->async_write(net::buffer(sync), net::as_tuple(net::use_awaitable));
      (void)ignored;
      beast::flat_buffer buffer;
      while (!write_error) {
        auto [error, size] = co_await ws->async_read(buffer, net::as_tuple(net::use_awaitable));
        if (error) break;
        ++show.phone_messages;
        buffer.consume(size);
      }
      *open = false;
      --show.phones_connected;
    } catch (std::exception const&) {
    }
    ++show.phone_reconnects;
    if (!show.stopping) co_await sleep_for(std::chrono::milliseconds(dropper ? 300 : 1000));
  }
}

// --- HTTP with the service, for the musician profiles

net::awaitable<Json> http_json(std::uint16_t port, http::verb verb, std::string target, Json body) {
  beast::tcp_stream stream(co_await net::this_coro::executor);
  stream.expires_after(30s);
  co_await stream.async_connect({net::ip::make_address("127.0.0.1"), port}, net::use_awaitable);
  http::request<http::string_body> request{verb, target, 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::content_type, "application/json");
  request.body() = body.dump();
  request.prepare_payload();
  co_await http::async_write(stream, request, net::use_awaitable);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  co_await http::async_read(stream, buffer, response, net::use_awaitable);
  auto reply = Json::parse(response.body(), nullptr, false);
  if (response.result_int() != 200) throw std::runtime_error(target + ": " + response.body());
  co_return reply;
}

// --- the console's words the commands set

struct Words {
  qelvo::console::MixerModel const& model;
  int input(int strip, int offset) const {
    return model.input_processing_base(model.channel_numbers()[strip - 1]) + model.input_processing_offset(offset);
  }
  int send(int strip, int aux) const {
    return model.input_processing_base(model.channel_numbers()[strip - 1]) + model.input_aux_send_offset(aux);
  }
};

long level_raw(double db) { return std::lround((db + 120.0) * 10.0); }

Json strip_command(int strip, char const* action, Json value, bool live) {
  Json message{{"type", "control"}, {"entity", "input"}, {"index", strip}, {"action", action}, {"value", std::move(value)}};
  if (live) message["live"] = true;
  return message;
}

// The engineer: a live fader drag on one of the odd strips (never a linked partner of another
// commanded strip), a mute press every 1.5 s.
net::awaitable<void> engineer_hands(Show& show, Commander& engineer, Words words) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> tenths(-600, 0);
  long step = 0;
  bool muted[16] = {};
  while (!show.stopping) {
    co_await sleep_for(40ms);
    ++step;
    int const strip = 1 + 2 * static_cast<int>((step / 25) % 4);
    double const db = tenths(random) / 10.0;
    auto move = strip_command(strip, "fader", db, true);
    co_await engineer.send(std::move(move), {words.input(strip, InputOffset::FADER), level_raw(db), 0xFFFF});
    if (step % 37 == 0) {
      int const button = 1 + 2 * static_cast<int>((step / 37) % 6);
      muted[button] = !muted[button];
      auto press = strip_command(button, "mute", muted[button], false);
      co_await engineer.send(std::move(press), {words.input(button, InputOffset::MUTE), muted[button] ? 0L : 1L, 0xFFFF});
    }
  }
}

struct MusicianPlan {
  std::string id, pin;
  int strip, aux;
};

net::awaitable<void> musician_hands(Show& show, Commander& musician, Words words, MusicianPlan plan, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> tenths(-400, 0);
  while (!show.stopping) {
    co_await sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(500, 900)(random)));
    double const db = tenths(random) / 10.0;
    Json message{{"type", "send"}, {"entity", "input"}, {"index", plan.strip}, {"bus", "aux" + std::to_string(plan.aux)},
                 {"value", db}};
    co_await musician.send(std::move(message),
                           {words.send(plan.strip, plan.aux), level_raw(db), qelvo::console::SEND_LEVEL_READ_MASK});
  }
}

// --- the rounds

void start_fault(Show& show, FaultKind kind) {
  auto& sim = *show.sim;
  auto const now = Clock::now();
  show.faults.push_back({kind, now, now, std::nullopt});
  switch (kind) {
    case FaultKind::close: sim.close_connections(); break;
    case FaultKind::restart: sim.restart(); break;
    case FaultKind::malformed: sim.send_malformed_frame(); break;
    case FaultKind::silent: sim.set_silent(true); break;
    case FaultKind::slow: sim.set_answer_delay(400ms); break;
  }
}

net::awaitable<void> end_fault(Show& show) {
  auto& fault = show.faults.back();
  if (fault.kind == FaultKind::silent) {
    co_await sleep_for(4s);
    show.sim->set_silent(false);
  } else if (fault.kind == FaultKind::slow) {
    co_await sleep_for(8s);
    show.sim->set_answer_delay(0ms);
  }
  fault.end = Clock::now();
  auto const seen = show.meters.size();
  for (auto const limit = Clock::now() + 30s; Clock::now() < limit; co_await sleep_for(10ms)) {
    if (show.meters.size() > seen && show.meters.back() > fault.end) {
      fault.recovered = show.meters.back();
      break;
    }
  }
}

net::awaitable<void> wait_until(Clock::time_point at) {
  if (auto const now = Clock::now(); at > now) co_await sleep_for(at - now);
}

// Every ack in, every phone back; then each word against the console.
net::awaitable<void> check_round(Show& show, std::vector<Commander*> const& commanders, long minute) {
  for (auto const limit = Clock::now() + 6s; Clock::now() < limit; co_await sleep_for(20ms)) {
    bool const settled = std::all_of(commanders.begin(), commanders.end(), [](auto* c) { return c->in_flight() == 0; });
    if (settled && show.phones_connected == show.options.phones - show.options.musicians) break;
  }
  for (auto const& [word, expected] : show.last_acked) {
    ++show.checked;
    auto const actual = static_cast<long>(show.sim->parameter(static_cast<qelvo::console::ParameterNumber>(word)));
    if ((actual & expected.mask) != expected.value) {
      show.lost.push_back("minute " + std::to_string(minute) + ": word " + std::to_string(word) + " holds " +
                          std::to_string(actual & expected.mask) + ", acked " + std::to_string(expected.value));
    }
  }
  show.samples.push_back({minute, rss_mib(show.service), open_descriptors(show.service)});
  auto const& sample = show.samples.back();
  std::printf("minute %2ld: %ld commands, %ld acks, %ld errors in faults, %zu outside; RSS %.1f MiB, %ld descriptors\n",
              minute, show.commands, show.acks, show.errors_in_faults, show.errors_outside.size(), sample.rss,
              sample.descriptors);
  std::fflush(stdout);
}

net::awaitable<void> conduct(Show& show, std::vector<Commander*> commanders, std::vector<MusicianPlan> musicians) {
  for (long round = 0; round < show.options.minutes; ++round) {
    auto const begin = show.start + std::chrono::minutes(round);
    show.paused = true;
    for (auto const limit = Clock::now() + 3s; Clock::now() < limit; co_await sleep_for(20ms)) {
      if (std::all_of(commanders.begin(), commanders.end(), [](auto* c) { return c->in_flight() == 0; })) break;
    }
    co_await wait_until(begin + 800ms);
    show.sim->recall_scene(static_cast<int>(round % 12) + 1);
    ++show.generation;
    show.last_acked.clear();
    co_await wait_until(begin + 1s);
    show.paused = false;

    co_await wait_until(begin + 5s);
    start_fault(show, FAULT_ORDER[static_cast<std::size_t>(round) % FAULT_ORDER.size()]);
    co_await end_fault(show);

    co_await wait_until(begin + 20s);
    if (!musicians.empty()) {
      auto const& musician = musicians[static_cast<std::size_t>(round) % musicians.size()];
      // GCC 12 cannot keep a braced JSON literal alive across a co_await: each is built first.
      Json const edit{{"name", "Músico " + musician.id.substr(0, 4) + " " + std::to_string(round)}};
      try {
        co_await http_json(show.port, http::verb::put, "/api/musicos/" + musician.id, edit);
      } catch (std::exception const& error) {
        show.errors_outside.push_back(show.stamp(Clock::now()) + " profile edit: " + error.what());
      }
    }
    if (round % 5 == 2) {
      Json const change{{"type", "media"}, {"action", "source"}, {"value", (round / 5) % 2 == 0 ? "bluetooth" : "player"}};
      co_await commanders.front()->send(change, {-1, 0, 0, 0});
    }

    co_await wait_until(begin + 50s);
    show.paused = true;
    co_await check_round(show, commanders, round + 1);
    co_await wait_until(begin + 57s);
    show.paused = false;
    co_await wait_until(begin + 60s);
  }
  show.stopping = true;
  for (auto* commander : commanders) commander->close();
}

pid_t start_service(std::string const& program, std::vector<std::string> environment) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view const text(*entry);
    if (!text.starts_with("QELVO_MIXER_") && !text.starts_with("KESTO_PIN=")) environment.emplace_back(text);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return 0;
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool const understood = read_arguments(argc, argv, [&](std::string_view arg, auto value) {
    if (arg == "--server") options.server = value();
    else if (arg == "--minutes") return parse_count(value(), options.minutes, 1);
    else if (arg == "--model") options.model = value();
    else if (arg == "--phones") return parse_count(value(), options.phones, 1);
    else if (arg == "--droppers") return parse_count(value(), options.droppers);
    else if (arg == "--musicians") return parse_count(value(), options.musicians);
    else if (arg == "--max-meter-gap") return parse_count(value(), options.max_meter_gap_ms, 1);
    else if (arg == "--console-host") options.console_host = value();
    else return false;
    return true;
  });
  if (!understood || options.server.empty() || options.droppers + options.musicians > options.phones) {
    std::cerr << USAGE;
    return 2;
  }

  qelvo::console::sim::SimOptions sim_options;
  sim_options.model = options.model;
  sim_options.host = options.console_host;
  sim_options.record_traffic = false;
  qelvo::console::sim::SimConsole sim(sim_options);
  if (sim.model().is_32()) {
    std::cerr << "the soak changes the media source: pick a model with a media unit\n";
    return 2;
  }
  sim.start_in_thread();

  auto const data = fs::temp_directory_path() / ("qelvo-soak-" + std::to_string(::getpid()));
  fs::create_directories(data);
  Show show;
  show.options = options;
  show.sim = &sim;
  show.port = free_port();
  show.service = start_service(options.server, {"QELVO_MIXER_HOST=" + options.console_host,
                                                "QELVO_MIXER_PORT=" + std::to_string(show.port),
                                                "QELVO_MIXER_DATA_DIR=" + data.string(),
                                                "QELVO_MIXER_DISCOVERY=configured"});
  auto const stop_all = [&] {
    if (show.service != 0) {
      kill(show.service, SIGTERM);
      waitpid(show.service, nullptr, 0);
    }
    sim.stop();
    fs::remove_all(data);
  };
  if (show.service == 0) {
    std::cerr << "cannot start " << options.server << "\n";
    stop_all();
    return 1;
  }
  for (auto const limit = Clock::now() + 20s; !healthy(show.port); std::this_thread::sleep_for(100ms)) {
    if (Clock::now() > limit) {
      std::cerr << "the service did not answer /api/health\n";
      stop_all();
      return 1;
    }
  }

  net::io_context io(1);
  int status = 0;
  Words const words{sim.model()};
  Commander engineer(show, "engineer", "/ws");
  engineer.meters = &show.meters;
  std::vector<std::unique_ptr<Commander>> musician_sockets;
  net::co_spawn(
      io,
      [&]() -> net::awaitable<void> {
        // Musicians with PINs, each on an aux bus of its own with sources no other hand touches.
        std::vector<MusicianPlan> plans;
        for (long i = 0; i < options.musicians; ++i) {
          int const strip = 9 + 2 * static_cast<int>(i % 4), aux = 1 + 2 * static_cast<int>(i % 5);
          std::string const pin = std::to_string(4321 + i);
          Json const profile{{"name", "Músico " + std::to_string(i + 1)},
                             {"auxiliary", aux},
                             {"sources", {"input:" + std::to_string(strip)}},
                             {"pin", pin},
                             {"enabled", true}};
          auto reply = co_await http_json(show.port, http::verb::post, "/api/musicos", profile);
          plans.push_back({reply["profile"]["id"].get<std::string>(), pin, strip, aux});
        }
        show.start = Clock::now();
        net::co_spawn(io, engineer.run(), net::detached);
        for (std::size_t i = 0; i < plans.size(); ++i) {
          auto const& plan = plans[i];
          musician_sockets.push_back(std::make_unique<Commander>(
              show, "musician " + std::to_string(i + 1), "/ws?musico=1&id=" + plan.id + "&pin=" + plan.pin));
          net::co_spawn(io, musician_sockets.back()->run(), net::detached);
          net::co_spawn(io, musician_hands(show, *musician_sockets.back(), words, plan, 100 + i), net::detached);
        }
        for (long i = 0; i < options.phones - options.musicians; ++i) {
          net::co_spawn(io, phone(show, i < options.droppers, 1000 + static_cast<std::uint32_t>(i)), net::detached);
        }
        net::co_spawn(io, engineer_hands(show, engineer, words), net::detached);
        std::vector<Commander*> commanders{&engineer};
        for (auto& socket : musician_sockets) commanders.push_back(socket.get());
        co_await conduct(show, commanders, plans);
      },
      [&](std::exception_ptr failure) {
        note_failure(failure, status);
        show.stopping = true;
        engineer.close();
        for (auto& socket : musician_sockets) socket->close();
        io.stop();
      });
  io.run();
  stop_all();
  if (status != 0) return status;

  // --- the report
  std::printf("\n%s, %ld minutes: %ld phones on patches (%ld dropping every few seconds, %ld musicians with PINs)\n",
              std::string(sim.model().label).c_str(), options.minutes, options.phones, options.droppers,
              options.musicians);
  std::printf("commands %ld, acked %ld; acked values checked on the console %ld, lost %zu\n", show.commands,
              show.acks, show.checked, show.lost.size());
  for (auto const& line : show.lost) std::printf("  lost: %s\n", line.c_str());
  std::printf("errors while the console was away %ld, outside %zu\n", show.errors_in_faults, show.errors_outside.size());
  for (auto const& line : show.errors_outside) std::printf("  error: %s\n", line.c_str());
  std::map<FaultKind, std::vector<double>> recovery;
  long unrecovered = 0;
  for (auto const& fault : show.faults) {
    if (fault.recovered) recovery[fault.kind].push_back(millis(*fault.recovered - fault.end));
    else ++unrecovered;
  }
  for (auto& [kind, times] : recovery) {
    std::printf("  %-28s meters again after %6.0f ms median, %6.0f ms max (%zu faults)\n", fault_name(kind),
                percentile(times, 0.5), *std::max_element(times.begin(), times.end()), times.size());
  }
  double longest = 0;
  for (std::size_t i = 1; i < show.meters.size(); ++i) {
    if (show.in_fault(show.meters[i - 1]) || show.in_fault(show.meters[i])) continue;
    longest = std::max(longest, millis(show.meters[i] - show.meters[i - 1]));
  }
  std::printf("meters on the engineer's socket: %zu, longest gap outside faults %.0f ms\n", show.meters.size(), longest);
  std::printf("phones: %ld connections made, %ld messages\n", show.phone_reconnects + show.phones_connected,
              show.phone_messages);

  // Flat after the first minutes: every later sample within 5 % of the one at minute 3 (or the
  // middle of a short run).
  bool flat = true;
  if (!show.samples.empty()) {
    auto const base = show.samples[std::min<std::size_t>(2, show.samples.size() / 2)];
    double rss_max = base.rss;
    long fd_max = base.descriptors, fd_min = base.descriptors;
    for (auto const& sample : show.samples) {
      if (sample.minute <= base.minute) continue;
      rss_max = std::max(rss_max, sample.rss);
      fd_max = std::max(fd_max, sample.descriptors);
      fd_min = std::min(fd_min, sample.descriptors);
    }
    flat = rss_max <= base.rss * 1.05 && fd_max <= base.descriptors * 1.05 && fd_min >= base.descriptors * 0.95;
    std::printf("service RSS %.1f MiB at minute 1, %.1f at minute %ld, %.1f at the end (max after it %.1f)\n",
                show.samples.front().rss, base.rss, base.minute, show.samples.back().rss, rss_max);
    std::printf("service descriptors %ld at minute 1, %ld at minute %ld, %ld at the end (%ld..%ld after it)\n",
                show.samples.front().descriptors, base.descriptors, base.minute, show.samples.back().descriptors,
                fd_min, fd_max);
  }
  bool const passed = show.lost.empty() && show.errors_outside.empty() && unrecovered == 0 &&
                      longest <= static_cast<double>(options.max_meter_gap_ms) && flat && show.acks > 0;
  std::printf("%s\n", passed ? "PASSED" : "FAILED");
  if (unrecovered != 0) std::printf("  %ld faults without meters afterwards\n", unrecovered);
  return passed ? 0 : 1;
}
