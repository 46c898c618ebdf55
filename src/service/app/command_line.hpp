#pragma once
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace qelvo::service {

// What a program says about itself on `--help`.
struct ProgramDescription {
  std::string_view name;     // the command, as in "Uso: <name> [opções]"
  std::string_view summary;  // what it does, one paragraph
  std::string_view more_environment;  // its own variables beyond the service's, laid out like them
};

// Answers `--help` and `--version` as Linux programs do (text on `out`, status 0) and refuses
// anything else with a hint on `err` (status 2). Absent: no arguments, the program runs.
std::optional<int> answer_command_line(std::span<char const* const> arguments, ProgramDescription const& program,
                                       std::string_view version, std::ostream& out, std::ostream& err);

}  // namespace qelvo::service
