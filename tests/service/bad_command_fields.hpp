#pragma once
// Generated bad input for commands: valid messages, each with one field set to bad values in
// turn. Every variant must be refused with an error reply, send the console nothing but reads,
// and leave the socket and the console link open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strip_commands_support.hpp"

namespace qelvo::service::testing {

// Bad values by what a field holds.
inline Json const BAD_NUMBERS = Json::parse(R"(["texto", {"a": 1}, null, [1], true, "NaN", 1e300])");
inline Json const BAD_SWITCHES = Json::parse(R"(["texto", {"a": 1}, null, [1], "NaN"])");
inline Json const BAD_INDICES = Json::parse(R"(["texto", {"a": 1}, [1], 2.5, -1, 0, 99999, 1e300, "NaN", true])");
inline Json const BAD_TEXTS = Json::parse(R"([{"a": 1}, null, 42, [1]])");
// For integers a command cannot do without.
inline Json const BAD_REQUIRED_INDICES = [] {
  Json values = BAD_INDICES;
  values.push_back(nullptr);
  return values;
}();

struct Field {
  Json::json_pointer at;
  Json const* bad;
};

// A good command and the fields whose bad values it is sent with.
struct Base {
  char const* message;
  std::vector<Field> fields;
};

// One bad value for one field of a valid command.
struct Variant {
  Json message;
  std::string change;
};

inline std::vector<Variant> bad_variants(std::vector<Base> const& bases) {
  std::vector<Variant> variants;
  for (auto const& base : bases) {
    auto const valid = Json::parse(base.message);
    for (auto const& field : base.fields) {
      for (auto const& bad : *field.bad) {
        Variant variant{valid, field.at.to_string() + " = " + bad.dump()};
        variant.message[field.at] = bad;
        variants.push_back(std::move(variant));
      }
    }
  }
  return variants;
}

class BadFieldHarness : public StripCommandHarness {
 protected:
  void refuse_every_bad_field_and_keep_serving(std::vector<Base> const& bases) {
    for (auto const& base : bases) {
      // Each base is a good command, so each refusal below is its one bad field's doing.
      EXPECT_EQ(command(parse(base.message)).value("type", ""), "ack") << base.message;
    }
    auto const connections = sim->accepted_connections();
    for (auto const& variant : bad_variants(bases)) {
      SCOPED_TRACE(variant.message.dump() + " (" + variant.change + ")");
      settle();
      sim->clear_traffic();
      auto const reply = command(variant.message);
      EXPECT_EQ(reply.value("type", ""), "error") << reply.dump();
      EXPECT_FALSE(reply.value("message", "").empty());
      EXPECT_TRUE(reply.contains("request_id"));
      EXPECT_EQ(console_messages(), Messages{});
    }
    EXPECT_EQ(sim->accepted_connections(), connections) << "the console link was closed";
    EXPECT_EQ(command(parse(bases.front().message)).value("type", ""), "ack");
    auto const other = open();
    auto last = parse(bases.back().message);
    last["request_id"] = "o";
    send(*other, last);
    auto const reply = of_type(*other, "ack");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("request_id", ""), "o");
  }
};

}  // namespace qelvo::service::testing
