/*
 * Runs the console-wide commands against a simulated console and compares what reaches it.
 * command_cases pairs JSON messages with direct client calls that must produce the same traffic,
 * on a 16- and a 32-channel layout. ConsoleCommandRules, on 16 channels, pins what such pairs
 * cannot show: reply texts, link partners, exact words, refusals and staged LAN settings.
 * ConsoleSceneCall follows a recall through to the state_update a client gets. State builds up on
 * the simulated console within a test, so the order of steps and of table rows matters.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bad_command_fields.hpp"
#include "console/handles/links.hpp"
#include "console/handles/mixer_channel.hpp"
#include "console/handles/mixer_dca.hpp"
#include "console/handles/mixer_effect_processor.hpp"
#include "console/handles/mixer_mute_group.hpp"
#include "console/handles/mixer_phantom_group.hpp"
#include "console/handles/mixer_signal_generator.hpp"
#include "console/parameters/block_offsets.hpp"

namespace qelvo::service::testing {
namespace {

using console::ZuvennMixer;
using std::int64_t;
using Numbers = std::vector<int64_t>;

constexpr char const* PHANTOM_ON_32 = "phantom-group map is not confirmed for VT32";
constexpr char const* GENERATOR_ON_32 = "parameter map is not confirmed for this feature on VT32";

// A console-wide command and the client operations it stands for: the console must receive the
// same messages for both. The handles' own tests pin the words and bytes; this pins which
// operations, with which arguments and in which order, a message reaches.
struct CommandCase {
  char const* message;
  Direct direct;
  char const* refused_on_32 = nullptr;  // the refusal text on the 32-channel layout
};

// The messages vary the loose forms of a field as well as the operation. Flags are read for truth
// rather than type: 0, null and a value left out count as false, while "sim" and the non-empty
// list [0] count as true. An index left out means 1, as in the record_out and scene call rows, the
// operation's name may sit in field instead of action, and 16.0 passes for the whole number 16.
std::vector<CommandCase> const& command_cases() {
  static std::vector<CommandCase> const cases{
      // copies
      {R"({"type": "copy", "entity": "input", "source": 1, "target": 3, "include_phantom": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_channel(1, 3, true); }},
      {R"({"type": "copy", "entity": "input", "source": 4, "target": 2, "include_phantom": 0})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_channel(4, 2, false); }},
      {R"({"type": "copy", "entity": "aux", "source": 2, "target": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_aux_bus(2, 1); }},
      {R"({"type": "copy", "entity": "fx_return", "source": 1, "target": 2})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_fx_return(1, 2); }},
      {R"({"type": "copy", "entity": "effect", "source": 2, "target": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_effect_processor(2, 1); }},
      {R"({"type": "copy", "entity": "master", "source": 1, "target": 2})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_master_bus(1, 2); }},
      {R"({"type": "copy", "entity": "dca", "source": 3, "target": 4})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_dca(3, 4); }},
      {R"({"type": "copy", "entity": "mute_group", "source": 1, "target": 2})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_mute_group(1, 2); }},
      {R"({"type": "copy", "entity": "phantom_group", "source": 2, "target": 4})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_phantom_group(2, 4); }, PHANTOM_ON_32},
      {R"({"type": "copy_many", "entity": "aux", "source": 1, "targets": [4, 3], "include_phantom": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // Targets are copied in the order given, 4 before 3, not sorted. include_phantom has no
         // counterpart here, since copy_aux_bus is given no such flag.
         co_await m.copy_aux_bus(1, 4);
         co_await m.copy_aux_bus(1, 3);
       }},
      {R"({"type": "copy_many", "entity": "input", "source": 5, "targets": [6], "include_phantom": "sim"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_channel(5, 6, true); }},
      // links: each one undone by the next, so that no later case has a linked partner
      {R"({"type": "input_link", "index": 4, "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_input_link(4, true); }},
      {R"({"type": "input_link", "index": 3, "value": false})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_input_link(3, false); }},
      {R"({"type": "aux_link", "index": 8, "value": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_aux_link(8, true); }},
      {R"({"type": "aux_link", "index": 7})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_aux_link(7, false); }},
      {R"({"type": "master_link", "value": "sim"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_master_link(true); }},
      {R"({"type": "master_link", "value": ""})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_master_link(false); }},
      // names and colours of objects without a linked partner
      {R"({"type": "object_name", "object_index": 5, "value": "Violão"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_object_name(5, std::string("Violão")); }},
      {R"({"type": "object_name", "entity": "input", "index": 8, "object_index": 7, "value": ""})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_object_name(7, std::string()); }},
      {R"({"type": "object_color", "object_index": 2, "value": 7})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_object_color(2, 7); }},
      // group members and flags
      {R"({"type": "members", "entity": "dca", "index": 2, "inputs": [1, 3], "digi": true, "effects": [1],
           "auxiliaries": [2], "main_left": true, "main_right": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // Named: a braced list inside co_await miscompiles on g++ 12.
         Numbers const inputs{1, 3}, effects{1}, auxiliaries{2};
         co_await m.dca(2).set_members(inputs, true, effects, auxiliaries);
       }},
      {R"({"type": "members", "entity": "dca", "index": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.dca(1).set_members(Numbers()); }},
      {R"({"type": "members", "entity": "mute_group", "index": 3, "inputs": [16, 2], "digi": 0, "effects": [2],
           "auxiliaries": [1, 8], "main_left": false, "main_right": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // main_left is false and main_right is 1, so a mix-up of the two sides would show in the
         // traffic.
         Numbers const inputs{16, 2}, effects{2}, auxiliaries{1, 8};
         co_await m.mute_group(3).set_members(inputs, false, effects, auxiliaries, false, true);
       }},
      {R"({"type": "members", "entity": "phantom_group", "index": 2, "inputs": [1, 2], "digi": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // The digi flag of the message is dropped: a phantom group is set from its inputs alone.
         Numbers const inputs{1, 2};
         co_await m.phantom_group(2).set_input_members(inputs);
       },
       PHANTOM_ON_32},
      {R"({"type": "group_active", "entity": "mute_group", "index": 4, "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.mute_group(4).set_active(true); }},
      {R"({"type": "group_active", "entity": "mute_group", "index": 4, "value": null})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.mute_group(4).set_active(false); }},
      {R"({"type": "group_active", "entity": "phantom_group", "index": 1, "value": [0]})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.phantom_group(1).set_active(true); }, PHANTOM_ON_32},
      // effect processors
      {R"({"type": "effect", "index": 2, "action": "algorithm", "value": 3})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.effect(2).set_algorithm(3); }},
      {R"({"type": "effect", "field": "algorithm", "value": 16.0})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.effect(1).set_algorithm(16); }},
      {R"({"type": "effect", "index": 1, "action": "parameters", "parameter1": 10, "parameter2": 65535})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.effect(1).set_parameters_raw(10, 65535); }},
      {R"({"type": "effect", "index": 2, "action": "tap", "value": 437.5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.effect(2).tap_tempo(437.5); }},
      // the signal generator
      {R"({"type": "generator", "action": "enabled", "value": "on"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.signal_generator().set_enabled(true); },
       GENERATOR_ON_32},
      {R"({"type": "generator", "action": "mode", "value": 3})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.signal_generator().set_mode(3); }, GENERATOR_ON_32},
      {R"({"type": "generator", "action": "frequency", "value": 1000})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.signal_generator().set_frequency_hz(1000); },
       GENERATOR_ON_32},
      {R"({"type": "generator", "action": "level", "value": -20.5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.signal_generator().set_level_db(-20.5); },
       GENERATOR_ON_32},
      {R"({"type": "generator", "action": "destination", "destination": "aux3", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // The message names the destination in lower case, aux3, and must still have the effect
         // of AUX3 in this call.
         co_await m.signal_generator().set_destination_enabled("AUX3", true);
       },
       GENERATOR_ON_32},
      {R"({"type": "generator", "action": "destination", "destination": "R"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.signal_generator().set_destination_enabled("R", false); },
       GENERATOR_ON_32},
      // patching and record routes
      {R"({"type": "patch", "entity": "input", "logical": 5, "hardware": 3})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_input_patch(5, 3); }},
      {R"({"type": "patch", "entity": "output", "logical": 2, "hardware": 7})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_output_patch(2, 7); }},
      {R"({"type": "route", "entity": "record_in", "index": 2, "value": 5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_record_input_route(2, 5); }},
      {R"({"type": "route", "entity": "record_out", "value": 16})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.set_record_output_route(1, 16); }},
      {R"({"type": "routes_reset"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.reset_record_routes(); }},
      // scenes and the LAN settings
      {R"({"type": "scene", "action": "save", "index": 4})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.save_scene(4); }},
      {R"({"type": "scene", "action": "rename", "index": 4, "value": "Ensaio geral"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.rename_scene(4, std::string("Ensaio geral")); }},
      {R"({"type": "scene", "action": "call", "index": 4})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.call_scene(4); }},
      {R"({"type": "scene", "field": "call"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.call_scene(1); }},
      {R"({"type": "network_lan", "dhcp": true, "ip": "192.168.5.20", "netmask": "255.255.0.0",
           "gateway": "192.168.5.1", "dns": "1.1.1.1"})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // Four different texts, so a swap of two arguments shows in what the console receives. As
         // locals of the coroutine they stay alive until the awaited call is done.
         std::string const ip = "192.168.5.20", netmask = "255.255.0.0", gateway = "192.168.5.1", dns = "1.1.1.1";
         co_await m.set_lan_config(true, ip, netmask, gateway, dns);
       }},
  };
  return cases;
}

// One instance per layout name. The whole table then runs on a single started console, so what one
// row writes is there for the next.
class ConsoleCommandMessages : public StripCommandHarness, public ::testing::WithParamInterface<char const*> {};

TEST_P(ConsoleCommandMessages, send_what_the_client_operations_send) {
  start_on(GetParam());
  bool const wide = std::string(GetParam()) == "vantrel32";
  for (auto const& c : command_cases()) {
    SCOPED_TRACE(c.message);
    auto const message = parse(c.message);
    if (wide && c.refused_on_32) {
      expect_refused(message, c.refused_on_32);
      continue;
    }
    // Read-modify-write operations (patching) write less once their change is in place: both
    // sides start from the state the operation leaves.
    messages_of(c.direct);
    // The operation runs directly twice and the first result is dropped. Input patch 5 to 3 shows
    // why: the first run may also clear the channel that held hardware input 3, the second writes
    // one word, and the message, coming third, must match the second.
    auto const direct = messages_of(c.direct);
    // Two empty recordings would compare equal and prove nothing, so the direct side must have
    // sent something.
    EXPECT_FALSE(direct.empty());
    EXPECT_EQ(messages_of(message), direct);
  }
}

INSTANTIATE_TEST_SUITE_P(layouts, ConsoleCommandMessages, ::testing::Values("vantrel16", "vantrel32"));

// Fixture for what a comparison with direct calls leaves open. layout is a separate client object,
// set to the same 16-channel model as the started console; tests ask it for parameter numbers, so
// their expected words follow the model rather than literals.
class ConsoleCommandRules : public BadFieldHarness {
 protected:
  void SetUp() override {
    start_on("vantrel16");
    layout.configure_model("Vantrel 16");
  }

  Json reply_to(char const* message) { return command(parse(message)); }

  console::ZuvennMixer layout{io.get_executor(), "127.0.0.1"};  // addresses only, never connected
};

// Two targets give a 2 in the text and a plain copy gives 1. The other rows pin the general
// acknowledgement and the one for LAN settings, which asks for a restart.
TEST_F(ConsoleCommandRules, answer_copies_with_the_number_of_targets) {
  struct Case {
    char const* message;
    char const* text;
  };
  Case const cases[] = {
      {R"({"type": "copy_many", "entity": "aux", "source": 1, "targets": [3, 4]})",
       "Configuração copiada para 2 destino(s)"},
      {R"({"type": "copy", "entity": "dca", "source": 1, "target": 2})", "Configuração copiada para 1 destino(s)"},
      {R"({"type": "network_lan", "ip": "10.0.0.9", "netmask": "255.0.0.0", "gateway": "10.0.0.1", "dns": "10.0.0.1"})",
       "Configuração LAN gravada. Reinicie a mesa para aplicar."},
      {R"({"type": "routes_reset"})", "Comando aplicado"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    auto const reply = reply_to(c.message);
    EXPECT_EQ(reply.value("type", ""), "ack") << reply.dump();
    EXPECT_EQ(reply.value("message", ""), c.text);
  }
}

TEST_F(ConsoleCommandRules, keep_the_copies_made_before_a_failing_one) {
  // The reference is a direct copy to target 2, the one entry of the list below that can succeed:
  // there are two FX returns, so 5 is out of range.
  auto const expected = messages_of([](ZuvennMixer& m) -> net::awaitable<void> { co_await m.copy_fx_return(1, 2); });
  settle();
  // The reference copy has to arrive and be wiped first, or its messages would be counted with
  // those of the command.
  sim->clear_traffic();
  auto const reply = reply_to(R"({"type": "copy_many", "entity": "fx_return", "source": 1, "targets": [2, 5]})");
  // The reply is an error although the first copy went out: targets are handled one by one with no
  // rollback, so a caller cannot take an error to mean that nothing changed.
  EXPECT_EQ(reply.value("type", ""), "error");
  EXPECT_EQ(reply.value("message", ""), "source and target FX returns must be between 1 and 2");
  EXPECT_EQ(console_messages(), expected);
}

TEST_F(ConsoleCommandRules, name_and_colour_the_linked_partner_too) {
  // Object 1 belongs to input 2, the partner once inputs 1-2 are linked. Its name is kept to show
  // that an unlinked rename leaves it alone.
  auto const before = sim->object_name(1);
  EXPECT_EQ(reply_to(R"({"type": "object_name", "entity": "input", "index": 1, "object_index": 0, "value": "Sozinho"})")
                .value("type", ""),
            "ack");
  settle();
  EXPECT_EQ(sim->object_name(0), "Sozinho");
  EXPECT_EQ(sim->object_name(1), before);

  // One bit stands for one pair, counted from the lowest. The link is made on the console's side,
  // not by a command, so the command path has to learn of it from there.
  link_at_console(0b1);  // inputs 1-2
  EXPECT_EQ(reply_to(R"({"type": "object_name", "entity": "input", "index": 1, "object_index": 0, "value": "Teclado"})")
                .value("type", ""),
            "ack");
  settle();
  EXPECT_EQ(sim->object_name(0), "Teclado");
  EXPECT_EQ(sim->object_name(1), "Teclado");

  // The second mask is for auxiliaries: bit 1 is the pair 3-4, whose objects are aux[2] and aux[3]
  // counted from zero.
  link_at_console(0b1, 0b10);  // aux 3-4
  auto const aux = layout.model().object_indices().aux;
  auto const colour = [](int object) { return [object](ZuvennMixer& m) { return m.set_object_color(object, 9); }; };
  // The named object is written first and its partner second; the comparison holds the command to
  // that order.
  Direct const both = [&](ZuvennMixer& m) -> net::awaitable<void> {
    co_await colour(aux[2])(m);
    co_await colour(aux[3])(m);
  };
  Json message = parse(R"({"type": "object_color", "entity": "aux", "index": 3, "value": 9})");
  message["object_index"] = aux[2];
  EXPECT_EQ(messages_of(message), messages_of(both));
  // A partner named by the front-end is never taken.
  link_at_console(0b1);
  // With no auxiliary mask given, the pair 3-4 is no longer linked, so a single colour write is
  // expected even though the message names aux[5] as partner.
  message["_linked_object_index"] = aux[5];
  EXPECT_EQ(messages_of(message), messages_of(colour(aux[2])));
}

TEST_F(ConsoleCommandRules, write_the_words_of_the_edge_cases) {
  // Word patch + n holds the hardware input of channel n + 1, so channel 5 is patch + 4.
  int const patch = layout.model().input_patch_base();
  int const recorder = layout.model().recorder_base();
  // Hardware input 3 feeds channel 1 and nothing else.
  console::ParameterPairs patch_words;
  for (int word = 0; word < layout.model().input_patch_count(); ++word) {
    patch_words.emplace_back(static_cast<console::ParameterNumber>(patch + word), word == 0 ? 3 : 0);
  }
  sim->set_parameters(patch_words);
  // Hardware input 3 moves from channel 1 to channel 5: the old word is set to 0 and the new one
  // to 3, in that order and in one frame, which keeps the input from feeding two channels.
  EXPECT_EQ(writes_of(parse(R"({"type": "patch", "entity": "input", "logical": 5, "hardware": 3})")),
            (Frames{{{patch, 0}, {patch + 4, 3}}}));
  // Now no other channel holds input 3, so there is nothing to clear; the channel's own word is
  // still sent although it already reads 3.
  EXPECT_EQ(writes_of(parse(R"({"type": "patch", "entity": "input", "logical": 5, "hardware": 3})")),
            (Frames{{{patch + 4, 3}}}));
  EXPECT_EQ(writes_of(parse(R"({"type": "route", "entity": "record_in", "index": 2, "value": 5})")),
            (Frames{{{recorder + 1, 5}}}));
  // The output routes start 16 words after the input routes, so index 3 is recorder + 16 + 2, or
  // recorder + 18.
  EXPECT_EQ(writes_of(parse(R"({"type": "route", "entity": "record_out", "index": 3, "value": 12})")),
            (Frames{{{recorder + 16 + 2, 12}}}));
  // A DCA takes no main members, whatever the message says: all four words hold the inputs alone.
  Pairs members;
  // Inputs 1 and 3 are bits 0 and 2 of the first word, 0b101. The other words are expected as
  // explicit zeros, so earlier members held there are cleared too.
  for (int word = 0; word < console::GROUP_MEMBER_WORDS; ++word) {
    members.emplace_back(layout.dca(1).parameter(console::DcaOffset::FIRST_MEMBER + word), word == 0 ? 0b101 : 0);
  }
  EXPECT_EQ(writes_of(parse(R"({"type": "members", "entity": "dca", "index": 1, "inputs": [1, 3], "main_left": true,
                                "main_right": true})")),
            Frames{members});
}

TEST_F(ConsoleCommandRules, keep_the_link_masks_in_step_with_link_commands) {
  struct Case {
    char const* message;
    // A pair's bit is (index - 1) / 2 in whole numbers, so either side of a pair reaches it: input
    // 4 gives bit 1, or 0b10, and in the next mask aux 6 gives bit 2, or 0b100.
    std::uint32_t input_links;
    std::uint32_t aux_links;
    bool master_link;
  };
  // The rows build on one another, and the expected values are the state after the rows so far.
  // Input 3 without a value clears bit 1, the one input 4 set, taking 0b11 to 0b01 and leaving the
  // aux and master links as they were.
  Case const cases[] = {
      {R"({"type": "input_link", "index": 4, "value": true})", 0b10, 0, false},
      {R"({"type": "input_link", "index": 1, "value": 1})", 0b11, 0, false},
      {R"({"type": "aux_link", "index": 6, "value": "x"})", 0b11, 0b100, false},
      {R"({"type": "master_link", "value": true})", 0b11, 0b100, true},
      {R"({"type": "input_link", "index": 3})", 0b01, 0b100, true},
      {R"({"type": "aux_link", "index": 5, "value": false})", 0b01, 0, true},
      {R"({"type": "master_link", "value": 0})", 0b01, 0, false},
      // A refused link leaves the masks as they are.
      {R"({"type": "input_link", "index": 17, "value": true})", 0b01, 0, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    // The reply is not looked at, because the last row is meant to be refused and still has masks
    // to check.
    reply_to(c.message);
    // What the command path goes by: the console's link words as the command wrote them.
    auto const masks = bridge->link_masks(bridge->mixer());
    EXPECT_EQ(masks.input, c.input_links);
    EXPECT_EQ(masks.aux, c.aux_links);
    EXPECT_EQ(masks.master, c.master_link);
  }
}

// The texts come in two kinds: Portuguese ones, mostly for the shape of a message, such as a
// required field left out or an unknown entity or action, and English ones for the limits of the
// mixer and its settings.
TEST_F(ConsoleCommandRules, refuse_with_the_exact_texts_and_send_nothing) {
  struct Case {
    char const* message;
    char const* text;
  };
  // Some rows are wrong in two ways and so pin the order of the checks. A copy of strip 2 to 2 is
  // refused for its equal ends, not for the unknown entity; bypass on effect 3 is refused for the
  // index, while on effect 1 the action is what fails. Others sit one past a limit: 32 characters
  // where a name may have 31 bytes, scene 13, mute group 5, input 17. The address texts quote the
  // value as received, line break included.
  Case const cases[] = {
      {R"({"type": "copy_many", "entity": "aux", "source": 1, "targets": [2, 3, 2]})",
       "A lista de destinos contém itens repetidos"},
      {R"({"type": "copy_many", "entity": "aux", "source": 1, "targets": []})", "Selecione ao menos um destino"},
      {R"({"type": "copy_many", "entity": "aux", "source": 1})", "Selecione ao menos um destino"},
      {R"({"type": "copy_many", "entity": "aux", "source": 9, "targets": [1]})",
       "source and target auxiliary buses must be between 1 and 8"},
      {R"({"type": "copy", "entity": "input", "source": 2, "target": 2})", "Origem e destino devem ser diferentes"},
      {R"({"type": "copy", "entity": "strip", "source": 2, "target": 2})", "Origem e destino devem ser diferentes"},
      {R"({"type": "copy", "entity": "strip", "source": 1, "target": 2})", "Tipo de cópia inválido"},
      {R"({"type": "copy", "source": 1, "target": 2})", "Tipo de cópia inválido"},
      {R"({"type": "copy", "entity": "input", "target": 2})", "Campo source é obrigatório"},
      {R"({"type": "copy", "entity": "input", "source": 1})", "Campo target é obrigatório"},
      {R"({"type": "copy", "entity": "master", "source": 1, "target": 3})",
       "source and target master buses must be 1 or 2"},
      {R"({"type": "input_link", "index": 17, "value": true})", "input channel is outside this mixer"},
      {R"({"type": "aux_link", "index": 9, "value": true})", "auxiliary is outside this mixer"},
      {R"({"type": "object_name", "object_index": 64, "value": "x"})", "object index must be between 0 and 63"},
      {R"({"type": "object_name", "object_index": 3, "value": "12345678901234567890123456789012"})",
       "object name must contain at most 31 UTF-8 bytes"},
      {R"({"type": "object_name", "object_index": 3})", "Campo value é obrigatório"},
      {R"({"type": "object_color", "object_index": 0, "value": 13})", "invalid object index or color"},
      {R"({"type": "members", "entity": "aux", "index": 1, "inputs": [1]})", "Grupo inválido"},
      {R"({"type": "members", "entity": "mute_group", "inputs": "1, 2"})",
       "Campo inputs deve ser uma lista de números inteiros"},
      {R"({"type": "group_active", "entity": "dca", "index": 1, "value": true})", "Grupo inválido"},
      {R"({"type": "group_active", "entity": "mute_group", "index": 5, "value": true})",
       "mute group must be between 1 and 4"},
      {R"({"type": "effect", "index": 3, "action": "bypass", "value": true})", "effect processor must be between 1 and 2"},
      {R"({"type": "effect", "index": 1, "action": "bypass", "value": true})", "Controle de efeito inválido"},
      {R"({"type": "effect", "index": 1, "action": "algorithm", "value": 17})", "effect algorithm must be between 1 and 16"},
      {R"({"type": "effect", "index": 1, "action": "tap", "value": 10})", "tap interval must be between 20 and 2000 ms"},
      {R"({"type": "generator", "action": "sweep", "value": true})", "Controle do gerador inválido"},
      {R"({"type": "generator", "action": "destination", "destination": "AUX9", "value": true})",
       "destination must be AUX1..AUX8, L, or R"},
      {R"({"type": "generator", "action": "mode", "value": 4})", "signal mode must be 1, 2, or 3"},
      {R"({"type": "patch", "entity": "record", "logical": 1, "hardware": 1})", "Patch inválido"},
      {R"({"type": "patch", "entity": "input", "logical": 1})", "Campo hardware é obrigatório"},
      {R"({"type": "patch", "entity": "output", "logical": 9, "hardware": 1})",
       "logical auxiliary must be between 1 and 8"},
      {R"({"type": "route", "entity": "playback", "index": 1, "value": 1})", "Rota inválida"},
      {R"({"type": "route", "entity": "record_in", "index": 1, "value": 17})",
       "recorder and source channels must be between 1 and 16"},
      {R"({"type": "scene", "action": "delete", "index": 1})", "Ação de cena inválida"},
      {R"({"type": "scene", "action": "call", "index": 13})", "scene index must be between 1 and 12"},
      {R"({"type": "scene", "action": "rename", "index": 2, "value": "12345678901234567890123456789012"})",
       "encoded scene name cannot exceed 31 bytes"},
      {R"({"type": "network_lan", "dhcp": true})",
       "ip must be an IPv4 address in dotted-quad form (such as 192.168.1.10): \"\""},
      {R"({"type": "network_lan", "ip": "10.0.0.2", "netmask": "255.0.0.0", "gateway": "10.0.0.1",
           "dns": "10.0.0.1\nETH_DHCP=on"})",
       "dns must be an IPv4 address in dotted-quad form (such as 192.168.1.10): \"10.0.0.1\nETH_DHCP=on\""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    expect_refused(parse(c.message), c.text);
  }
}

TEST_F(ConsoleCommandRules, hold_the_lan_settings_until_the_console_restarts) {
  // Taken before the command, to show that the address in use stays the same until the restart.
  auto const ip = sim->text_field("ETH_IP");
  auto const reply = reply_to(R"({"type": "network_lan", "dhcp": 0, "ip": "10.1.2.3", "netmask": "255.255.255.0",
                                  "gateway": "10.1.2.1", "dns": "10.1.2.53"})");
  EXPECT_EQ(reply.value("message", ""), "Configuração LAN gravada. Reinicie a mesa para aplicar.");
  // The acknowledgement may come before the console has taken the fields, so let it catch up
  // before looking.
  settle();
  // Comparing the whole map rules out extra fields as well as wrong ones. The flag 0 becomes the
  // text off.
  EXPECT_EQ(sim->pending_text_fields(), (std::map<std::string, std::string>{{"ETH_DHCP", "off"},
                                                                            {"ETH_DNS", "10.1.2.53"},
                                                                            {"ETH_GATEWAY", "10.1.2.1"},
                                                                            {"ETH_IP", "10.1.2.3"},
                                                                            {"ETH_NETMASK", "255.255.255.0"}}));
  EXPECT_EQ(sim->text_field("ETH_IP"), ip);
  sim->restart();
  EXPECT_EQ(sim->text_field("ETH_IP"), "10.1.2.3");
  EXPECT_TRUE(sim->pending_text_fields().empty());
}

// Good messages, each with the fields to spoil and the values to spoil them with. The bases hold
// pointers to the lists, so the lists made here are static too; being built before bases, they are
// destroyed after it.
std::vector<Base> const& variant_bases() {
  // Object numbers end at 63, so 64 is the first one past. 1e300 is a valid JSON number too large
  // for a 64-bit integer, so it has to be caught before a conversion.
  static Json const objects = Json::parse(R"(["texto", {"a": 1}, [1], 2.5, -1, 64, 99999, 1e300, "NaN", true, null])");
  static Json const colours = Json::parse(R"(["texto", {"a": 1}, [1], 2.5, -1, 13, 1e300, true, null])");
  static Json const names = Json::parse(R"([{"a": 1}, null, 42, [1], "12345678901234567890123456789012"])");
  // Besides wrong types, the list has targets that are well formed but not allowed: none at all,
  // the same one twice, and 1, which is the source in the message these are put into.
  static Json const targets =
      Json::parse(R"(["texto", {"a": 1}, 42, null, [], [2, 2], [2.5], ["2"], [0], [99], [true], [1]])");
  // The common layout takes inputs up to 24 in its member words, phantom groups up to 32.
  static Json const inputs = Json::parse(R"(["texto", {"a": 1}, 42, [0], [25], [2.5], ["1"], [true], [null]])");
  static Json const phantom_inputs = Json::parse(R"(["texto", {"a": 1}, 42, [0], [33], [2.5], ["1"]])");
  // A bare 1 must be refused as well: a single member still has to come in a list. 3 is past the
  // two processors.
  static Json const effects = Json::parse(R"(["texto", 1, [0], [3], [1.5]])");
  static Json const auxiliaries = Json::parse(R"(["texto", 1, [0], [9], [{}]])");
  // 65536 is one past 65535, the largest 16-bit value, which command_cases sends as a good
  // parameter.
  static Json const words = Json::parse(R"(["texto", {"a": 1}, [1], 2.5, -1, 65536, 1e300, "NaN", true, null])");
  static Json const algorithms = Json::parse(R"(["texto", {"a": 1}, [1], 2.5, 0, 17, 1e300, true, null])");
  // 19.9 and 2000.5 lie just outside 20 to 2000 ms. Fractions as such are fine, as 437.5 in
  // command_cases shows, so unlike the integer lists this one has none inside the range.
  static Json const taps = Json::parse(R"(["texto", {"a": 1}, null, [1], true, 19.9, 2000.5, 1e300])");
  static Json const modes = Json::parse(R"(["texto", {"a": 1}, [1], 2.5, 0, 4, true, null])");
  // 440.5 is there for its fraction: a frequency must be a whole number, unlike the level, where
  // -20.5 is taken.
  static Json const frequencies = Json::parse(R"(["texto", {"a": 1}, [1], 440.5, 19, 20001, true, null])");
  static Json const levels = Json::parse(R"(["texto", {"a": 1}, null, [1], true, 0.5, -120.5, 1e300])");
  // Lower case is not among these because aux3 is accepted; a space inside the name is not.
  static Json const destinations = Json::parse(R"([{"a": 1}, 42, [1], null, "", "AUX9", "AUX 3", "LR"])");
  // A space or a line break after a good address must be refused, not trimmed.
  static Json const addresses =
      Json::parse(R"([{"a": 1}, 42, [1], null, "", "10.0.0", "10.0.0.256", "10.0.0.1 ", "10.0.0.1\nETH_DHCP=on"])");
  using P = Json::json_pointer;
  // The pointer is the place in the message and the list what goes there. The value of link and
  // group_active messages has no list, since it is read for truth and takes other JSON types, such
  // as "x" or [0]. The members command comes three times because the entities differ in the fields
  // they use and in the inputs they take.
  static std::vector<Base> const bases{
      {R"({"type": "copy", "entity": "aux", "source": 1, "target": 2})",
       {{P("/entity"), &BAD_TEXTS}, {P("/source"), &BAD_INDICES}, {P("/target"), &BAD_INDICES}}},
      {R"({"type": "copy_many", "entity": "dca", "source": 1, "targets": [2, 3]})",
       {{P("/source"), &BAD_INDICES}, {P("/targets"), &targets}}},
      {R"({"type": "input_link", "index": 5, "value": true})", {{P("/index"), &BAD_INDICES}}},
      {R"({"type": "aux_link", "index": 1, "value": true})", {{P("/index"), &BAD_INDICES}}},
      {R"({"type": "object_name", "object_index": 4, "value": "Baixo"})",
       {{P("/object_index"), &objects}, {P("/value"), &names}}},
      {R"({"type": "object_color", "object_index": 4, "value": 3})",
       {{P("/object_index"), &objects}, {P("/value"), &colours}}},
      {R"({"type": "members", "entity": "mute_group", "index": 2, "inputs": [1, 3], "digi": true, "effects": [1],
           "auxiliaries": [2], "main_left": true})",
       {{P("/entity"), &BAD_TEXTS}, {P("/index"), &BAD_INDICES}, {P("/inputs"), &inputs}, {P("/effects"), &effects},
        {P("/auxiliaries"), &auxiliaries}}},
      {R"({"type": "members", "entity": "dca", "index": 3, "inputs": [2]})",
       {{P("/index"), &BAD_INDICES}, {P("/inputs"), &inputs}}},
      {R"({"type": "members", "entity": "phantom_group", "index": 1, "inputs": [1, 2]})",
       {{P("/index"), &BAD_INDICES}, {P("/inputs"), &phantom_inputs}}},
      {R"({"type": "group_active", "entity": "phantom_group", "index": 2, "value": true})",
       {{P("/entity"), &BAD_TEXTS}, {P("/index"), &BAD_INDICES}}},
      {R"({"type": "effect", "index": 1, "action": "algorithm", "value": 3})",
       {{P("/index"), &BAD_INDICES}, {P("/action"), &BAD_TEXTS}, {P("/value"), &algorithms}}},
      {R"({"type": "effect", "index": 2, "action": "parameters", "parameter1": 1, "parameter2": 2})",
       {{P("/parameter1"), &words}, {P("/parameter2"), &words}}},
      {R"({"type": "effect", "index": 2, "action": "tap", "value": 500})", {{P("/value"), &taps}}},
      {R"({"type": "generator", "action": "mode", "value": 2})", {{P("/action"), &BAD_TEXTS}, {P("/value"), &modes}}},
      {R"({"type": "generator", "action": "frequency", "value": 1000})", {{P("/value"), &frequencies}}},
      {R"({"type": "generator", "action": "level", "value": -20})", {{P("/value"), &levels}}},
      {R"({"type": "generator", "action": "destination", "destination": "AUX3", "value": true})",
       {{P("/destination"), &destinations}}},
      {R"({"type": "patch", "entity": "input", "logical": 5, "hardware": 5})",
       {{P("/entity"), &BAD_TEXTS}, {P("/logical"), &BAD_REQUIRED_INDICES}, {P("/hardware"), &BAD_REQUIRED_INDICES}}},
      {R"({"type": "patch", "entity": "output", "logical": 2, "hardware": 7})",
       {{P("/logical"), &BAD_REQUIRED_INDICES}, {P("/hardware"), &BAD_REQUIRED_INDICES}}},
      {R"({"type": "route", "entity": "record_out", "index": 2, "value": 5})",
       {{P("/entity"), &BAD_TEXTS}, {P("/index"), &BAD_INDICES}, {P("/value"), &BAD_REQUIRED_INDICES}}},
      {R"({"type": "scene", "action": "save", "index": 4})", {{P("/action"), &BAD_TEXTS}, {P("/index"), &BAD_INDICES}}},
      {R"({"type": "scene", "action": "rename", "index": 4, "value": "Ensaio"})", {{P("/value"), &names}}},
      {R"({"type": "network_lan", "dhcp": true, "ip": "10.0.0.2", "netmask": "255.0.0.0", "gateway": "10.0.0.1",
           "dns": "10.0.0.1"})",
       {{P("/ip"), &addresses}, {P("/netmask"), &addresses}, {P("/gateway"), &addresses}, {P("/dns"), &addresses}}},
  };
  return bases;
}

TEST_F(ConsoleCommandRules, refuse_every_bad_field_and_keep_serving) {
  // This calls the harness function of the same name; gtest puts the test's name into a generated
  // class name, so the two do not clash.
  refuse_every_bad_field_and_keep_serving(variant_bases());
}

// Fixture for following a scene recall from the command to the state a client is sent, with layout
// again supplying the parameter numbers.
class ConsoleSceneCall : public StripCommandHarness {
 protected:
  void SetUp() override {
    start_on("vantrel16", true);
    layout.configure_model("Vantrel 16");
  }

  // The next `state_update` that `accept` takes, or nothing within a few seconds.
  std::optional<Json> update_where(std::function<bool(Json const&)> const& accept) {
    // A steady clock keeps the limit free of changes to the system time. The limit is looked at
    // between reads, so a wait inside of_type can run past it.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      auto const message = of_type(*client, "state_update");
      // Updates that do not match are passed over, so a state sent before the change was seen does
      // not end the wait.
      if (message && accept(*message)) return message;
    }
    return std::nullopt;
  }

  console::ZuvennMixer layout{io.get_executor(), "127.0.0.1"};
};

TEST_F(ConsoleSceneCall, reads_the_recalled_scene_into_the_next_state_update) {
  // Channel 3 here and position 2 in the update's inputs are the same strip.
  auto const fader = static_cast<console::ParameterNumber>(layout.channel(3).parameter(console::InputOffset::FADER));
  auto const fader_db = [](Json const& update) { return update.at("inputs").at(2).at("fader").get<double>(); };
  // The raw values 500 and 900 read as -70.0 and -30.0 dB; the first is saved in the scene, the
  // second replaces it on the console afterwards.
  sim->set_parameter(fader, 500);
  EXPECT_EQ(command(parse(R"({"type": "scene", "action": "save", "index": 6})")).value("type", ""), "ack");
  // The ack says the frame went out; the change below must reach the console after it saved.
  settle();
  sim->set_parameter(fader, 900);
  // Wait until the service itself reports -30.0. Without this, a later -70.0 could be left over
  // from before the change instead of coming from the scene.
  ASSERT_TRUE(update_where([&](Json const& update) { return fader_db(update) == -30.0; }));

  EXPECT_EQ(command(parse(R"({"type": "scene", "action": "call", "index": 6})")).value("message", ""),
            "Comando aplicado");
  // The console announces nothing but the recall itself: the values come from a full read.
  auto const recalled = update_where([&](Json const& update) { return update.value("active_scene", 0) == 6; });
  ASSERT_TRUE(recalled);
  // The same update that names scene 6 must already carry its fader, so a client does not see the
  // new scene number with the old values.
  EXPECT_EQ(fader_db(*recalled), -70.0);
}

}  // namespace
}  // namespace qelvo::service::testing
