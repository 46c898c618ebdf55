// qelvo-fader-latency: how long a fader move takes from the front-end's socket to the console.
// A `control` fader message is written on one admitted socket of the service (in a child process
// of its own) and timed until its write frame arrives at the simulated console (in this process),
// while other admitted sockets receive the 20 Hz meters. The floor is the bare loopback WebSocket
// round trip to an echoing peer in another process, paced the same way: front-end -> service ->
// console is two hops, like a message to the echo peer and back. Where the program may capture
// packets, it also reports the kernel's own times of each hop through the service and through the
// echo peer, which leave out when the simulated console's thread got a CPU to read.
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "console/parameters/block_offsets.hpp"
#include "console/protocol/commands.hpp"
#include "load_support.hpp"
#include "packet_capture.hpp"
#include "service/app/service.hpp"
#include "sim_console.hpp"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Socket = qelvo::load::WebSocket;
using namespace std::chrono_literals;
using namespace qelvo::load;

constexpr std::string_view USAGE =
    "Usage: qelvo-fader-latency [options]\n"
    "  --moves <n>        fader moves per measurement (default 2000)\n"
    "  --rate <n>         paced moves per second (default 50)\n"
    "  --clients <n>      other sockets receiving meters (default 200)\n"
    "  --model <name>     simulated console model (default vantrel16)\n"
    "  --console-host <a> loopback address for the simulated console (default 127.77.0.3)\n"
    "  --writes-per-turn <n> socket writes a broadcast starts per loop turn (default: the service's)\n"
    "  --patches          every socket syncs asking for state patches, as the project's front-end does\n"
    "                     (default: they take whole state updates)\n"
    "  --on-beat          send each paced move as the first other socket receives a beat's meters,\n"
    "                     so that every move lands in a meter broadcast (one move per beat)\n"
    "  --dump <file>      append every move's timing and the console's traffic to <file>\n";

struct Options {
  long moves = 2000;
  long rate = 50;
  long clients = 200;
  std::string model = "vantrel16";
  std::string console_host = "127.77.0.3";
  long writes_per_turn = 0;  // 0: the service's default
  bool patches = false;
  bool on_beat = false;
  std::string dump;  // file for every sample and the console's traffic, when given
};

bool parse_long(std::string_view text, long& out) {
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out > 0;
}

// The echoing peer of the floor measurement: every message goes back as it came.
net::awaitable<void> echo_session(tcp::socket socket) {
  Socket ws(std::move(socket));
  co_await ws.async_accept(net::use_awaitable);
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
    if (error) co_return;
    ws.text(ws.got_text());
    co_await ws.async_write(buffer.data(), net::use_awaitable);
    buffer.consume(size);
  }
}

net::awaitable<void> echo_server(std::uint16_t port) {
  tcp::acceptor acceptor(co_await net::this_coro::executor, {net::ip::make_address("127.0.0.1"), port});
  for (;;) {
    auto socket = co_await acceptor.async_accept(net::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    net::co_spawn(acceptor.get_executor(), echo_session(std::move(socket)), net::detached);
  }
}

// Wakes the move waiting for a meter broadcast when the first socket of the crowd receives one.
// Lives on the program's own thread; the crowd's thread reaches it through post().
struct BeatSignal {
  net::steady_timer* waiting = nullptr;

  void meters_arrived() {
    if (waiting) waiting->cancel();
  }
};

// The other front-ends: sockets that only take what the service sends, on a thread of their own
// that runs only when a CPU is free. In use they are phones and other computers, so their reading
// must not hold a CPU that the service or the console would take; the service's work for them is
// the same either way.
class Crowd {
 public:
  Crowd(net::any_io_executor main, BeatSignal& beat) : _main(std::move(main)), _beat(beat) {}
  ~Crowd() { close(); }

  // Connects `count` admitted sockets (each sends `sync` when it is not empty) and starts reading.
  void connect(std::uint16_t port, long count, std::string const& sync);
  void close();
  long meters() const { return _meters.load(); }

 private:
  net::awaitable<void> drain(Socket& ws);

  net::io_context _io{1};
  std::thread _thread;
  net::any_io_executor _main;
  BeatSignal& _beat;
  std::vector<std::unique_ptr<Socket>> _sockets;
  std::atomic<long> _meters{0};
  Clock::time_point _last_beat{};
};

net::awaitable<void> Crowd::drain(Socket& ws) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
    if (error) co_return;
    std::string_view const text(static_cast<char const*>(buffer.data().data()), buffer.size());
    if (text.starts_with(R"({"type":"meters")")) {
      ++_meters;
      // The other sockets' meters of the same beat follow within a few milliseconds.
      if (Clock::now() - _last_beat >= std::chrono::milliseconds(20)) {
        _last_beat = Clock::now();
        net::post(_main, [beat = &_beat] { beat->meters_arrived(); });
      }
    }
    buffer.consume(size);
  }
}

void Crowd::connect(std::uint16_t port, long count, std::string const& sync) {
  std::promise<void> connected;
  auto done = connected.get_future();
  net::co_spawn(
      _io,
      [&]() -> net::awaitable<void> {
        for (long i = 0; i < count; ++i) {
          _sockets.push_back(co_await open_socket(port, "/ws"));
          if (!sync.empty()) co_await _sockets.back()->async_write(net::buffer(sync), net::use_awaitable);
          net::co_spawn(_io, drain(*_sockets.back()), net::detached);
        }
      },
      [&](std::exception_ptr failure) {
        if (failure) connected.set_exception(failure);
        else connected.set_value();
      });
  _thread = std::thread([this] {
    run_when_idle();
    _io.run();
  });
  done.get();
}

void Crowd::close() {
  if (!_thread.joinable()) return;
  net::post(_io, [this] {
    for (auto& socket : _sockets) beast::get_lowest_layer(*socket).close();
  });
  _thread.join();
  _sockets.clear();
}

// Replies on the command socket, in order; a waiter is woken by each ack.
struct Replies {
  long acks = 0;
  long errors = 0;
  bool state = false;
  std::optional<net::steady_timer> arrived;
};

net::awaitable<void> read_replies(Socket& ws, Replies& replies) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
    if (error) co_return;
    std::string_view const text(static_cast<char const*>(buffer.data().data()), buffer.size());
    if (text.starts_with(R"({"type":"ack")")) ++replies.acks;
    else if (text.starts_with(R"({"type":"error")")) ++replies.errors;
    else if (text.starts_with(R"({"type":"state")")) replies.state = true;
    buffer.consume(size);
    replies.arrived->cancel();
  }
}

net::awaitable<void> wait_until(Replies& replies, std::function<bool()> done, Clock::duration limit) {
  auto const end = Clock::now() + limit;
  while (!done() && Clock::now() < end) {
    replies.arrived->expires_at(end);
    co_await replies.arrived->async_wait(net::as_tuple(net::use_awaitable));
  }
}

// The raw value of move `i`: -90.0 to -0.1 dB, above the level that means "off", and
// consecutive moves always differ.
std::int64_t raw_of(long i) { return 300 + i % 900; }

std::string move_message(long i) {
  double const db = static_cast<double>(raw_of(i)) / 10.0 - 120.0;
  char text[160];
  std::snprintf(text, sizeof text,
                R"({"type":"control","entity":"input","index":1,"action":"fader","value":%.1f,"live":true})", db);
  return text;
}

struct Series {
  std::vector<double> micros;
  long missing = 0;
};

double p(std::vector<double> values, double fraction) { return percentile(values, fraction); }

// Send times of `moves`, paced at `period` (zero: each after the previous ack), or each on a
// meter broadcast when `beat` is given.
net::awaitable<std::vector<Clock::time_point>> send_moves(Socket& ws, Replies& replies, long first, long moves,
                                                           Clock::duration period, BeatSignal* beat = nullptr) {
  std::vector<Clock::time_point> sent;
  net::steady_timer pace(co_await net::this_coro::executor);
  auto next = Clock::now();
  for (long i = first; i < first + moves; ++i) {
    if (beat) {
      // A second without meters sends anyway, so a stalled service cannot hang the program.
      pace.expires_after(std::chrono::seconds(1));
      beat->waiting = &pace;
      co_await pace.async_wait(net::as_tuple(net::use_awaitable));
      beat->waiting = nullptr;
    } else if (period > Clock::duration::zero()) {
      next += period;
      pace.expires_at(next);
      co_await pace.async_wait(net::use_awaitable);
    }
    auto const text = move_message(i);
    long const acks = replies.acks + replies.errors;
    sent.push_back(Clock::now());
    co_await ws.async_write(net::buffer(text), net::use_awaitable);
    if (period == Clock::duration::zero()) {
      co_await wait_until(replies, [&] { return replies.acks + replies.errors > acks; }, 5s);
    }
  }
  co_return sent;
}

// Arrival of each move's write frame at the console, in order, matched by its raw value.
Series arrivals(qelvo::console::sim::SimConsole const& sim, int fader_word, long first,
                std::vector<Clock::time_point> const& sent) {
  Series series;
  std::size_t next = 0;
  for (auto const& entry : sim.traffic()) {
    if (next == sent.size()) break;
    if (entry.bytes.size() < 3 || entry.bytes[2] != qelvo::console::command::WRITE) continue;
    for (auto const& [word, value] : qelvo::console::parse_write_values(std::span<const std::uint8_t>(entry.bytes))) {
      if (word != fader_word || next == sent.size()) continue;
      if (value != raw_of(first + static_cast<long>(next))) continue;
      series.micros.push_back(std::chrono::duration<double, std::micro>(entry.at - sent[next]).count());
      ++next;
    }
  }
  series.missing = static_cast<long>(sent.size() - next);
  return series;
}

// Echo round trips with a message the size of a move.
net::awaitable<Series> echo_trips(Socket& ws, long count, Clock::duration period) {
  Series series;
  net::steady_timer pace(co_await net::this_coro::executor);
  beast::flat_buffer buffer;
  auto const text = move_message(0);
  auto next = Clock::now();
  for (long i = 0; i < count; ++i) {
    if (period > Clock::duration::zero()) {
      next += period;
      pace.expires_at(next);
      co_await pace.async_wait(net::use_awaitable);
    }
    auto const start = Clock::now();
    co_await ws.async_write(net::buffer(text), net::use_awaitable);
    auto const size = co_await ws.async_read(buffer, net::use_awaitable);
    series.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    buffer.consume(size);
  }
  co_return series;
}

// Every sample of a series and everything the console received meanwhile, in microseconds from
// the series' first send, appended to `path`: for looking at what a slow sample waited for.
void dump(std::string const& path, char const* series_name, std::vector<Clock::time_point> const& sent,
          Series const& series, qelvo::console::sim::SimConsole const& sim) {
  if (sent.empty()) return;
  std::FILE* out = std::fopen(path.c_str(), "a");
  if (!out) return;
  auto const at = [&](Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(t - sent.front()).count();
  };
  for (std::size_t i = 0; i < series.micros.size(); ++i) {
    std::fprintf(out, "%s move %zu sent %.1f took %.1f\n", series_name, i, at(sent[i]), series.micros[i]);
  }
  for (auto const& entry : sim.traffic()) {
    if (entry.at < sent.front()) continue;
    std::fprintf(out, "%s console %.1f command %d bytes %zu\n", series_name, at(entry.at),
                 entry.bytes.size() > 2 ? entry.bytes[2] : -1, entry.bytes.size());
  }
  std::fclose(out);
}

// The kernel's times of a series: each move's segment into the service, paired in order with the
// console frame carrying its value out of it; or each floor message into the echo peer, paired
// with the echo out of it. Either is one hop through one process, without the reading end's
// scheduling in it.
Series service_hops(std::vector<qelvo::load::Segment> const& segments, std::uint16_t command_port, int fader_word,
                    long first, long moves) {
  std::vector<std::int64_t> into, out;
  for (auto const& segment : segments) {
    if (segment.source_port == command_port) {
      into.push_back(segment.at_ns);
    } else if (segment.destination_port == qelvo::console::CONSOLE_PORT) {
      for (auto const& frame : qelvo::load::unmask_frames(segment.payload)) {
        if (frame.size() < 3 || frame[2] != qelvo::console::command::WRITE) continue;
        for (auto const& [word, value] : qelvo::console::parse_write_values(std::span<const std::uint8_t>(frame))) {
          if (word == fader_word && out.size() < static_cast<std::size_t>(moves) &&
              value == raw_of(first + static_cast<long>(out.size()))) {
            out.push_back(segment.at_ns);
          }
        }
      }
    }
  }
  Series series;
  // A segment for every move (each is written whole, without delay) pairs them in order.
  if (into.size() != static_cast<std::size_t>(moves)) {
    series.missing = moves;
    return series;
  }
  for (std::size_t i = 0; i < out.size(); ++i) series.micros.push_back(static_cast<double>(out[i] - into[i]) / 1e3);
  series.missing = moves - static_cast<long>(out.size());
  return series;
}

Series echo_hops(std::vector<qelvo::load::Segment> const& segments, std::uint16_t echo_port) {
  std::vector<std::int64_t> into, out;
  for (auto const& segment : segments) {
    if (segment.destination_port == echo_port) into.push_back(segment.at_ns);
    if (segment.source_port == echo_port) out.push_back(segment.at_ns);
  }
  Series series;
  std::size_t const pairs = std::min(into.size(), out.size());
  for (std::size_t i = 0; i < pairs; ++i) series.micros.push_back(static_cast<double>(out[i] - into[i]) / 1e3);
  series.missing = static_cast<long>(std::max(into.size(), out.size()) - pairs);
  return series;
}

void report(char const* name, Series const& series) {
  std::printf("%-44s p50 %7.1f us   p99 %7.1f us   (%zu samples, %ld missing)\n", name, p(series.micros, 0.5),
              p(series.micros, 0.99), series.micros.size(), series.missing);
}

// One line of ratios: each series' p50 and p99 over its floor's.
void report_ratios(char const* name, Series const& paced, Series const& paced_floor, Series const& back,
                   Series const& back_floor) {
  std::printf("%s: paced p50 %.2f x, p99 %.2f x, back to back p50 %.2f x, p99 %.2f x\n", name,
              p(paced.micros, 0.5) / p(paced_floor.micros, 0.5), p(paced.micros, 0.99) / p(paced_floor.micros, 0.99),
              p(back.micros, 0.5) / p(back_floor.micros, 0.5), p(back.micros, 0.99) / p(back_floor.micros, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    std::string_view const arg = argv[at];
    auto value = [&]() -> std::string_view { return at + 1 < argc ? argv[++at] : ""; };
    bool ok = true;
    if (arg == "--moves") ok = parse_long(value(), options.moves);
    else if (arg == "--rate") ok = parse_long(value(), options.rate);
    else if (arg == "--clients") ok = parse_long(value(), options.clients);
    else if (arg == "--model") options.model = value();
    else if (arg == "--console-host") options.console_host = value();
    else if (arg == "--writes-per-turn") ok = parse_long(value(), options.writes_per_turn);
    else if (arg == "--patches") options.patches = true;
    else if (arg == "--on-beat") options.on_beat = true;
    else if (arg == "--dump") options.dump = value();
    else ok = false;
    if (!ok) {
      std::cerr << USAGE;
      return 2;
    }
  }

  auto const data = fs::temp_directory_path() / ("qelvo-fader-latency-" + std::to_string(::getpid()));
  fs::create_directories(data);
  auto const service_port = free_port();
  auto const echo_port = free_port();
  ::setenv("QELVO_MIXER_HOST", options.console_host.c_str(), 1);
  ::setenv("QELVO_MIXER_DATA_DIR", data.c_str(), 1);
  ::setenv("QELVO_MIXER_LOG_DIR", data.c_str(), 1);
  ::unsetenv("KESTO_PIN");

  pid_t const echo = run_child([echo_port](net::io_context& io) { net::co_spawn(io, echo_server(echo_port), net::detached); });
  std::unique_ptr<qelvo::service::Service> service;
  pid_t const server = run_child([&](net::io_context& io) {
    qelvo::service::ServiceOptions service_options;
    service_options.listen_address = "127.0.0.1";
    service_options.port = service_port;
    if (options.writes_per_turn > 0) {
      service_options.hub_timing.writes_per_turn = static_cast<std::size_t>(options.writes_per_turn);
    }
    service = std::make_unique<qelvo::service::Service>(io.get_executor(), service_options);
    service->start();
  });

  qelvo::console::sim::SimOptions sim_options;
  sim_options.model = options.model;
  sim_options.host = options.console_host;
  qelvo::console::sim::SimConsole sim(sim_options);
  sim.start_in_thread();
  int const fader_word = sim.model().input_processing_base(sim.model().channel_numbers().front()) +
                         sim.model().input_processing_offset(qelvo::console::InputOffset::FADER);

  auto const stop_children = [&] {
    kill(server, SIGTERM);
    kill(echo, SIGTERM);
    waitpid(server, nullptr, 0);
    waitpid(echo, nullptr, 0);
    sim.stop();
    fs::remove_all(data);
  };
  if (!wait_healthy(service_port)) {
    std::cerr << "the service did not answer /api/health\n";
    stop_children();
    return 1;
  }

  net::io_context io(1);
  Clock::duration const period = std::chrono::microseconds(1'000'000 / options.rate);
  int status = 0;
  net::co_spawn(
      io,
      [&]() -> net::awaitable<void> {
        auto command = co_await open_socket(service_port, "/ws");
        auto const command_port = beast::get_lowest_layer(*command).socket().local_endpoint().port();
        std::string capture_failure;
        auto capture = qelvo::load::PacketCapture::open({qelvo::console::CONSOLE_PORT, echo_port, command_port},
                                                       capture_failure);
        auto const captured = [&] { return capture ? capture->take() : std::vector<qelvo::load::Segment>{}; };
        Replies replies;
        replies.arrived.emplace(io);
        net::co_spawn(io, read_replies(*command, replies), net::detached);
        std::string const sync = options.patches ? R"({"type":"sync","patches":true})" : R"({"type":"sync"})";
        co_await command->async_write(net::buffer(sync), net::use_awaitable);
        co_await wait_until(replies, [&] { return replies.state; }, 10s);
        if (!replies.state) throw std::runtime_error("no state from the service");

        BeatSignal beat;
        Crowd crowd(io.get_executor(), beat);
        crowd.connect(service_port, options.clients, options.patches ? sync : std::string());
        net::steady_timer settle(io);
        settle.expires_after(1s);
        co_await settle.async_wait(net::use_awaitable);

        // Paced, with the other sockets receiving meters.
        captured();  // the set-up's messages
        long const meters_before = crowd.meters();
        auto const paced_start = Clock::now();
        auto const paced =
            co_await send_moves(*command, replies, 0, options.moves, period, options.on_beat ? &beat : nullptr);
        settle.expires_after(500ms);
        co_await settle.async_wait(net::use_awaitable);
        long const meters_after = crowd.meters();
        double const seconds = std::chrono::duration<double>(Clock::now() - paced_start).count();
        auto const paced_series = arrivals(sim, fader_word, 0, paced);
        auto const paced_hops = service_hops(captured(), command_port, fader_word, 0, options.moves);
        if (!options.dump.empty()) dump(options.dump, "paced", paced, paced_series, sim);
        crowd.close();
        settle.expires_after(500ms);
        co_await settle.async_wait(net::use_awaitable);

        // One socket, back to back.
        sim.clear_traffic();
        auto const back_to_back = co_await send_moves(*command, replies, options.moves, options.moves, {});
        settle.expires_after(200ms);
        co_await settle.async_wait(net::use_awaitable);
        auto const back_series = arrivals(sim, fader_word, options.moves, back_to_back);
        auto const back_hops = service_hops(captured(), command_port, fader_word, options.moves, options.moves);
        if (!options.dump.empty()) dump(options.dump, "back-to-back", back_to_back, back_series, sim);

        // The floor, both ways.
        auto echo_socket = co_await open_socket(echo_port, "/");
        captured();  // the echo socket's handshake
        auto const floor_paced = co_await echo_trips(*echo_socket, options.moves, period);
        auto const floor_paced_hops = echo_hops(captured(), echo_port);
        auto const floor_back = co_await echo_trips(*echo_socket, options.moves, {});
        auto const floor_back_hops = echo_hops(captured(), echo_port);

        std::string const pacing = options.on_beat ? "each as a meter broadcast starts"
                                                   : "at " + std::to_string(options.rate) + " per second";
        std::printf("moves per measurement %ld, paced ones %s; %ld other sockets (%s)\n", options.moves,
                    pacing.c_str(), options.clients, options.patches ? "state patches" : "whole state updates");
        std::printf("meters received by the other sockets while paced: %.1f per socket per second\n",
                    static_cast<double>(meters_after - meters_before) / static_cast<double>(options.clients) / seconds);
        std::printf("replies: %ld acks, %ld errors\n", replies.acks, replies.errors);
        report("fader move, paced, others receiving meters", paced_series);
        report("floor: echo round trip, paced", floor_paced);
        report("fader move, one socket, back to back", back_series);
        report("floor: echo round trip, back to back", floor_back);
        report_ratios("ratios", paced_series, floor_paced, back_series, floor_back);
        if (capture) {
          std::printf("kernel times, one hop: a segment into the process -> what it sends on, as each arrives"
                      " (%u segments dropped)\n", capture->dropped());
          report("fader move, paced: service hop", paced_hops);
          report("floor, paced: echo peer hop", floor_paced_hops);
          report("fader move, back to back: service hop", back_hops);
          report("floor, back to back: echo peer hop", floor_back_hops);
          report_ratios("ratios to the round trip", paced_hops, floor_paced, back_hops, floor_back);
          report_ratios("ratios to the echo hop", paced_hops, floor_paced_hops, back_hops, floor_back_hops);
        } else {
          std::printf("kernel times: not measured (%s; they need CAP_NET_RAW)\n", capture_failure.c_str());
        }
        if (paced_series.missing != 0 || back_series.missing != 0 || replies.errors != 0) status = 1;
        beast::get_lowest_layer(*command).close();
        beast::get_lowest_layer(*echo_socket).close();
        replies.arrived->cancel();
      },
      [&](std::exception_ptr failure) {
        if (failure) {
          try {
            std::rethrow_exception(failure);
          } catch (std::exception const& error) {
            std::cerr << "failed: " << error.what() << "\n";
          }
          status = 1;
        }
        io.stop();
      });
  io.run();
  stop_children();
  return status;
}
