#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/handles/mixer_buses.hpp"
#include "console/handles/mixer_channel.hpp"
#include "console/handles/mixer_dca.hpp"
#include "console/parameters/block_offsets.hpp"
#include "bad_command_fields.hpp"

namespace qelvo::service::testing {
namespace {

using console::BusOffset;
using console::InputOffset;

class StripCommandRules : public BadFieldHarness {
 protected:
  void SetUp() override {
    start_on("vantrel16");
    layout.configure_model("Vantrel 16");
  }

  int input_word(int strip, int offset) { return layout.channel(strip).parameter(offset); }
  int bus_word(console::MixerAuxBus const& bus, int offset) { return bus.parameter(offset); }

  console::ZuvennMixer layout{io.get_executor(), "127.0.0.1"};  // addresses only, never connected
};

TEST_F(StripCommandRules, write_the_raw_values_of_the_edge_cases) {
  struct Case {
    char const* message;
    Frames frames;
  };
  auto const aux3 = layout.aux_bus(3);
  auto const main_l = layout.master("L");
  auto const main_r = layout.master("R");
  std::vector<Case> const cases{
      {R"({"type": "control", "entity": "input", "index": 3, "action": "fader", "value": -100})",
       {{{input_word(3, InputOffset::FADER), 0}}}},
      {R"({"type": "control", "entity": "input", "index": 3, "action": "fader", "value": -10})",
       {{{input_word(3, InputOffset::FADER), 1100}}}},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "pan", "value": 0.25})",
       {{{input_word(1, InputOffset::PAN), 125}}}},
      {R"({"type": "control", "entity": "aux", "index": 3, "action": "fader", "value": -99.95})",
       {{{bus_word(aux3, BusOffset::FADER), 0}}}},
      {R"({"type": "control", "entity": "dca", "index": 2, "action": "fader", "value": -10})",
       {{{layout.dca(2).parameter(1), 1100}}}},
      {R"({"type": "control", "entity": "dca", "index": 2, "action": "enabled", "value": true})",
       {{{layout.dca(2).parameter(0), 1}}}},
      {R"({"type": "master_pair", "action": "fader", "value": 0})",
       {{{bus_word(main_l, BusOffset::FADER), 1200}, {bus_word(main_r, BusOffset::FADER), 1200}}}},
      {R"({"type": "master_pair", "field": "fader", "value": -100})",
       {{{bus_word(main_l, BusOffset::FADER), 0}, {bus_word(main_r, BusOffset::FADER), 0}}}},
      {R"({"type": "master_pair", "action": "fader", "value": -119.95})",
       {{{bus_word(main_l, BusOffset::FADER), 0}, {bus_word(main_r, BusOffset::FADER), 0}}}},
      // Halves go to the even neighbour.
      {R"({"type": "master_pair", "action": "fader", "value": 0.25})",
       {{{bus_word(main_l, BusOffset::FADER), 1202}, {bus_word(main_r, BusOffset::FADER), 1202}}}},
      {R"({"type": "master_pair", "action": "fader", "value": 0.75})",
       {{{bus_word(main_l, BusOffset::FADER), 1208}, {bus_word(main_r, BusOffset::FADER), 1208}}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(writes_of(parse(c.message)), c.frames);
  }
}

TEST_F(StripCommandRules, snap_the_gate_decay_to_its_steps) {
  std::pair<double, int> const cases[] = {{3, 2}, {6, 4}, {12, 8}, {24, 16}, {100, 32}, {0, 2}, {5, 4}, {-7, 2}};
  for (auto const& [sent, written] : cases) {
    SCOPED_TRACE(sent);
    Json message = parse(R"({"type": "dynamics", "entity": "input", "index": 2, "section": "gate", "action": "decay"})");
    message["value"] = sent;
    EXPECT_EQ(writes_of(message), (Frames{{{input_word(2, InputOffset::GATE_DECAY), written}}}));
  }
}

TEST_F(StripCommandRules, act_on_the_linked_partner_too) {
  link_at_console(0b11, 0b10);  // inputs 1-2 and 3-4, aux 3-4
  auto const aux3 = layout.aux_bus(3);
  auto const aux4 = layout.aux_bus(4);
  auto const main_l = layout.master("L");
  auto const main_r = layout.master("R");
  struct Case {
    char const* message;
    Frames frames;
  };
  std::vector<Case> const cases{
      {R"({"type": "control", "entity": "input", "index": 3, "action": "fader", "value": -100})",
       {{{input_word(3, InputOffset::FADER), 0}}, {{input_word(4, InputOffset::FADER), 0}}}},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "pan", "value": 0.25})",
       {{{input_word(1, InputOffset::PAN), 125}}, {{input_word(2, InputOffset::PAN), 75}}}},
      {R"({"type": "control", "entity": "input", "index": 2, "action": "pan", "value": -1})",
       {{{input_word(2, InputOffset::PAN), 0}}, {{input_word(1, InputOffset::PAN), 200}}}},
      {R"({"type": "send", "entity": "input", "index": 4, "bus": "AUX1", "value": -100})",
       {{{input_word(4, InputOffset::AUX1), 0}}, {{input_word(3, InputOffset::AUX1), 0}}}},
      {R"({"type": "control", "entity": "aux", "index": 4, "action": "fader", "value": -10})",
       {{{bus_word(aux4, BusOffset::FADER), 1100}}, {{bus_word(aux3, BusOffset::FADER), 1100}}}},
      {R"({"type": "control", "entity": "master_l", "linked": true, "action": "fader", "value": -10})",
       {{{bus_word(main_l, BusOffset::FADER), 1100}}, {{bus_word(main_r, BusOffset::FADER), 1100}}}},
      {R"({"type": "control", "entity": "master_r", "linked": true, "action": "fader", "value": -10})",
       {{{bus_word(main_r, BusOffset::FADER), 1100}}}},
      // A partner named by the front-end is never taken.
      {R"({"type": "control", "entity": "input", "index": 5, "action": "fader", "value": -10,
           "_linked_partner": {"entity": "input", "index": 9}})",
       {{{input_word(5, InputOffset::FADER), 1100}}}},
      {R"({"type": "control", "entity": "input", "index": 1, "action": "fader", "value": -10,
           "_linked_partner": {"entity": "input", "index": 9}})",
       {{{input_word(1, InputOffset::FADER), 1100}}, {{input_word(2, InputOffset::FADER), 1100}}}},
  };
  // The send words also hold the pre-fader flag, which a level write keeps: start from clear words.
  sim->set_parameters({{static_cast<console::ParameterNumber>(input_word(3, InputOffset::AUX1)), 0},
                       {static_cast<console::ParameterNumber>(input_word(4, InputOffset::AUX1)), 0}});
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(writes_of(parse(c.message)), c.frames);
  }
  link_at_console(0b11, 0b10, true);
  EXPECT_EQ(writes_of(parse(R"({"type": "control", "entity": "master_r", "action": "mute", "value": true})")),
            (Frames{{{bus_word(main_r, BusOffset::MUTE), 0}}, {{bus_word(main_l, BusOffset::MUTE), 0}}}));
}

TEST_F(StripCommandRules, refuse_with_the_exact_texts_and_write_nothing) {
  struct Case {
    char const* message;
    char const* text;
  };
  Case const cases[] = {
      {R"({"type": "foo"})", "Comando desconhecido: foo"},
      {R"({"entity": "input"})", "Comando desconhecido: "},
      {R"({"type": "control", "entity": "bus", "action": "fader", "value": 0})", "Entidade desconhecida: bus"},
      {R"({"type": "control", "action": "fader", "value": 0})", "Entidade desconhecida: "},
      {R"({"type": "control", "entity": "input", "index": 17, "action": "fader", "value": 0})",
       "input strip must be between 1 and 16"},
      {R"({"type": "control", "entity": "aux", "index": 2, "action": "solo", "value": true})",
       "Controle não suportado para aux: solo"},
      {R"({"type": "control", "entity": "input", "action": "enabled", "value": true})",
       "Controle não suportado para input: enabled"},
      {R"({"type": "control", "entity": "digital", "action": "gain", "value": 10})",
       "Controle não suportado para digital: gain"},
      {R"({"type": "control", "entity": "fx_return", "action": "phase", "value": true})",
       "Controle não suportado para fx_return: phase"},
      {R"({"type": "control", "entity": "master_l", "action": "pan", "value": 0})",
       "Controle não suportado para master_l: pan"},
      {R"({"type": "control", "entity": "input", "action": "volume", "value": 0})",
       "Controle não suportado para input: volume"},
      {R"({"type": "control", "entity": "input", "value": 0})", "Controle não suportado para input: "},
      {R"({"type": "control", "entity": "input", "action": "fader", "value": 11})",
       "fader level must be between -100 dB and +10 dB"},
      {R"({"type": "dynamics", "entity": "fx_return", "section": "comp", "action": "threshold", "value": -10})",
       "Dinâmica não suportada: comp.threshold"},
      {R"({"type": "dynamics", "entity": "aux", "section": "gate", "action": "on", "value": true})",
       "Dinâmica não suportada: gate.on"},
      {R"({"type": "dynamics", "entity": "input", "section": "gate", "action": "ratio", "value": 2})",
       "Dinâmica não suportada: gate.ratio"},
      {R"({"type": "dynamics", "entity": "input", "action": "on", "value": true})", "Campo section é obrigatório"},
      {R"({"type": "send", "entity": "input", "bus": "MON", "value": 0})", "Destino de envio inválido"},
      {R"({"type": "send", "entity": "input", "bus": "AUX", "value": 0})", "Destino de envio inválido"},
      {R"({"type": "send", "entity": "input", "value": 0})", "Campo bus é obrigatório"},
      {R"({"type": "send", "entity": "aux", "bus": "AUX1", "value": 0})", "Envio não suportado para aux"},
      {R"({"type": "send", "entity": "master_r", "bus": "L", "value": 0})", "Envio não suportado para master_r"},
      {R"({"type": "send", "entity": "fx_return", "bus": "FX1", "value": 0})", "Envio não suportado para fx_return"},
      {R"({"type": "send", "entity": "input", "bus": "AUX9", "value": 0})", "auxiliary must be between 1 and 8"},
      {R"({"type": "send_pre", "entity": "fx_return", "bus": "FX1", "value": true})",
       "PRE/PÓS não suportado para esta fonte"},
      {R"({"type": "send_pre", "entity": "aux", "bus": "AUX1", "value": true})",
       "PRE/PÓS não suportado para esta fonte"},
      {R"({"type": "send_pre", "entity": "input", "bus": "MON", "value": true})", "Destino PRE/PÓS inválido"},
      {R"({"type": "send_pre", "entity": "input", "value": true})", "Destino PRE/PÓS inválido"},
      {R"({"type": "send_pre", "entity": "input", "auxiliary": 0, "value": true})", "Destino PRE/PÓS inválido"},
      {R"({"type": "eq", "entity": "input", "band": 1, "action": "width", "value": 1})", "Campo de EQ inválido"},
      {R"({"type": "eq", "entity": "input", "action": "gain", "value": 1})", "Campo band é obrigatório"},
      {R"({"type": "eq_preset", "entity": "input", "bands": [{}, {}, {}, {}, {}]})", "Preset de EQ deve possuir 4 bandas"},
      {R"({"type": "eq_preset", "entity": "input", "hpf": 100})", "Preset de EQ deve possuir 4 bandas"},
      {R"({"type": "eq_preset", "entity": "master_l", "bands": [{}, {}, {}, {}]})", "Preset de EQ deve possuir 7 bandas"},
      {R"({"type": "eq_preset", "entity": "input", "hpf": 100, "bands": [{}, {}, {"gain": "alto"}, {}]})",
       "Campo gain deve ser um número"},
      {R"({"type": "master_pair", "value": 0})", "Controle de link inválido"},
      {R"({"type": "master_pair", "action": "mute", "value": true})", "Controle de link inválido"},
      {R"({"type": "master_pair", "action": "fader", "value": 7000})", "value must fit in two bytes"},
      {R"({"type": "control", "entity": "dca", "index": 5, "action": "fader", "value": 0})",
       "DCA must be between 1 and 4"},
      {R"({"type": "control", "entity": "dca", "index": 1, "action": "mute", "value": true})",
       "Controle não suportado para dca: mute"},
      {R"({"type": "control", "entity": "dca", "index": 1, "action": "hpf", "value": 100})",
       "Controle não suportado para dca: hpf"},
      {R"({"type": "send", "entity": "dca", "index": 1, "bus": "AUX1", "value": 0})", "Envio não suportado para dca"},
      {R"({"type": "send_pre", "entity": "dca", "index": 1, "bus": "AUX1", "value": true})",
       "PRE/PÓS não suportado para esta fonte"},
      {R"({"type": "dynamics", "entity": "dca", "section": "comp", "action": "on", "value": true})",
       "Dinâmica não suportada: comp.on"},
      {R"({"type": "eq", "entity": "dca", "band": 1, "action": "gain", "value": 1})", "EQ não suportado para dca"},
      {R"({"type": "eq_preset", "entity": "dca", "bands": [{"gain": 1}, {}, {}, {}]})", "EQ não suportado para dca"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.message);
    expect_refused(parse(c.message), c.text);
  }
}

TEST_F(StripCommandRules, acknowledge_with_the_revision_and_hint_a_refresh_after_commands_that_are_not_live) {
  // The first command also tells the sockets that the console is online; start after it.
  EXPECT_EQ(command(parse(R"({"type": "control", "entity": "input", "index": 2, "action": "mute", "value": true})"))
                .value("type", ""),
            "ack");
  while (receive(*client, std::chrono::milliseconds(100))) {
  }
  auto const other = open();
  Json message = parse(R"({"type": "control", "entity": "input", "index": 1, "action": "mute", "value": true})");
  message["request_id"] = "m-1";
  send(*client, message);
  auto const ack = receive(*client);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->value("type", ""), "ack");
  EXPECT_EQ(ack->value("message", ""), "Comando aplicado");
  EXPECT_EQ(ack->value("request_id", ""), "m-1");
  EXPECT_EQ(ack->value("control_revision", 0), hub->control_revision());
  EXPECT_EQ(receive(*client), Json({{"type", "refresh_hint"}}));
  EXPECT_EQ(receive(*other), Json({{"type", "refresh_hint"}}));

  auto const before = hub->control_revision();
  message["live"] = true;
  message["request_id"] = 0;
  send(*client, message);
  auto const live_ack = receive(*client);
  ASSERT_TRUE(live_ack);
  EXPECT_EQ(live_ack->value("control_revision", 0), before + 1);
  EXPECT_FALSE(live_ack->contains("request_id"));
  EXPECT_EQ(receive(*client, std::chrono::milliseconds(200)), std::nullopt);
  EXPECT_EQ(receive(*other, std::chrono::milliseconds(50)), std::nullopt);
}

std::vector<Base> const& variant_bases() {
  // Raw words where 0 is a value of their own.
  static Json const raw_words = Json::parse(R"(["texto", {"a": 1}, [1], 2.5, -1, 99999, 1e300, "NaN", true, null])");
  static Json const band_objects = Json::parse(R"(["texto", null, [1], true, "NaN", 1e300])");
  static Json const auxiliaries = Json::parse(R"(["texto", {"a": 1}, [1], 2.5, -1, 99, 1e300, true])");
  static Json const buses = Json::parse(R"([{"a": 1}, null, 42, [1], "AUX99", "AUX-1", "AUX", "FX9", "LR", "NaN"])");
  static Json const bands = Json::parse(R"(["texto", {"a": 1}, null, 42, [1, 2, 3, 4], [{}, {}, {}]])");
  using P = Json::json_pointer;
  static std::vector<Base> const bases{
      {R"({"type": "control", "entity": "input", "index": 3, "action": "gain", "value": 20})",
       {{P("/entity"), &BAD_TEXTS}, {P("/index"), &BAD_INDICES}, {P("/action"), &BAD_TEXTS}, {P("/value"), &BAD_NUMBERS}}},
      {R"({"type": "control", "entity": "input", "index": 3, "action": "fader", "value": -20})",
       {{P("/value"), &BAD_NUMBERS}}},
      {R"({"type": "control", "entity": "aux", "index": 3, "action": "mute", "value": true})",
       {{P("/index"), &BAD_INDICES}, {P("/value"), &BAD_SWITCHES}}},
      {R"({"type": "control", "entity": "input", "index": 3, "action": "hpf", "value": 100})",
       {{P("/value"), &BAD_INDICES}}},
      {R"({"type": "control", "entity": "input", "index": 3, "action": "hpf_filter_raw", "value": 1})",
       {{P("/value"), &raw_words}}},
      {R"({"type": "send", "entity": "input", "index": 3, "bus": "AUX2", "value": -10})",
       {{P("/index"), &BAD_INDICES}, {P("/bus"), &buses}, {P("/value"), &BAD_NUMBERS}}},
      {R"({"type": "send_pre", "entity": "fx_return", "index": 1, "bus": "AUX2", "value": true})",
       {{P("/index"), &BAD_INDICES}, {P("/bus"), &buses}}},
      {R"({"type": "send_pre", "entity": "input", "index": 3, "auxiliary": 2, "value": true})",
       {{P("/auxiliary"), &auxiliaries}}},
      {R"({"type": "dynamics", "entity": "input", "index": 3, "section": "comp", "action": "threshold", "value": -10})",
       {{P("/index"), &BAD_INDICES}, {P("/section"), &BAD_TEXTS}, {P("/action"), &BAD_TEXTS},
        {P("/value"), &BAD_NUMBERS}}},
      {R"({"type": "dynamics", "entity": "digital", "section": "gate", "action": "on", "value": true})",
       {{P("/value"), &BAD_SWITCHES}}},
      {R"({"type": "eq", "entity": "input", "index": 3, "band": 2, "action": "gain", "value": 3})",
       {{P("/index"), &BAD_INDICES}, {P("/band"), &BAD_REQUIRED_INDICES}, {P("/action"), &BAD_TEXTS},
        {P("/value"), &BAD_NUMBERS}}},
      {R"({"type": "eq", "entity": "aux", "index": 3, "band": 9, "action": "gain", "value": 3})",
       {{P("/band"), &BAD_REQUIRED_INDICES}}},
      // A preset writes field after field: each base puts its bad field first in line.
      {R"({"type": "eq_preset", "entity": "input", "index": 3, "hpf": 100, "bands": [{}, {}, {}, {"q": 1}]})",
       {{P("/index"), &BAD_INDICES}, {P("/hpf"), &BAD_INDICES}, {P("/bands"), &bands}, {P("/bands/3/q"), &BAD_SWITCHES}}},
      {R"({"type": "eq_preset", "entity": "input", "index": 3, "lpf": 8000, "bands": [{}, {}, {}, {}]})",
       {{P("/lpf"), &BAD_INDICES}}},
      {R"({"type": "eq_preset", "entity": "input", "index": 3, "bands": [{"gain": 1}, {}, {}, {}]})",
       {{P("/bands/0/gain"), &BAD_NUMBERS}, {P("/bands/0"), &band_objects}}},
      {R"({"type": "eq_preset", "entity": "aux", "index": 3, "bands": [{}, {}, {}, {}, {}, {}, {"kind": 1}]})",
       {{P("/bands/6/kind"), &raw_words}}},
      {R"({"type": "master_pair", "action": "fader", "value": -10})",
       {{P("/action"), &BAD_TEXTS}, {P("/value"), &BAD_NUMBERS}}},
      {R"({"type": "control", "entity": "dca", "index": 2, "action": "fader", "value": -10})",
       {{P("/index"), &BAD_INDICES}, {P("/value"), &BAD_NUMBERS}}},
      {R"({"type": "control", "entity": "dca", "index": 2, "action": "enabled", "value": true})",
       {{P("/value"), &BAD_SWITCHES}}},
  };
  return bases;
}

TEST_F(StripCommandRules, refuse_every_bad_field_and_keep_serving) {
  refuse_every_bad_field_and_keep_serving(variant_bases());
}

}  // namespace
}  // namespace qelvo::service::testing
