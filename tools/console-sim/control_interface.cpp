/*
 * Turns one line of text into one call on the simulator and one reply. run_control_command hands
 * the line to run, which splits it into words, checks the arguments and calls the matching
 * SimConsole method. The words are views into the caller's line, so that text must stay alive for
 * the whole call. No state is kept here between commands. Bad input is reported by throwing, and
 * the outer function turns a std::exception into an "error: " reply.
 */
#include "control_interface.hpp"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "sim_console.hpp"

namespace qelvo::console::sim {
namespace {

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    auto const start = line.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    auto const end = line.find_first_of(" \t\r\n");
    out.push_back(line.substr(0, end));
    // The test for npos is needed because substr(npos) would throw; the last word of a line
    // without trailing blanks ends here.
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
  }
  return out;
}

long number(std::string_view text, long minimum, long maximum) {
  long value = 0;
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be consumed: "12a" stops at the "a" and is refused, as are an empty word,
  // a leading "+" and a value too large for long.
  if (error != std::errc{} || end != text.data() + text.size() || value < minimum || value > maximum)
    throw std::invalid_argument("expected a number from " + std::to_string(minimum) + " to " + std::to_string(maximum) +
                                ", got \"" + std::string(text) + "\"");
  return value;
}

bool on_off(std::string_view text) {
  if (text == "on") return true;
  if (text == "off") return false;
  throw std::invalid_argument("expected on or off, got \"" + std::string(text) + "\"");
}

std::string run(SimConsole& sim, std::string_view line) {
  auto const w = words(line);
  if (w.empty()) throw std::invalid_argument("empty command");
  auto const& name = w[0];
  auto need = [&](std::size_t count) {
    // w also holds the command's name, hence the one extra.
    if (w.size() != count + 1) throw std::invalid_argument(std::string(name) + " takes " + std::to_string(count) + " argument(s)");
  };
  if (name == "help") return std::string(CONTROL_HELP);
  if (name == "get") {
    need(1);
    return std::to_string(sim.parameter(static_cast<ParameterNumber>(number(w[1], 0, 65535))));
  }
  if (name == "push") {
    // With the name counted, complete pairs give an odd number of words: "push 1 2" has 3, while
    // "push 1 2 3" has 4 and is refused.
    if (w.size() < 3 || w.size() % 2 == 0) throw std::invalid_argument("push takes parameter and value pairs");
    ParameterPairs pairs;
    for (std::size_t i = 1; i + 1 < w.size(); i += 2)
      pairs.emplace_back(static_cast<ParameterNumber>(number(w[i], 0, 65535)),
                         static_cast<ParameterValue>(number(w[i + 1], 0, 65535)));
    // Reached only when every pair has parsed, so a bad value late in the line changes nothing.
    sim.set_parameters(pairs);
  } else if (name == "scene") {
    need(1);
    sim.recall_scene(static_cast<int>(number(w[1], 1, 12)));
  } else if (name == "name") {
    if (w.size() < 2) throw std::invalid_argument("name takes an index and a text");
    auto const index = static_cast<int>(number(w[1], 0, 63));
    // The text is cut from the line itself, not joined from words, so its inner spaces survive. In
    // "name 5 Lead  Vox" the index ends at offset 6, and the name becomes "Lead  Vox" with both
    // spaces.
    auto const rest = line.substr(static_cast<std::size_t>(w[1].data() + w[1].size() - line.data()));
    auto const start = rest.find_first_not_of(' ');
    sim.rename_object(index, start == std::string_view::npos ? "" : std::string(rest.substr(start)));
  } else if (name == "identity") {
    sim.set_identity_name(w.size() > 1 ? std::optional<std::string>(std::string(w[1])) : std::nullopt);
  } else if (name == "silent") {
    need(1);
    sim.set_silent(on_off(w[1]));
  } else if (name == "delay") {
    need(1);
    sim.set_answer_delay(std::chrono::milliseconds(number(w[1], 0, 60000)));
  } else if (name == "drop-reads") {
    need(1);
    sim.drop_read_answers(static_cast<int>(number(w[1], 0, 1000000)));
  } else if (name == "ignore-write") {
    need(1);
    sim.ignore_next_write(static_cast<ParameterNumber>(number(w[1], 0, 65535)));
  } else if (name == "malformed") {
    sim.send_malformed_frame();
  } else if (name == "close") {
    sim.close_connections();
  } else if (name == "refuse") {
    need(1);
    sim.refuse_connections(on_off(w[1]));
  } else if (name == "restart") {
    sim.restart();
  } else {
    throw std::invalid_argument("unknown command \"" + std::string(name) + "\"");
  }
  return "ok";
}

}  // namespace

std::string run_control_command(SimConsole& sim, std::string_view line) {
  try {
    return run(sim, line);
  } catch (std::exception const& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace qelvo::console::sim
