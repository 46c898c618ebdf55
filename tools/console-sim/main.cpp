// qelvo-console-sim: a stand-in console on ws://<host>:<port>/ for running without hardware.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <spdlog/spdlog.h>
#include <string>
#include <thread>

#include "control_interface.hpp"
#include "service/shows/show_file.hpp"
#include "sim_console.hpp"

namespace {

namespace net = boost::asio;
using namespace qelvo::console::sim;

constexpr std::string_view USAGE =
    "Usage: qelvo-console-sim [options]\n"
    "A simulated console: answers the console protocol on ws://<host>:<port>/ with a live show.\n"
    "\n"
    "  --model <name>         vantrel16 (default), vantrel24, vantrel32, krovel20, krovel32,\n"
    "                         or a label such as \"Krovel 20\"\n"
    "  --host <address>       address to listen on (default 127.0.0.1); several simulators\n"
    "                         can run side by side on 127.0.0.2, 127.0.0.3, ...\n"
    "  --port <port>          port to listen on (default 8088)\n"
    "  --seed <number>        variations of the show and the meter animation (default 1)\n"
    "  --identity <name>      model name to report in the identity answer (default: the label)\n"
    "  --meter-period <ms>    how often the meters move (default 50)\n"
    "  --log-level <level>    trace, debug, info (default), warn, error or off\n"
    "  --show <file>          start from a saved show file (its model, words and names)\n"
    "  --stdin-control        read control commands from stdin, one per line\n"
    "  --help                 this text\n"
    "\n";

// The whole text must be digits within range; a minus sign is refused. `out` may already hold a
// value that is too large when this returns false, so callers use it only on true.
bool parse_number(std::string_view text, unsigned long maximum, unsigned long& out) {
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out <= maximum;
}

// Status 2 marks a command line or show file that cannot be used; main returns 1 for failures once
// the simulator is being set up.
int fail(std::string const& message) {
  std::fprintf(stderr, "qelvo-console-sim: %s\nTry --help.\n", message.c_str());
  return 2;
}

// A saved show file; its model is the one to simulate.
qelvo::service::ShowFile read_show(std::string const& path) {
  // Errors of reading or parsing are left to the caller; main reports them with the file's name in
  // front.
  return qelvo::service::parse_show(qelvo::service::read_json(path, nullptr));
}

// The console as the show left it: its words and names, set before anyone connects.
void load_show(SimConsole& sim, qelvo::service::ShowFile const& show) {
  qelvo::console::ParameterPairs pairs(show.parameters.begin(), show.parameters.end());
  sim.set_parameters(pairs);
  for (auto const& [index, name] : show.object_names) sim.rename_object(index, name);
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  options.record_traffic = false;  // nothing here reads it, and the program runs for hours
  bool stdin_control = false;
  std::string log_level = "info";
  std::optional<std::string> show_file;
  // Kept apart from options.model so that a model the user asked for can be told from the default
  // when a show is loaded.
  std::optional<std::string> model;
  for (int i = 1; i < argc; ++i) {
    std::string_view const arg = argv[i];
    // Taking a value advances i, so the loop does not see it again as an option. At the end of the
    // arguments there is none to take.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    unsigned long number = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << USAGE << CONTROL_HELP;
      return 0;
    } else if (arg == "--stdin-control") {
      // Options without a value must be matched before the next branch, which consumes the
      // following argument: placed after it, "--stdin-control --port 9000" would lose "--port".
      stdin_control = true;
    } else if (auto const v = (arg.starts_with("--") ? value() : std::nullopt); !v) {
      // Reached by an option at the end of the line with no value, and by an argument that does
      // not start with "--". An unknown "--" option that is followed by something gets past here
      // and fails in the last branch.
      return fail("missing value or unknown option: " + std::string(arg));
    } else if (arg == "--model") {
      model = *v;
    } else if (arg == "--show") {
      show_file = *v;
    } else if (arg == "--host") {
      options.host = *v;
    } else if (arg == "--port") {
      if (!parse_number(*v, 65535, number)) return fail("invalid port: " + std::string(*v));
      options.port = static_cast<std::uint16_t>(number);
    } else if (arg == "--seed") {
      if (!parse_number(*v, 0xFFFFFFFFUL, number)) return fail("invalid seed: " + std::string(*v));
      options.seed = static_cast<std::uint32_t>(number);
    } else if (arg == "--identity") {
      options.identity_name = std::string(*v);
    } else if (arg == "--meter-period") {
      // Zero parses but is refused, so the period is 1 to 60000 ms.
      if (!parse_number(*v, 60000, number) || number == 0) return fail("invalid meter period: " + std::string(*v));
      options.timing.meter_period = std::chrono::milliseconds(number);
    } else if (arg == "--log-level") {
      log_level = *v;
    } else {
      return fail("unknown option: " + std::string(arg));
    }
  }
  // Applied after the loop, so the order of --model and --show on the command line does not
  // matter.
  if (model) options.model = *model;
  std::optional<qelvo::service::ShowFile> show;
  if (show_file) {
    try {
      show = read_show(*show_file);
    } catch (std::exception const& e) {
      return fail(*show_file + ": " + e.what());
    }
    // Keys are compared, not the texts, so a label such as "Krovel 20" can agree with a show that
    // stores the key.
    if (model && qelvo::console::model_for_name(*model).key != show->model->key) {
      return fail("--model " + *model + " differs from the show's model " + std::string(show->model->key));
    }
    options.model = std::string(show->model->key);
  }
  auto const level = spdlog::level::from_str(log_level);
  // from_str gives `off` for a name it does not know, so `off` from any other text means a
  // mistyped level: "loud" is refused here instead of silencing the log.
  if (level == spdlog::level::off && log_level != "off") return fail("invalid log level: " + log_level);
  spdlog::set_level(level);

  try {
    net::io_context io(1);
    // Declared after io, and so destroyed before it.
    SimConsole sim(options);
    if (show) load_show(sim, *show);
    sim.start(io);
    spdlog::info("simulated {} listening on {}", std::string(sim.model().label), sim.uri());
    net::signal_set signals(io, SIGINT, SIGTERM);
    // The pending wait also keeps io.run() from returning for lack of work. It is armed once, so
    // after a signal the loop can end when nothing else is pending.
    signals.async_wait([&](auto, int) {
      spdlog::info("stopping");
      sim.stop();
    });
    if (stdin_control) {
      // Blocking reads stay off the loop; the API is safe from this thread.
      std::thread([&sim] {
        // Blank lines are skipped, since the command would answer them with "error: empty
        // command". End of input ends this thread only; the simulator keeps running. std::endl
        // flushes, so a program reading through a pipe gets each reply at once.
        for (std::string line; std::getline(std::cin, line);)
          if (line.find_first_not_of(" \t\r") != std::string::npos) std::cout << run_control_command(sim, line) << std::endl;
      }).detach();
    }
    // Blocks until the loop runs out of work. An exception thrown by a handler comes out of this
    // call and ends in the catch below.
    io.run();
  } catch (std::exception const& e) {
    spdlog::error("{}", e.what());
    return 1;
  }
  return 0;
}
