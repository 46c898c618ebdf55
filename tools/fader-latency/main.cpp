// qelvo-fader-latency: how long a fader move takes from the front-end's socket to the console.
// A `control` fader message is written on one admitted socket of the service (in a child process
// of its own) and timed until its write frame arrives at the simulated console (in this process),
// while other admitted sockets receive the 20 Hz meters. The floor is the bare loopback WebSocket
// round trip to an echoing peer in another process, paced the same way: front-end -> service ->
// console is two hops, like a message to the echo peer and back.
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "service/app/service.hpp"
#include "sim_console.hpp"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Socket = websocket::stream<beast::tcp_stream>;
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
    "                     so that every move lands in a meter broadcast (one move per beat)\n";

struct Options {
  long moves = 2000;
  long rate = 50;
  long clients = 200;
  std::string model = "vantrel16";
  std::string console_host = "127.77.0.3";
  long writes_per_turn = 0;  // 0: the service's default
  bool patches = false;
  bool on_beat = false;
};

bool parse_long(std::string_view text, long& out) {
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out > 0;
}

// A child process running `body` on its own event loop until SIGTERM.
template <class Body>
pid_t run_child(Body body) {
  pid_t const pid = ::fork();
  if (pid != 0) return pid;
  net::io_context io(1);
  body(io);
  net::signal_set signals(io, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) { io.stop(); });
  io.run();
  std::_Exit(0);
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

net::awaitable<std::unique_ptr<Socket>> connect(std::uint16_t port, std::string target) {
  auto ws = std::make_unique<Socket>(co_await net::this_coro::executor);
  auto& stream = beast::get_lowest_layer(*ws);
  co_await stream.async_connect({net::ip::make_address("127.0.0.1"), port}, net::use_awaitable);
  stream.socket().set_option(tcp::no_delay(true));
  co_await ws->async_handshake("127.0.0.1:" + std::to_string(port), target, net::use_awaitable);
  co_return ws;
}

// Wakes the move waiting for a meter broadcast when the first socket receives one.
struct BeatSignal {
  net::steady_timer* waiting = nullptr;
  Clock::time_point last{};

  void meters_arrived() {
    // The other sockets' meters of the same beat follow within a few milliseconds.
    if (!waiting || Clock::now() - last < std::chrono::milliseconds(20)) return;
    last = Clock::now();
    waiting->cancel();
  }
};

// A front-end that only takes what the service sends.
net::awaitable<void> drain(Socket& ws, long& meters, BeatSignal& beat) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
    if (error) co_return;
    std::string_view const text(static_cast<char const*>(buffer.data().data()), buffer.size());
    if (text.starts_with(R"({"type":"meters")")) {
      ++meters;
      beat.meters_arrived();
    }
    buffer.consume(size);
  }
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

void report(char const* name, Series const& series) {
  std::printf("%-44s p50 %7.1f us   p99 %7.1f us   (%zu samples, %ld missing)\n", name, p(series.micros, 0.5),
              p(series.micros, 0.99), series.micros.size(), series.missing);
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
  auto const ready_by = Clock::now() + 12s;
  while (!healthy(service_port)) {
    if (Clock::now() > ready_by) {
      std::cerr << "the service did not answer /api/health\n";
      stop_children();
      return 1;
    }
    std::this_thread::sleep_for(100ms);
  }

  net::io_context io(1);
  Clock::duration const period = std::chrono::microseconds(1'000'000 / options.rate);
  int status = 0;
  net::co_spawn(
      io,
      [&]() -> net::awaitable<void> {
        auto command = co_await connect(service_port, "/ws");
        Replies replies;
        replies.arrived.emplace(io);
        net::co_spawn(io, read_replies(*command, replies), net::detached);
        std::string const sync = options.patches ? R"({"type":"sync","patches":true})" : R"({"type":"sync"})";
        co_await command->async_write(net::buffer(sync), net::use_awaitable);
        co_await wait_until(replies, [&] { return replies.state; }, 10s);
        if (!replies.state) throw std::runtime_error("no state from the service");

        BeatSignal beat;
        std::vector<std::unique_ptr<Socket>> others;
        long meter_count = 0;
        for (long i = 0; i < options.clients; ++i) {
          others.push_back(co_await connect(service_port, "/ws"));
          if (options.patches) co_await others.back()->async_write(net::buffer(sync), net::use_awaitable);
          net::co_spawn(io, drain(*others.back(), meter_count, beat), net::detached);
        }
        net::steady_timer settle(io);
        settle.expires_after(1s);
        co_await settle.async_wait(net::use_awaitable);

        // Paced, with the other sockets receiving meters.
        long const meters_before = meter_count;
        auto const paced_start = Clock::now();
        auto const paced =
            co_await send_moves(*command, replies, 0, options.moves, period, options.on_beat ? &beat : nullptr);
        settle.expires_after(500ms);
        co_await settle.async_wait(net::use_awaitable);
        long const meters_after = meter_count;
        double const seconds = std::chrono::duration<double>(Clock::now() - paced_start).count();
        auto const paced_series = arrivals(sim, fader_word, 0, paced);
        for (auto& other : others) beast::get_lowest_layer(*other).close();
        others.clear();
        settle.expires_after(500ms);
        co_await settle.async_wait(net::use_awaitable);

        // One socket, back to back.
        sim.clear_traffic();
        auto const back_to_back = co_await send_moves(*command, replies, options.moves, options.moves, {});
        settle.expires_after(200ms);
        co_await settle.async_wait(net::use_awaitable);
        auto const back_series = arrivals(sim, fader_word, options.moves, back_to_back);

        // The floor, both ways.
        auto echo_socket = co_await connect(echo_port, "/");
        auto const floor_paced = co_await echo_trips(*echo_socket, options.moves, period);
        auto const floor_back = co_await echo_trips(*echo_socket, options.moves, {});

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
        std::printf("ratios: paced p50 %.2f x, paced p99 %.2f x, back to back p50 %.2f x, p99 %.2f x\n",
                    p(paced_series.micros, 0.5) / p(floor_paced.micros, 0.5),
                    p(paced_series.micros, 0.99) / p(floor_paced.micros, 0.99),
                    p(back_series.micros, 0.5) / p(floor_back.micros, 0.5),
                    p(back_series.micros, 0.99) / p(floor_back.micros, 0.99));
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
