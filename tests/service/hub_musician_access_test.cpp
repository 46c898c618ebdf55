/*
 * Checks the filter that decides whether a musician's message may pass. Each row pairs one JSON
 * message with a verdict, and all rows are judged against the same profile, so a verdict depends
 * on the message alone. A message passes when its type is a send or a pre flag, its source is one
 * of the profile's and its target is the profile's own aux bus.
 */
#include "service/hub/musician_access.hpp"

#include <gtest/gtest.h>

namespace qelvo::service {
namespace {

TEST(permitted_send, only_sends_from_the_profiles_sources_into_its_aux_bus) {
  // Sources are written as kind:index. A message without an index counts as index 1, which is how
  // a bare "digital" matches digital:1 here.
  Json const profile = Json::parse(R"({"id": "ana", "auxiliary": 3, "sources": ["input:5", "digital:1"]})");
  struct Case {
    char const* name;
    char const* message;
    bool permitted;
  };
  // AUX30 begins with the text AUX3, so the bus number must be compared whole, not as a prefix.
  // For send_pre a non-zero auxiliary decides alone: 3 passes even beside AUX4, while 0 falls
  // through to the bus.
  Case const cases[] = {
      {"lower case bus", R"({"type": "send", "entity": "input", "index": 5, "bus": "aux3", "value": -10})", true},
      {"blanks after AUX", R"({"type": "send", "entity": "input", "index": 5, "bus": "AUX 3 "})", true},
      {"index defaults to 1", R"({"type": "send", "entity": "digital", "bus": "AUX3"})", true},
      {"whole float index", R"({"type": "send", "entity": "input", "index": 5.0, "bus": "AUX3"})", true},
      {"another aux bus", R"({"type": "send", "entity": "input", "index": 5, "bus": "AUX4"})", false},
      {"another source", R"({"type": "send", "entity": "input", "index": 6, "bus": "AUX3"})", false},
      {"aux 30 is not aux 3", R"({"type": "send", "entity": "input", "index": 5, "bus": "AUX30"})", false},
      {"fx bus", R"({"type": "send", "entity": "input", "index": 5, "bus": "FX1"})", false},
      {"main bus", R"({"type": "send", "entity": "input", "index": 5, "bus": "L"})", false},
      {"text index", R"({"type": "send", "entity": "input", "index": "5", "bus": "AUX3"})", false},
      {"fader move", R"({"type": "control", "entity": "input", "index": 5, "action": "fader", "value": 0})", false},
      {"pre flag by auxiliary", R"({"type": "send_pre", "entity": "input", "index": 5, "auxiliary": 3})", true},
      {"auxiliary wins over bus", R"({"type": "send_pre", "entity": "input", "index": 5, "auxiliary": 3, "bus": "AUX4"})",
       true},
      {"falsy auxiliary, bus decides", R"({"type": "send_pre", "entity": "input", "index": 5, "auxiliary": 0, "bus": "aux3"})",
       true},
      {"pre flag of another aux", R"({"type": "send_pre", "entity": "input", "index": 5, "auxiliary": 4})", false},
      {"pre flag of an fx bus", R"({"type": "send_pre", "entity": "input", "index": 5, "bus": "FX1"})", false},
      {"pre flag of the main bus", R"({"type": "send_pre", "entity": "input", "index": 5, "bus": "R"})", false},
      {"no type", R"({"entity": "input", "index": 5, "bus": "AUX3"})", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(permitted_send(profile, Json::parse(c.message)), c.permitted);
  }
}

}  // namespace
}  // namespace qelvo::service
