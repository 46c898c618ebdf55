// qelvo-show-mix: what an engineer's fader feels like during a show. The service runs in a child
// process of its own; the simulated console (answering after a LAN-like delay) and the front-ends
// run in this program: the engineer drags a fader (a live move every few milliseconds), a second
// front-end taps a mute now and then (each tap sends `refresh_hint` to everyone), and phones answer
// each hint with a `sync` as the shipped front-end does (or ignore hints). Reported: each move from
// its send to its write frame at the console, each move's `ack`, and the longest gap between two
// `meters` messages on the engineer's socket.
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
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
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace qelvo::load;

constexpr std::string_view USAGE =
    "Usage: qelvo-show-mix [options]\n"
    "  --seconds <n>        length of the measurement (default 20)\n"
    "  --model <name>       simulated console model (default vantrel32)\n"
    "  --delay <ms>         the console answers each request after this long (default 1)\n"
    "  --phones <n>         phones on the service (default 10)\n"
    "  --phones-ignore-hints  phones take `refresh_hint` without a `sync`\n"
    "  --patches            phones sync asking for state patches\n"
    "  --taps <n>           mute taps per second on the second front-end (default 1)\n"
    "  --move-period <ms>   the engineer's live moves, one every this long (default 20)\n"
    "  --media-without-status  select a media source that sends no status (USB audio; not on 32 channels)\n"
    "  --console-host <a>   loopback address for the simulated console (default 127.77.0.4)\n";

struct Options {
  long seconds = 20;
  std::string model = "vantrel32";
  long delay_ms = 1;
  long phones = 10;
  bool phones_sync_on_hints = true;
  bool patches = false;
  long taps = 1;
  long move_period_ms = 20;
  bool media_without_status = false;
  std::string console_host = "127.77.0.4";
};

bool parse_long(std::string_view text, long& out, long minimum = 1) {
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out >= minimum;
}

bool starts(std::string_view text, std::string_view type) {
  return text.starts_with(R"({"type":")") && text.substr(9).starts_with(type) && text.size() > 9 + type.size() &&
         text[9 + type.size()] == '"';
}

double millis(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// The phones: on a thread of their own that runs only when a CPU is free (they are other devices).
class Phones {
 public:
  ~Phones() { close(); }

  void connect(std::uint16_t port, long count, bool sync_on_hints, std::string sync) {
    _sync_on_hints = sync_on_hints;
    _sync = std::move(sync);
    std::promise<void> connected;
    auto done = connected.get_future();
    net::co_spawn(
        _io,
        [&]() -> net::awaitable<void> {
          for (long i = 0; i < count; ++i) {
            _sockets.push_back(co_await open_socket(port, "/ws"));
            co_await _sockets.back()->async_write(net::buffer(_sync), net::use_awaitable);
            net::co_spawn(_io, read(*_sockets.back()), net::detached);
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

  void close() {
    if (!_thread.joinable()) return;
    net::post(_io, [this] {
      for (auto& socket : _sockets) beast::get_lowest_layer(*socket).close();
    });
    _thread.join();
    _sockets.clear();
  }

  long syncs() const { return _syncs.load(); }
  long states() const { return _states.load(); }

 private:
  net::awaitable<void> read(WebSocket& ws) {
    beast::flat_buffer buffer;
    // One sync in flight per phone, as the page does: a hint during a sync is answered after it.
    bool waiting = true;
    bool hinted = false;
    for (;;) {
      auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
      if (error) co_return;
      std::string_view const text(static_cast<char const*>(buffer.data().data()), buffer.size());
      bool send_sync = false;
      if (starts(text, "state") || starts(text, "sync_retry")) {
        ++_states;
        waiting = false;
        send_sync = std::exchange(hinted, false);
      } else if (_sync_on_hints && starts(text, "refresh_hint")) {
        if (waiting) hinted = true;
        else send_sync = true;
      }
      buffer.consume(size);
      if (send_sync) {
        waiting = true;
        ++_syncs;
        co_await ws.async_write(net::buffer(_sync), net::use_awaitable);
      }
    }
  }

  net::io_context _io{1};
  std::thread _thread;
  std::vector<std::unique_ptr<WebSocket>> _sockets;
  bool _sync_on_hints = true;
  std::string _sync;
  std::atomic<long> _syncs{0};
  std::atomic<long> _states{0};
};

// What the engineer's socket receives: acks in order, and the meters' arrival times.
struct EngineerReplies {
  std::vector<Clock::time_point> acks;
  long errors = 0;
  bool state = false;
  std::vector<Clock::time_point> meters;
  std::optional<net::steady_timer> arrived;
};

net::awaitable<void> read_engineer(WebSocket& ws, EngineerReplies& replies) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
    if (error) co_return;
    auto const now = Clock::now();
    std::string_view const text(static_cast<char const*>(buffer.data().data()), buffer.size());
    if (starts(text, "meters")) replies.meters.push_back(now);
    else if (starts(text, "ack")) replies.acks.push_back(now);
    else if (starts(text, "error")) ++replies.errors;
    else if (starts(text, "state")) replies.state = true;
    buffer.consume(size);
    replies.arrived->cancel();
  }
}

// Drains a socket whose messages nobody looks at (the tapper's).
net::awaitable<void> drain(WebSocket& ws) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [error, size] = co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));
    if (error) co_return;
    buffer.consume(size);
  }
}

// The raw value of move `i`: consecutive moves always differ, all above "off".
std::int64_t raw_of(long i) { return 300 + i % 900; }

std::string move_message(long i) {
  char text[160];
  std::snprintf(text, sizeof text,
                R"({"type":"control","entity":"input","index":1,"action":"fader","value":%.1f,"live":true})",
                static_cast<double>(raw_of(i)) / 10.0 - 120.0);
  return text;
}

std::string tap_message(long i) {
  return std::string(R"({"type":"control","entity":"input","index":5,"action":"mute","value":)") +
         (i % 2 == 0 ? "true" : "false") + "}";
}

struct Series {
  std::vector<double> millis;
  long missing = 0;
};

// Arrival of each move's write frame at the console, in order, matched by its raw value.
Series console_arrivals(qelvo::console::sim::SimConsole const& sim, int fader_word,
                        std::vector<Clock::time_point> const& sent) {
  Series series;
  std::size_t next = 0;
  for (auto const& entry : sim.traffic()) {
    if (next == sent.size()) break;
    if (entry.bytes.size() < 3 || entry.bytes[2] != qelvo::console::command::WRITE) continue;
    for (auto const& [word, value] : qelvo::console::parse_write_values(std::span<const std::uint8_t>(entry.bytes))) {
      if (word != fader_word || next == sent.size() || value != raw_of(static_cast<long>(next))) continue;
      series.millis.push_back(millis(entry.at - sent[next]));
      ++next;
    }
  }
  series.missing = static_cast<long>(sent.size() - next);
  return series;
}

void report(char const* name, Series series) {
  double const max = series.millis.empty() ? 0 : *std::max_element(series.millis.begin(), series.millis.end());
  std::printf("%-36s p50 %7.2f ms   p99 %7.2f ms   max %7.2f ms   (%zu samples, %ld missing)\n", name,
              percentile(series.millis, 0.5), percentile(series.millis, 0.99), max, series.millis.size(),
              series.missing);
}

net::awaitable<void> wait_for(net::steady_timer& timer, Clock::duration span) {
  timer.expires_after(span);
  co_await timer.async_wait(net::use_awaitable);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    std::string_view const arg = argv[at];
    auto value = [&]() -> std::string_view { return at + 1 < argc ? argv[++at] : ""; };
    bool ok = true;
    if (arg == "--seconds") ok = parse_long(value(), options.seconds);
    else if (arg == "--model") options.model = value();
    else if (arg == "--delay") ok = parse_long(value(), options.delay_ms, 0);
    else if (arg == "--phones") ok = parse_long(value(), options.phones, 0);
    else if (arg == "--phones-ignore-hints") options.phones_sync_on_hints = false;
    else if (arg == "--patches") options.patches = true;
    else if (arg == "--taps") ok = parse_long(value(), options.taps, 0);
    else if (arg == "--move-period") ok = parse_long(value(), options.move_period_ms);
    else if (arg == "--media-without-status") options.media_without_status = true;
    else if (arg == "--console-host") options.console_host = value();
    else ok = false;
    if (!ok) {
      std::cerr << USAGE;
      return 2;
    }
  }

  qelvo::console::sim::SimOptions sim_options;
  sim_options.model = options.model;
  sim_options.host = options.console_host;
  qelvo::console::sim::SimConsole sim(sim_options);
  if (options.media_without_status && sim.model().is_32()) {
    std::cerr << "the 32-channel models have no media unit\n";
    return 2;
  }
  sim.start_in_thread();
  sim.set_answer_delay(std::chrono::milliseconds(options.delay_ms));
  int const fader_word = sim.model().input_processing_base(sim.model().channel_numbers().front()) +
                         sim.model().input_processing_offset(qelvo::console::InputOffset::FADER);

  auto const data = fs::temp_directory_path() / ("qelvo-show-mix-" + std::to_string(::getpid()));
  fs::create_directories(data);
  auto const service_port = free_port();
  ::setenv("QELVO_MIXER_HOST", options.console_host.c_str(), 1);
  ::setenv("QELVO_MIXER_DATA_DIR", data.c_str(), 1);
  ::setenv("QELVO_MIXER_LOG_DIR", data.c_str(), 1);
  ::unsetenv("KESTO_PIN");
  std::unique_ptr<qelvo::service::Service> service;
  pid_t const server = run_child([&](net::io_context& io) {
    qelvo::service::ServiceOptions service_options;
    service_options.listen_address = "127.0.0.1";
    service_options.port = service_port;
    service = std::make_unique<qelvo::service::Service>(io.get_executor(), service_options);
    service->start();
  });
  auto const stop_all = [&] {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    sim.stop();
    fs::remove_all(data);
  };
  if (!wait_healthy(service_port)) {
    std::cerr << "the service did not answer /api/health\n";
    stop_all();
    return 1;
  }

  net::io_context io(1);
  int status = 0;
  net::co_spawn(
      io,
      [&]() -> net::awaitable<void> {
        net::steady_timer timer(io);
        auto engineer = co_await open_socket(service_port, "/ws");
        EngineerReplies replies;
        replies.arrived.emplace(io);
        net::co_spawn(io, read_engineer(*engineer, replies), net::detached);
        std::string const sync = options.patches ? R"({"type":"sync","patches":true})" : R"({"type":"sync"})";
        co_await engineer->async_write(net::buffer(sync), net::use_awaitable);
        for (auto const end = Clock::now() + 15s; !replies.state && Clock::now() < end;) co_await wait_for(timer, 10ms);
        if (!replies.state) throw std::runtime_error("no state from the service");
        if (options.media_without_status) {
          std::string const source = R"({"type":"media","action":"source","value":"usb_audio"})";
          auto const acks = replies.acks.size();
          co_await engineer->async_write(net::buffer(source), net::use_awaitable);
          for (auto const end = Clock::now() + 5s; replies.acks.size() == acks && Clock::now() < end;) {
            co_await wait_for(timer, 10ms);
          }
          replies.acks.clear();
        }

        auto tapper = co_await open_socket(service_port, "/ws");
        net::co_spawn(io, drain(*tapper), net::detached);
        Phones phones;
        phones.connect(service_port, options.phones, options.phones_sync_on_hints, sync);
        co_await wait_for(timer, 2s);  // the phones' first syncs, a few media polls

        // The show: the engineer's moves and the taps, on one clock.
        sim.clear_traffic();
        replies.meters.clear();
        auto const start = Clock::now();
        auto const end = start + std::chrono::seconds(options.seconds);
        auto const move_period = std::chrono::milliseconds(options.move_period_ms);
        Clock::duration const tap_period =
            options.taps > 0 ? std::chrono::microseconds(1'000'000 / options.taps) : Clock::duration::max();
        long const syncs_before = phones.syncs();
        std::vector<Clock::time_point> sent;
        auto next_move = start;
        auto next_tap = options.taps > 0 ? start + tap_period / 2 : Clock::time_point::max();
        long taps = 0;
        while (next_move < end) {
          if (next_tap <= next_move) {
            timer.expires_at(next_tap);
            co_await timer.async_wait(net::use_awaitable);
            auto const text = tap_message(taps++);
            co_await tapper->async_write(net::buffer(text), net::use_awaitable);
            next_tap += tap_period;
            continue;
          }
          timer.expires_at(next_move);
          co_await timer.async_wait(net::use_awaitable);
          auto const text = move_message(static_cast<long>(sent.size()));
          sent.push_back(Clock::now());
          co_await engineer->async_write(net::buffer(text), net::use_awaitable);
          next_move += move_period;
        }
        for (auto const limit = Clock::now() + 5s; replies.acks.size() < sent.size() && Clock::now() < limit;) {
          co_await wait_for(timer, 10ms);
        }
        auto const meters = replies.meters;
        long const syncs = phones.syncs() - syncs_before;
        phones.close();

        Series acks;
        for (std::size_t i = 0; i < sent.size() && i < replies.acks.size(); ++i) {
          acks.millis.push_back(millis(replies.acks[i] - sent[i]));
        }
        acks.missing = static_cast<long>(sent.size()) - static_cast<long>(acks.millis.size());
        double longest_gap = 0;
        for (std::size_t i = 1; i < meters.size(); ++i) longest_gap = std::max(longest_gap, millis(meters[i] - meters[i - 1]));
        double const seconds = std::chrono::duration<double>(end - start).count();

        auto const label = sim.model().label;
        std::printf("%.*s, console answers after %ld ms; %ld phones %s%s; %ld taps a second; a live move every %ld ms;"
                    " %ld s%s\n",
                    static_cast<int>(label.size()), label.data(), options.delay_ms, options.phones,
                    options.phones_sync_on_hints ? "syncing on hints" : "ignoring hints",
                    options.patches ? " (patches)" : "", options.taps, options.move_period_ms, options.seconds,
                    options.media_without_status ? "; media source without status" : "");
        report("fader move (send -> console frame)", console_arrivals(sim, fader_word, sent));
        report("fader ack (send -> ack)", acks);
        std::printf("meters on the engineer's socket: %.1f a second, longest gap %.1f ms\n",
                    static_cast<double>(meters.size()) / seconds, longest_gap);
        std::printf("phones' syncs during the show: %ld (%.1f per tap); errors: %ld\n", syncs,
                    taps > 0 ? static_cast<double>(syncs) / static_cast<double>(taps) : 0.0, replies.errors);
        if (replies.errors != 0 || acks.missing != 0) status = 1;
        beast::get_lowest_layer(*engineer).close();
        beast::get_lowest_layer(*tapper).close();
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
  stop_all();
  return status;
}
