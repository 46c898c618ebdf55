/*
 * Checks that JSON strip commands sent over the control socket produce the same console writes as
 * direct calls on the mixer handles. A shared table pairs each message with a coroutine, and one
 * parameterized test walks the whole table once per console model. For each row the harness clears
 * the simulator's record, sends the message, keeps the resulting write frames, then clears again
 * and runs the coroutine for comparison. Rows flagged as unsupported on the wide model are checked
 * for an exact refusal there instead. All rows of a run share one service, client and simulated
 * console, so values written by earlier rows are still in place for later ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/handles/mixer_buses.hpp"
#include "console/handles/mixer_channel.hpp"
#include "console/handles/mixer_dca.hpp"
#include "console/handles/mixer_fx_return.hpp"
#include "console/handles/mixer_stereo_input.hpp"
#include "strip_commands_support.hpp"

namespace qelvo::service::testing {
namespace {

using console::ZuvennMixer;

// A command message and the same operation called on the handles: both must write the same
// frames. The handles' own tests pin their words and raw values; this pins which operation,
// which value and which strips a message reaches.
struct CommandCase {
  // JSON text without a request id, which the harness adds to its own copy when sending. The
  // pointer refers to a string literal, so it stays valid for the whole program. The same text
  // labels failures, so each row should be recognizable from its message alone.
  char const* message;
  // The expected operation, awaited on the service's own mixer through the bridge. The lambdas
  // capture nothing and take the mixer by reference, so the mixer has to outlive the awaitable.
  // This must spell out what the message should reach, including values the command converts on
  // the way: the gate decay row sends 6 and expects the frames of set_gate_decay(4).
  Direct direct;
  // True for the rows whose action is input_record_level, rec_return_level or rec_play. On
  // "vantrel32" these must be refused, while on the other layout they are compared like the rest.
  // The default lets other rows stop after two initializers; since the rows are initialized by
  // position, a new member belongs after this one.
  bool common_layout_only = false;
};

// Returns the table, grouped by message type. Besides plain values, rows pin how loose input is
// read. Switches go by truthiness: "sim", "x", "on" and 1 mean true, while 0 and an empty list
// mean false. Fader and send levels of -99.9, -100 and -120 turn the level off, and a null filter
// value becomes std::nullopt. Bus names ignore case and spaces, so "aux 3" and "AUX 2 " both work.
// "field" is accepted in place of "action", and an "auxiliary" of 0 gives way to "bus".
std::vector<CommandCase> const& command_cases() {
  // Built once, on the first call, and shared by both layouts, so rows must not depend on the
  // model under test. The entity also decides which setter an action maps to: an "eq" message goes
  // to the channel equalizer setters for input, digital and fx_return, but to the graphic
  // equalizer setters for aux and the masters, which is why band 12 is usable on aux 1. The
  // digital strip needs no index, and a row with index 7 shows that a given one is ignored.
  static std::vector<CommandCase> const cases{
      // control on an input strip
      {R"({"type": "control", "entity": "input", "index": 3, "action": "fader", "value": -10})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(3).set_fader_db(-10); }},
      {R"({"type": "control", "entity": "input", "index": 3, "field": "fader", "value": 5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(3).set_fader_db(5); }},
      {R"({"type": "control", "entity": "input", "index": 2, "action": "fader", "value": -99.9})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(2).set_fader_off(); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "mute", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_mute(true); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "solo", "value": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_solo(true); }},
      {R"({"type": "control", "entity": "input", "index": 5, "action": "gain", "value": 30})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(5).set_gain_db(30); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "pan", "value": -0.5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_pan(-0.5); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "phantom", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_phantom_power(true); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "phase", "value": false})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_phase_inverted(false); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "delay", "value": 2.25})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_delay_ms(2.25); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "monitor_pre", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_monitor_pre_fader(true); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "eq_on", "value": "sim"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_eq_enabled(true); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "eq_on", "value": []})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_eq_enabled(false); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "hpf", "value": 150})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_high_pass_hz(150); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "hpf", "value": null})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_high_pass_hz(std::nullopt); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "lpf", "value": 1000})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_low_pass_hz(1000); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "hpf_filter_raw", "value": 22})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_high_pass_filter_raw(22); }},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "lpf_filter_raw", "value": 23.0})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_low_pass_filter_raw(23); }},
      {R"({"type": "control", "entity": "input", "index": 2, "action": "hiz", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(2).set_high_impedance(true); }},
      {R"({"type": "control", "entity": "input", "index": 2, "action": "input_record_level", "value": 80})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(2).set_input_record_level(80); }, true},
      {R"({"type": "control", "entity": "input", "index": 2, "action": "rec_return_level", "value": 40})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(2).set_rec_return_level(40); }, true},
      {R"({"type": "control", "entity": "input", "index": 2, "action": "rec_play", "value": "x"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(2).set_rec_play_source(true); }, true},
      // control on the other strips
      {R"({"type": "control", "entity": "digital", "action": "fader", "value": -20})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_fader_db(-20); }},
      {R"({"type": "control", "entity": "digital", "index": 7, "action": "fader", "value": -120})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_fader_db(std::nullopt); }},
      {R"({"type": "control", "entity": "digital", "action": "mute", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_mute(true); }},
      {R"({"type": "control", "entity": "digital", "action": "solo", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_solo(true); }},
      {R"({"type": "control", "entity": "digital", "action": "pan", "value": 0.5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_pan(0.5); }},
      {R"({"type": "control", "entity": "digital", "action": "phase", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_phase_inverted(true); }},
      {R"({"type": "control", "entity": "digital", "action": "delay", "value": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_delay_ms(1); }},
      {R"({"type": "control", "entity": "digital", "action": "eq_on", "value": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_eq_enabled(true); }},
      {R"({"type": "control", "entity": "digital", "action": "lpf", "value": null})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_low_pass_hz(std::nullopt); }},
      {R"({"type": "control", "entity": "fx_return", "index": 2, "action": "fader", "value": -3})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(2).set_fader_db(-3); }},
      {R"({"type": "control", "entity": "fx_return", "index": 1, "action": "mute", "value": false})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(1).set_mute(false); }},
      {R"({"type": "control", "entity": "fx_return", "index": 1, "action": "solo", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(1).set_solo(true); }},
      {R"({"type": "control", "entity": "fx_return", "index": 1, "action": "monitor_pre", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(1).set_monitor_pre_fader(true); }},
      {R"({"type": "control", "entity": "fx_return", "index": 2, "action": "hpf", "value": 80})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(2).set_high_pass_hz(80); }},
      {R"({"type": "control", "entity": "fx_return", "index": 2, "action": "lpf_filter_raw", "value": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(2).set_low_pass_filter_raw(1); }},
      {R"({"type": "control", "entity": "aux", "index": 6, "action": "fader", "value": -6})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(6).set_fader_db(-6); }},
      {R"({"type": "control", "entity": "aux", "index": 2, "action": "mute", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(2).set_mute(true); }},
      {R"({"type": "control", "entity": "aux", "index": 2, "action": "phase", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(2).set_phase_inverted(true); }},
      {R"({"type": "control", "entity": "aux", "index": 2, "action": "delay", "value": 3})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(2).set_delay_ms(3); }},
      {R"({"type": "control", "entity": "aux", "index": 2, "action": "monitor_pre", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(2).set_monitor_pre_fader(true); }},
      {R"({"type": "control", "entity": "aux", "index": 2, "action": "eq_on", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(2).set_eq_enabled(true); }},
      {R"({"type": "control", "entity": "aux", "index": 2, "action": "geq_on", "value": "on"})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(2).set_graphic_eq_enabled(true); }},
      {R"({"type": "control", "entity": "aux", "index": 2, "action": "hpf_filter_raw", "value": 2})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(2).set_high_pass_filter_raw(2); }},
      {R"({"type": "control", "entity": "master_l", "action": "fader", "value": 0})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("L").set_fader_db(0.0); }},
      {R"({"type": "control", "entity": "master_r", "action": "solo", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("R").set_solo(true); }},
      {R"({"type": "control", "entity": "master_r", "action": "mute", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("R").set_mute(true); }},
      {R"({"type": "control", "entity": "master_l", "action": "geq_on", "value": 0})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("L").set_graphic_eq_enabled(false); }},
      {R"({"type": "control", "entity": "master_r", "action": "lpf", "value": 12000})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("R").set_low_pass_hz(12000); }},
      {R"({"type": "control", "entity": "dca", "index": 2, "action": "fader", "value": -15})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.dca(2).set_fader_db(-15); }},
      {R"({"type": "control", "entity": "dca", "index": 4, "action": "fader", "value": -100})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.dca(4).set_fader_db(std::nullopt); }},
      {R"({"type": "control", "entity": "dca", "index": 1, "action": "enabled", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.dca(1).set_enabled(true); }},
      {R"({"type": "control", "entity": "dca", "index": 1, "field": "enabled", "value": 0})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.dca(1).set_enabled(false); }},
      // send
      {R"({"type": "send", "entity": "input", "index": 5, "bus": "AUX2", "value": -6.5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(5).set_aux_send_db(2, -6.5); }},
      {R"({"type": "send", "entity": "input", "index": 5, "bus": "aux 3", "value": 0})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(5).set_aux_send_db(3, 0.0); }},
      {R"({"type": "send", "entity": "input", "index": 1, "bus": "AUX2", "value": -99.9})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_aux_send_db(2, std::nullopt); }},
      {R"({"type": "send", "entity": "input", "index": 1, "bus": "fx2", "value": -12})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_fx_send_db(2, -12); }},
      {R"({"type": "send", "entity": "input", "index": 1, "bus": "l", "value": -1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_main_send_db("L", -1); }},
      {R"({"type": "send", "entity": "digital", "bus": "FX1", "value": -4})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_fx_send_db(1, -4); }},
      {R"({"type": "send", "entity": "digital", "bus": "R", "value": -4})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_main_send_db("R", -4); }},
      {R"({"type": "send", "entity": "fx_return", "index": 1, "bus": "AUX4", "value": -30})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(1).set_aux_send_db(4, -30); }},
      {R"({"type": "send", "entity": "fx_return", "index": 2, "bus": "L", "value": -100})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(2).set_main_send_db("L", std::nullopt); }},
      // send_pre
      {R"({"type": "send_pre", "entity": "input", "index": 1, "bus": "AUX 2 ", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_aux_send_pre_fader(2, true); }},
      {R"({"type": "send_pre", "entity": "input", "index": 1, "auxiliary": 2, "value": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_aux_send_pre_fader(2, true); }},
      {R"({"type": "send_pre", "entity": "input", "index": 1, "auxiliary": 0, "bus": "AUX3", "value": 1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_aux_send_pre_fader(3, true); }},
      {R"({"type": "send_pre", "entity": "input", "index": 1, "bus": "FX1", "value": 0})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_fx_send_pre_fader(1, false); }},
      {R"({"type": "send_pre", "entity": "input", "index": 1, "bus": "r", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_main_send_pre_fader("R", true); }},
      {R"({"type": "send_pre", "entity": "digital", "bus": "AUX1", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_aux_send_pre_fader(1, true); }},
      {R"({"type": "send_pre", "entity": "fx_return", "index": 1, "bus": "AUX4", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(1).set_aux_send_pre_fader(4, true); }},
      {R"({"type": "send_pre", "entity": "fx_return", "index": 1, "bus": "L", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(1).set_main_send_pre_fader("L", true); }},
      // dynamics
      {R"({"type": "dynamics", "entity": "input", "index": 1, "section": "gate", "action": "on", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_gate_enabled(true); }},
      {R"({"type": "dynamics", "entity": "input", "index": 1, "section": "gate", "action": "threshold", "value": -40})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_gate_threshold_db(-40); }},
      {R"({"type": "dynamics", "entity": "input", "index": 1, "section": "gate", "action": "attack", "value": 10})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_gate_attack_ms(10); }},
      {R"({"type": "dynamics", "entity": "input", "index": 1, "section": "gate", "action": "decay", "value": 6})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_gate_decay(4); }},
      {R"({"type": "dynamics", "entity": "input", "index": 1, "section": "gate", "field": "hold", "value": 12.5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_gate_hold_ms(12.5); }},
      {R"({"type": "dynamics", "entity": "digital", "section": "gate", "action": "on", "value": false})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_gate_enabled(false); }},
      {R"({"type": "dynamics", "entity": "input", "index": 1, "section": "comp", "action": "on", "value": true})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_compressor_enabled(true); }},
      {R"({"type": "dynamics", "entity": "input", "index": 1, "section": "comp", "action": "ratio", "value": 4})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_compressor_ratio(4); }},
      {R"({"type": "dynamics", "entity": "digital", "section": "comp", "action": "attack", "value": 0.1})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_compressor_attack_ms(0.1); }},
      {R"({"type": "dynamics", "entity": "aux", "index": 3, "section": "comp", "action": "release", "value": 500})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(3).set_compressor_release_ms(500); }},
      {R"({"type": "dynamics", "entity": "master_l", "section": "comp", "action": "threshold", "value": -20})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("L").set_compressor_threshold_db(-20); }},
      {R"({"type": "dynamics", "entity": "master_r", "section": "comp", "action": "makeup", "value": 6})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("R").set_compressor_makeup_db(6); }},
      // eq
      {R"({"type": "eq", "entity": "input", "index": 1, "band": 2, "action": "gain", "value": 4.5})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_eq_gain_db(2, 4.5); }},
      {R"({"type": "eq", "entity": "input", "index": 1, "band": 3, "action": "q", "value": 0.7})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_eq_q(3, 0.7); }},
      {R"({"type": "eq", "entity": "input", "index": 1, "band": 4, "action": "frequency", "value": 8000})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_eq_frequency_hz(4, 8000); }},
      {R"({"type": "eq", "entity": "input", "index": 1, "band": 1, "field": "kind", "value": 2})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.channel(1).set_eq_raw(1, 2); }},
      {R"({"type": "eq", "entity": "digital", "band": 1, "action": "gain", "value": -3})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.digital_input().set_eq_gain_db(1, -3); }},
      {R"({"type": "eq", "entity": "fx_return", "index": 2, "band": 4, "action": "q", "value": 2})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.fx_return(2).set_eq_q(4, 2); }},
      {R"({"type": "eq", "entity": "aux", "index": 1, "band": 12, "action": "gain", "value": -6})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(1).set_graphic_eq_gain_db(12, -6); }},
      {R"({"type": "eq", "entity": "aux", "index": 1, "band": 3, "action": "frequency", "value": 250})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.aux_bus(1).set_graphic_eq_frequency_hz(3, 250); }},
      {R"({"type": "eq", "entity": "master_r", "band": 7, "action": "q", "value": 1.4})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("R").set_graphic_eq_q(7, 1.4); }},
      {R"({"type": "eq", "entity": "master_l", "band": 5, "action": "kind", "value": 3})",
       [](ZuvennMixer& m) -> net::awaitable<void> { co_await m.master("L").set_graphic_eq_raw(5, 3); }},
      // eq_preset: filters first, then each band's fields in the order frequency, gain, q, kind
      {R"({"type": "eq_preset", "entity": "input", "index": 2, "hpf": 100, "lpf": null,
           "bands": [{"kind": 1, "q": 1, "gain": 2, "frequency": 100}, {}, {"gain": -4}, {"q": 3}]})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // The handle is a local of the coroutine, so it lives across all the suspensions below.
         // Each co_await finishes before the next call starts, which fixes the order of the
         // expected frames.
         auto const c = m.channel(2);
         co_await c.set_high_pass_hz(100);
         // A null "lpf" is still an instruction and has to produce a write. Leaving the key out is
         // different: the aux preset below has no "hpf" and expects no high-pass call.
         co_await c.set_low_pass_hz(std::nullopt);
         // Bands are numbered from 1 by their place in the array, so the first object is band 1.
         // Its keys are listed in the message as kind, q, gain, frequency, the reverse of the
         // calls here, so a command that wrote fields in message order would fail.
         co_await c.set_eq_frequency_hz(1, 100);
         co_await c.set_eq_gain_db(1, 2);
         co_await c.set_eq_q(1, 1);
         // "kind" is passed on through the raw setter, just as in the single "eq" row that sends
         // kind 2 for band 1.
         co_await c.set_eq_raw(1, 1);
         // The second object is empty, so band 2 gets no write but still takes up its place: the
         // gain of -4 in the third object belongs to band 3. The fields missing from that object
         // are left alone rather than reset.
         co_await c.set_eq_gain_db(3, -4);
         // The fourth object holds only q, giving one call for band 4. In total the preset makes
         // eight calls: two filters, four fields of band 1, and one field each of bands 3 and 4.
         co_await c.set_eq_q(4, 3);
       }},
      {R"({"type": "eq_preset", "entity": "aux", "index": 2, "lpf": 9000,
           "bands": [{}, {}, {}, {}, {}, {}, {"gain": 3, "frequency": 5000}]})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // Same preset message on an aux, where the bands go to the graphic equalizer setters
         // while the filter setter keeps its name.
         auto const bus = m.aux_bus(2);
         co_await bus.set_low_pass_hz(9000);
         // Six empty objects come first, so the only filled one is number seven. This also shows
         // that a preset can go past the four bands used in the input and fx_return rows.
         co_await bus.set_graphic_eq_frequency_hz(7, 5000);
         // The message names gain before frequency, yet gain is expected second, following the
         // fixed field order.
         co_await bus.set_graphic_eq_gain_db(7, 3);
       }},
      {R"({"type": "eq_preset", "entity": "fx_return", "index": 1, "hpf": null, "bands": [{}, {"q": 2}, {}, {}]})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // The null high-pass is the only filter key in this message, so no low-pass call may
         // follow. The temporary handle lives until the end of the full expression, which includes
         // the co_await.
         co_await m.fx_return(1).set_high_pass_hz(std::nullopt);
         // Only the second of four objects has a field. The empty ones after it must add nothing,
         // just like the empty one before it.
         co_await m.fx_return(1).set_eq_q(2, 2);
       }},
      // master_pair: both main faders in one frame
      {R"({"type": "master_pair", "action": "fader", "value": -10})",
       [](ZuvennMixer& m) -> net::awaitable<void> {
         // Both writes are collected first so that they go out in a single call. Two separate
         // fader calls would be recorded as two frames, and the comparison would fail even with
         // equal values, because it also covers how writes are grouped.
         std::vector<console::ParameterWrite> faders;
         // write_parameters takes raw values, not decibels, so the expected number is given
         // directly: the command's -10 has to arrive as 1100 on both mains.
         faders.push_back({m.master("L").parameter(0), 1100});
         // Right follows left, and the command has to list the two in the same order.
         faders.push_back({m.master("R").parameter(0), 1100});
         // The vector is handed over to the call and must not be used afterwards.
         co_await m.write_parameters(std::move(faders));
       }},
  };
  // The reference stays valid until the program exits, since the table is a function-local static.
  return cases;
}

// Combines the harness with a model name as test parameter. WithParamInterface adds only GetParam,
// leaving the harness as the one source of the test fixture base. Each parameter value gets its
// own fixture object, so the request counter starts over for each layout.
class StripCommandWrites : public StripCommandHarness, public ::testing::WithParamInterface<char const*> {};

// Runs every row against one started console. The checks in the loop are non-fatal, so a failing
// row is reported and the remaining rows still run.
TEST_P(StripCommandWrites, write_what_the_handles_write) {
  // Leaves loops at their default of off, so background traffic does not mix into the recorded
  // frames. It also clears the input, aux and main links, so a row for channel 3 is not joined by
  // a write for its pair partner.
  start_on(GetParam());
  // The parameter is a char pointer, so it is turned into a std::string to compare the text.
  // Comparing the pointers directly would compare addresses.
  bool const wide = std::string(GetParam()) == "vantrel32";
  for (auto const& c : command_cases()) {
    // Adds the message text to any failure raised in this iteration, including those raised inside
    // the harness helpers, which could not otherwise be told apart by row.
    SCOPED_TRACE(c.message);
    auto const message = parse(c.message);
    if (c.common_layout_only && wide) {
      // Demands the full error text, no console traffic but reads, and an unchanged connection
      // count, so the refusal may neither write part of the command nor cost the console link.
      expect_refused(message, "VT32 per-channel record level/return/play parameters are not confirmed");
      // The comparison below would fail for a refused row, because writes_of expects an "ack"
      // reply. The direct operation is therefore not run on this layout either.
      continue;
    }
    // The frames are copied out of the simulator's record here, before the direct run clears it.
    auto const sent = writes_of(message);
    // Without this check, a command that was acknowledged but wrote nothing would pass whenever
    // the direct call wrote nothing either, since two empty lists are equal.
    EXPECT_FALSE(sent.empty());
    // The direct run finds the console already holding the values the command just wrote. The
    // frames can still match because every row sets an absolute value; a toggling operation would
    // not fit this table. A handle that skipped unchanged values would also fail here. The
    // comparison covers the order of the frames as well as their contents.
    EXPECT_EQ(sent, writes_of(c.direct));
  }
}

// Creates one run of the whole table per name. A model added here gets the full comparison for all
// rows, because only the exact name "vantrel32" switches flagged rows to the refusal check.
INSTANTIATE_TEST_SUITE_P(layouts, StripCommandWrites, ::testing::Values("vantrel16", "vantrel32"));

}  // namespace
}  // namespace qelvo::service::testing
