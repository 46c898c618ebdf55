// Show files without a console: the file format and its checks, the areas and safes, the plan
// of a restore and the changes in the engineer's words.
#include "service/shows/show_file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/models/input_offsets.hpp"
#include "console/parameters/address_map.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/state_parameters.hpp"
#include "errors.hpp"
#include "service/shows/show_areas.hpp"
#include "service/shows/show_changes.hpp"
#include "service/shows/show_plan.hpp"
#include "support/expect_error.hpp"

namespace qelvo::service {
namespace {

using console::InputOffset;
using console::MixerModel;
using qelvo::testing::expect_error;

MixerModel const& model(std::string_view key) { return *model_for_key(key); }

// Channels count from 1. The model supplies both the channel's base and the place of the word
// within the strip, which differs between layouts.
int input_word(MixerModel const& m, int channel, int offset) {
  return m.input_processing_base(channel) + m.input_processing_offset(offset);
}

// A show of `m` whose every word is 0 but those given, with one channel named.
ShowFile sample_show(MixerModel const& m, console::ParameterMap words = {}, std::string name_of_3 = "Bumbo") {
  // Object names are indexed from 0, so index 2 is channel 3. Object 0 has an empty name, which
  // must survive like any other.
  return show_from_console("Culto", m, words, {{2, name_of_3}, {0, ""}}, "2026-03-14T09:15:02Z", "0.1.0-dev");
}

TEST(show_file, round_trips_through_its_document_without_the_active_scene) {
  for (auto const& m : console::MODELS) {
    SCOPED_TRACE(m.key);
    // The fader word must come back; the active scene, parameter 4979, must be left out, because
    // it is part of the console's state but not of a show.
    console::ParameterMap words{{static_cast<console::ParameterNumber>(input_word(m, 1, InputOffset::FADER)), 1100},
                                {static_cast<console::ParameterNumber>(console::ACTIVE_SCENE_PARAMETER), 5}};
    auto const show = sample_show(m, words);
    auto const document = show_document(show);
    EXPECT_EQ(document.at("format"), "qelvo-mixer-show");
    EXPECT_FALSE(document.at("parameters").contains("4979"));
    // One fewer than the state parameters, for the scene. Words missing from the map are written
    // too, as 0, so the document is whole.
    EXPECT_EQ(document.at("parameters").size(), console::state_parameters(m).size() - 1);
    // Goes through the file's text and not just the JSON object, so writing and reading are both
    // covered.
    auto const back = parse_show(parse_json(json_file_text(document)));
    EXPECT_EQ(back.model, &m);
    EXPECT_EQ(back.name, "Culto");
    EXPECT_EQ(back.saved_at, "2026-03-14T09:15:02Z");
    // Comparing with the show as first built also proves that the scene was dropped when it was
    // made, not merely when it was written.
    EXPECT_EQ(back.parameters, show.parameters);
    EXPECT_EQ(back.object_names, show.object_names);
  }
}

TEST(show_file, refuses_a_file_that_is_not_a_whole_show_of_a_known_model) {
  auto const valid = show_document(sample_show(model("vantrel16")));
  // Each case damages one thing in a valid document, so the message must come from the check for
  // that thing.
  struct Case {
    std::string_view name;
    std::function<void(Json&)> spoil;
    std::string message;
  };
  // Some cases sit right at a limit. 65536 is one more than a 16-bit word holds, and 32 letters
  // are one byte more than a name may have. "064" names the same number as "64" but is refused, so
  // a word has a single spelling. A show name of blanks counts as missing.
  Case const cases[] = {
      {"format", [](Json& d) { d["format"] = "qelvo-mixer-musicians"; }, "Arquivo de show incompatível com o Qelvo Mixer"},
      {"not an object", [](Json& d) { d = Json::array(); }, "Arquivo de show incompatível com o Qelvo Mixer"},
      {"version", [](Json& d) { d["format_version"] = 2; }, "Versão do arquivo de show não suportada"},
      {"model", [](Json& d) { d["model"] = "vantrel99"; }, "O arquivo de show é de um modelo de mesa desconhecido"},
      {"active scene", [](Json& d) { d["parameters"]["4979"] = 1; }, "O parâmetro 4979 não pertence ao estado da Vantrel 16"},
      {"outside the set", [](Json& d) { d["parameters"]["9000"] = 1; }, "O parâmetro 9000 não pertence ao estado da Vantrel 16"},
      {"leading zero", [](Json& d) { d["parameters"]["064"] = 1; }, "O parâmetro 064 não pertence ao estado da Vantrel 16"},
      {"word too big", [](Json& d) { d["parameters"]["64"] = 65536; }, "O valor do parâmetro 64 deve ser um inteiro de 0 a 65535"},
      {"negative", [](Json& d) { d["parameters"]["64"] = -1; }, "O valor do parâmetro 64 deve ser um inteiro de 0 a 65535"},
      {"fraction", [](Json& d) { d["parameters"]["64"] = 1.5; }, "O valor do parâmetro 64 deve ser um inteiro de 0 a 65535"},
      {"missing word", [](Json& d) { d["parameters"].erase("64"); }, "O arquivo de show não tem todos os parâmetros da Vantrel 16"},
      {"no words", [](Json& d) { d.erase("parameters"); }, "O arquivo de show não contém a lista de parâmetros"},
      {"long name", [](Json& d) { d["object_names"]["3"] = std::string(32, 'a'); }, "O nome do objeto 3 passa de 31 bytes"},
      {"no such object", [](Json& d) { d["object_names"]["40"] = "x"; }, "O objeto 40 não existe na Vantrel 16"},
      {"name not text", [](Json& d) { d["object_names"]["3"] = 3; }, "O nome do objeto 3 deve ser um texto"},
      {"show name", [](Json& d) { d["name"] = "  "; }, "Informe o nome do show"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case, so the damage does not add up.
    auto document = valid;
    c.spoil(document);
    expect_error<ValueError>([&] { parse_show(document); }, c.message);
  }
}

TEST(show_areas, give_every_strip_one_fader_and_one_mute_word) {
  for (auto const& m : console::MODELS) {
    SCOPED_TRACE(m.key);
    std::map<ShowArea, int> words;
    int faders = 0;
    int mutes = 0;
    for (auto const number : show_parameters(m)) {
      auto const word = classify_word(m, number);
      ++words[word.area];
      // The flags are booleans and add 0 or 1, so the sums count fader and mute words.
      faders += word.fader;
      mutes += word.mute;
    }
    // An area that got no word reads as 0 from the map and fails here.
    for (auto const area : SHOW_AREAS) EXPECT_GT(words[area], 0) << area_key(area);
    // The auxiliaries plus main L and main R.
    int const buses = m.auxiliary_count + 2;
    // The 2 after the inputs stands for the left and right halves of the digital input, which have
    // a fader and a mute each. The two sums differ in their last term: a DCA adds a fader but no
    // mute, a mute group the reverse.
    EXPECT_EQ(faders, m.input_count + 2 + m.effect_count + buses + m.dca_count);
    EXPECT_EQ(mutes, m.input_count + 2 + m.effect_count + buses + m.mute_group_count);
    auto const fader_3 = classify_word(m, static_cast<console::ParameterNumber>(input_word(m, 3, InputOffset::FADER)));
    EXPECT_EQ(fader_3.area, ShowArea::inputs);
    EXPECT_EQ(fader_3.channel, 3);
    EXPECT_TRUE(fader_3.fader);
  }
}

TEST(show_areas, refuse_choices_they_do_not_know) {
  auto const& m = model("krovel20");
  struct Case {
    char const* body;
    std::string message;
  };
  // The Krovel 20 ends at channel 20, so 21 is the first number refused. A channel must be a JSON
  // number: "3" as text fails though 3 would pass.
  Case const cases[] = {{R"({"areas": ["inputs", "lights"]})", "Área desconhecida: \"lights\""},
                        {R"({"areas": "inputs"})", "A lista de áreas é inválida"},
                        {R"({"inputs": [21]})", "Canal inexistente na Krovel 20: 21"},
                        {R"({"inputs": ["3"]})", "Canal inexistente na Krovel 20: \"3\""},
                        {R"({"safes": ["pan"]})", "Proteção desconhecida: \"pan\""},
                        {R"([1])", "As escolhas da restauração devem ser um objeto JSON"}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.body);
    expect_error<ValueError>([&] { parse_choices(parse_json(c.body), m); }, c.message);
  }
  // A fixed stereo strip comes whole.
  EXPECT_EQ(*parse_choices(parse_json(R"({"inputs": [17, 2]})"), m).inputs, (std::set<int>{2, 17, 18}));
}

// Channel 3 on the console now: fader -10 dB, band 3 flat, named Bumbo; the show has -5 dB,
// +3.5 dB and "Kick".
class ShowChangesTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared: the words need the model, the show
  // needs the words, and the console's values start as a copy of the show's. Moving one up would
  // read it before it is set.
  MixerModel const& m = model("vantrel16");
  console::ParameterNumber const fader = static_cast<console::ParameterNumber>(input_word(m, 3, InputOffset::FADER));
  console::ParameterNumber const band_3_gain =
      static_cast<console::ParameterNumber>(input_word(m, 3, InputOffset::EQ3_GAIN));
  // Faders count tenths of a dB from 1200, so 1150 is −5.0 dB. EQ gains count them from 500, so
  // 535 is +3.5 dB.
  ShowFile const show = sample_show(m, {{fader, 1150}, {band_3_gain, 535}}, "Kick");
  // Starts from the show's full set of words and changes two, so these and the one name are the
  // whole difference.
  console::ParameterMap const now = [this] {
    auto values = show.parameters;
    values[fader] = 1100;
    values[band_3_gain] = 500;
    return values;
  }();
  ShowNames const now_names{{0, ""}, {2, "Bumbo"}};

  // Takes the same steps as a preview, with no console: read the choices, plan the restore against
  // the present values, then describe the plan.
  Json preview(char const* choices) {
    auto const plan = plan_restore(show, now, now_names, parse_choices(parse_json(choices), m));
    return describe_changes(m, now, now_names, plan);
  }
};

TEST_F(ShowChangesTest, says_what_a_restore_changes_grouped_by_strip) {
  // The total of 3 is two input words and one name. The name is counted under "names" yet listed
  // with its channel, and the title uses the console's present name, not the show's.
  EXPECT_EQ(preview("{}"), parse_json(R"({"total": 3,
      "counts": {"inputs": 2, "buses": 0, "effects": 0, "groups": 0, "routing": 0, "names": 1},
      "groups": [{"title": "Canal 3 Bumbo", "area": "inputs", "changes": [
          "fader −10,0 → −5,0 dB", "EQ banda 3 ganho 0,0 → 3,5 dB", "nome \"Bumbo\" → \"Kick\""]}]})"));
}

TEST_F(ShowChangesTest, leaves_out_what_the_choices_and_safes_keep) {
  struct Case {
    char const* choices;
    int total;
    std::vector<std::string> changes;
  };
  // A missing key means no restriction, as "{}" above shows, while an empty "areas" list selects
  // nothing. Choosing channel 4 also leaves out channel 3's name. The mutes safe removes nothing
  // here because no mute differs; the name is missing from that row because its area was not
  // chosen.
  Case const cases[] = {
      {R"({"safes": ["faders"]})", 2, {"EQ banda 3 ganho 0,0 → 3,5 dB", "nome \"Bumbo\" → \"Kick\""}},
      {R"({"areas": ["inputs"], "safes": ["mutes"]})", 2, {"fader −10,0 → −5,0 dB", "EQ banda 3 ganho 0,0 → 3,5 dB"}},
      {R"({"areas": ["names"]})", 1, {"nome \"Bumbo\" → \"Kick\""}},
      {R"({"inputs": [4]})", 0, {}},
      {R"({"areas": []})", 0, {}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.choices);
    auto const report = preview(c.choices);
    EXPECT_EQ(report.at("total"), c.total);
    // Flattens the groups in document order, so the order of the lines is checked too.
    std::vector<std::string> changes;
    for (auto const& group : report.at("groups")) {
      for (auto const& line : group.at("changes")) changes.push_back(line);
    }
    EXPECT_EQ(changes, c.changes);
  }
}

TEST(decimal_text, writes_a_decimal_comma_and_a_true_minus) {
  // The sign is the typographic minus, not the ASCII hyphen, so the two strings differ in bytes
  // even where they look alike.
  EXPECT_EQ(decimal_text(-10, 1), "−10,0");
  EXPECT_EQ(decimal_text(3.5, 1), "3,5");
  // Rounds to zero at one decimal and must lose its sign, or the text would read "−0,0".
  EXPECT_EQ(decimal_text(-0.04, 1), "0,0");
  // Pads to the decimals asked for and puts no separator between thousands.
  EXPECT_EQ(decimal_text(1234.5, 2), "1234,50");
}

}  // namespace
}  // namespace qelvo::service
