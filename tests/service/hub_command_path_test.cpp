/*
 * Sends JSON commands through execute with a table of tiny handlers, so the tests see the work
 * done around a handler: checking fields, choosing the answer text, adding linked partners and
 * updating the link masks on the bridge. The recording handler leaves its message in a variable
 * shared by the whole file, which tests read after the command has run. Separate tests cover the
 * building of replies and the reading of bus names, which need no fixture.
 */
#include "service/commands/command_path.hpp"

#include <gtest/gtest.h>

#include "service/bridge/mixer_bridge.hpp"
#include "service/commands/command_fields.hpp"
#include "support/expect_error.hpp"
#include "support/io_test.hpp"

namespace qelvo::service {
namespace {

using testing::expect_error;

Json seen;  // the message the recording branch got

// Returning nullopt leaves the answer to the caller, which then uses its default text.
net::awaitable<std::optional<std::string>> record(console::ZuvennMixer&, Json const& message) {
  seen = message;
  co_return std::nullopt;
}

net::awaitable<std::optional<std::string>> own_text(console::ZuvennMixer&, Json const&) {
  co_return std::string("Cena salva");
}

// Lets the JSON library throw from inside a handler when the value is not a number.
net::awaitable<std::optional<std::string>> wrong_json_type(console::ZuvennMixer&, Json const& message) {
  co_return std::to_string(message.at("value").get<int>());
}

class CommandPathTest : public testing::IoTest {
 protected:
  std::string execute_text(std::string const& message) {
    return run(execute(bridge, mixer, Json::parse(message), table));
  }
  Json partner_of(std::string const& message) {
    // Cleared first, so a message left by an earlier command cannot pass for this one's. A missing
    // partner member reads as null, which the cases write as nullptr.
    seen = Json();
    execute_text(message);
    return seen.value("_linked_partner", Json());
  }

  CommandTable table{{"control", &record},       {"object_name", &record}, {"input_link", &record},
                     {"aux_link", &record},      {"master_link", &record}, {"scene_save", &own_text},
                     {"typed", &wrong_json_type}};
  MixerBridge bridge{io.get_executor(), "127.0.0.1"};
  console::ZuvennMixer mixer{io.get_executor(), "127.0.0.1"};
};

TEST_F(CommandPathTest, refuses_what_it_cannot_dispatch) {
  struct Case {
    char const* message;
    char const* error;
  };
  // A message without a type fails like an unknown one, with nothing after the colon. The last
  // case does reach its handler, and the library's exception must come out as a ValueError with
  // its text unchanged.
  Case const cases[] = {
      {R"({"type": "foo"})", "Comando desconhecido: foo"},
      {R"({"entity": "input"})", "Comando desconhecido: "},
      {R"({"type": "control", "index": "3"})", "Campo index deve ser um número inteiro"},
      {R"({"type": "control", "index": 2.5})", "Campo index deve ser um número inteiro"},
      {R"({"type": "typed", "value": "loud"})", "[json.exception.type_error.302] type must be number, but is string"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    expect_error<ValueError>([&] { execute_text(c.message); }, c.error);
  }
}

TEST_F(CommandPathTest, answers_with_the_branch_text_or_the_default) {
  EXPECT_EQ(execute_text(R"({"type": "control", "entity": "input", "index": 1})"), "Comando aplicado");
  EXPECT_EQ(execute_text(R"({"type": "scene_save"})"), "Cena salva");
}

TEST_F(CommandPathTest, adds_the_linked_partner_from_the_link_masks) {
  mixer.configure_model("Krovel 20");
  // Bit n stands for the pair 2n+1 and 2n+2: bit 1 is inputs 3-4, bit 8 is inputs 17-18.
  bridge.input_links = 0b1'0000'0010;  // inputs 3-4, and bit 8: the fixed pair 17-18
  bridge.aux_links = 0b10;             // aux 3-4
  bridge.master_link = true;
  struct Case {
    char const* message;
    Json partner;
  };
  // Partners work in both directions: 3 names 4, and 4 names 3. Input 1 has none because bit 0 is
  // clear, while 17 has none although its bit is set, so the mask alone does not decide.
  Case const cases[] = {
      {R"({"type": "control", "entity": "input", "index": 3})", {{"entity", "input"}, {"index", 4}}},
      {R"({"type": "control", "entity": "input", "index": 4})", {{"entity", "input"}, {"index", 3}}},
      {R"({"type": "control", "entity": "input", "index": 1})", nullptr},
      {R"({"type": "control", "entity": "input", "index": 17})", nullptr},  // a stereo strip of its own
      {R"({"type": "control", "entity": "aux", "index": 4})", {{"entity", "aux"}, {"index", 3}}},
      {R"({"type": "control", "entity": "aux", "index": 9})", nullptr},
      {R"({"type": "control", "entity": "master_r"})", {{"entity", "master_l"}, {"index", 1}}},
      {R"({"type": "control", "entity": "dca", "index": 3})", nullptr},
      // A partner named by the front-end is never taken.
      {R"({"type": "control", "entity": "input", "index": 1, "_linked_partner": {"entity": "input", "index": 9}})",
       nullptr},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(partner_of(c.message), c.partner);
  }
}

TEST_F(CommandPathTest, names_the_partners_object_for_names_and_colours) {
  bridge.aux_links = 0b1;
  seen = Json();
  execute_text(R"({"type": "object_name", "entity": "aux", "index": 1, "_linked_object_index": 99})");
  // Aux 1 is linked to aux 2, whose entry sits at zero-based position 1. The 99 sent with the
  // command is replaced.
  EXPECT_EQ(seen["_linked_object_index"], mixer.model().object_indices().aux[1]);
  bridge.input_links = 0b1;
  execute_text(R"({"type": "object_name", "entity": "input", "index": 2})");
  // The partner of input 2 is input 1, whose object index is 0. Zero is a real index here and must
  // not be taken for "no partner".
  EXPECT_EQ(seen["_linked_object_index"], 0);
  // Inputs 1-2 are still linked, yet a control command carries no object index, and the one sent
  // with it is removed.
  execute_text(R"({"type": "control", "entity": "input", "index": 2, "_linked_object_index": 5})");
  EXPECT_FALSE(seen.contains("_linked_object_index"));
}

TEST_F(CommandPathTest, link_commands_keep_the_masks_in_step) {
  // The handlers only record, so the mask changes come from the command path. Index 4 falls in
  // pair (4 - 1) / 2 = 1, giving 0b10; index 6 falls in pair 2, giving 0b100.
  execute_text(R"({"type": "input_link", "index": 4, "value": true})");
  execute_text(R"({"type": "aux_link", "index": 6, "value": 1})");
  execute_text(R"({"type": "master_link", "value": "yes"})");
  EXPECT_EQ(bridge.input_links, 0b10u);
  EXPECT_EQ(bridge.aux_links, 0b100u);
  EXPECT_TRUE(bridge.master_link);
  // Either strip of a pair can undo the link: index 3 clears the bit that index 4 set.
  execute_text(R"({"type": "input_link", "index": 3, "value": false})");
  execute_text(R"({"type": "master_link", "value": 0})");
  EXPECT_EQ(bridge.input_links, 0u);
  EXPECT_FALSE(bridge.master_link);
}

TEST(command_replies, copy_a_truthy_request_id) {
  auto const ack = ack_message("Comando aplicado", 7, Json::parse(R"({"request_id": "r-1"})"));
  EXPECT_EQ(ack.dump(), R"({"type":"ack","message":"Comando aplicado","control_revision":7,"request_id":"r-1"})");
  struct Case {
    char const* command;
    char const* reply;
  };
  // An id is echoed with its own JSON type, so 12 stays a number and an object stays an object.
  // Zero, an empty string and null are treated like a missing id, so a client cannot match replies
  // by them.
  Case const cases[] = {
      {R"({"request_id": 12})", R"({"type":"error","scope":"command","message":"x","request_id":12})"},
      {R"({"request_id": {"n": 1}})", R"({"type":"error","scope":"command","message":"x","request_id":{"n":1}})"},
      {R"({"request_id": 0})", R"({"type":"error","scope":"command","message":"x"})"},
      {R"({"request_id": ""})", R"({"type":"error","scope":"command","message":"x"})"},
      {R"({"request_id": null})", R"({"type":"error","scope":"command","message":"x"})"},
      {R"({})", R"({"type":"error","scope":"command","message":"x"})"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(error_message("command", "x", Json::parse(c.command)).dump(), c.reply);
  }
}

TEST(command_fields, read_bus_numbers_the_way_commands_name_buses) {
  EXPECT_EQ(bus_number("AUX3", "AUX"), 3);
  // Spaces before and after the digits are accepted, whereas a sign is not: "AUX-1" gives no
  // number at all.
  EXPECT_EQ(bus_number("AUX 12 ", "AUX"), 12);
  EXPECT_EQ(bus_number("FX2", "FX"), 2);
  EXPECT_EQ(bus_number("AUX", "AUX"), std::nullopt);
  EXPECT_EQ(bus_number("AUX-1", "AUX"), std::nullopt);
  EXPECT_EQ(bus_number("FX1", "AUX"), std::nullopt);
  EXPECT_EQ(upper_case("aux 3"), "AUX 3");
}

}  // namespace
}  // namespace qelvo::service
