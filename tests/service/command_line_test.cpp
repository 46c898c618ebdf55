#include "service/app/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qelvo::service {
namespace {

constexpr ProgramDescription PROGRAM{.name = "qelvo-test", .summary = "Faz um teste.", .more_environment = "  X  y\n"};

struct Answer {
  std::optional<int> status;
  std::string out, err;
};

Answer answer(std::vector<char const*> arguments) {
  std::ostringstream out, err;
  auto const status = answer_command_line(arguments, PROGRAM, "1.2.3-dev", out, err);
  return {status, out.str(), err.str()};
}

TEST(answer_command_line, answers_or_refuses_as_linux_programs_do) {
  struct Case {
    char const* name;
    std::vector<char const*> arguments;
    std::optional<int> status;
    std::string out_starts, err;
  };
  Case const cases[] = {
      {"none: the program runs", {}, std::nullopt, "", ""},
      {"version", {"--version"}, 0, "qelvo-test 1.2.3-dev\n", ""},
      {"help", {"--help"}, 0, "Uso: qelvo-test [--help | --version]\n\nFaz um teste.\n\nOpções:\n", ""},
      {"short help", {"-h"}, 0, "Uso: qelvo-test", ""},
      {"the first option wins", {"--version", "--help"}, 0, "qelvo-test 1.2.3-dev\n", ""},
      {"unknown option", {"--port=1"}, 2, "",
       "qelvo-test: opção desconhecida: --port=1\nTente \"qelvo-test --help\" para mais informações.\n"},
      {"an unknown option before help", {"-x", "--help"}, 2, "",
       "qelvo-test: opção desconhecida: -x\nTente \"qelvo-test --help\" para mais informações.\n"},
      {"an argument", {"192.168.1.5"}, 2, "",
       "qelvo-test: argumento inesperado: 192.168.1.5\nTente \"qelvo-test --help\" para mais informações.\n"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const got = answer(c.arguments);
    EXPECT_EQ(got.status, c.status);
    EXPECT_TRUE(got.out.starts_with(c.out_starts)) << got.out;
    EXPECT_EQ(got.out.empty(), c.out_starts.empty());
    EXPECT_EQ(got.err, c.err);
  }
}

TEST(answer_command_line, help_lists_the_environment_and_the_programs_own_settings) {
  auto const help = answer({"--help"}).out;
  for (auto const* setting : {"QELVO_MIXER_HOST", "QELVO_MIXER_PORT", "QELVO_MIXER_DATA_DIR", "KESTO_PIN"}) {
    EXPECT_NE(help.find(setting), std::string::npos) << setting;
  }
  EXPECT_TRUE(help.ends_with("  X  y\n")) << help;
}

}  // namespace
}  // namespace qelvo::service
