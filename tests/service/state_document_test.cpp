/*
 * Checks decode_state, which turns a map of raw console words into one ordered JSON document, on
 * five models that share two word layouts. Most tests fill a small map, pass it through decode()
 * and compare a few places in the result; a word left out gets a default, so a test sets just the
 * words it is about. Numbers are often compared as JSON text, because 10 and 10.0 are equal as
 * values but not as output. The tests share constants and helper functions but no changing state,
 * so they can run in any order.
 */
#include "service/state/state_document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qelvo::service {
namespace {

using console::MixerModel;
using console::ParameterMap;
using json = nlohmann::ordered_json;

MixerModel const& model(std::string_view key) { return console::model_for_name(key, true); }

// The words come last so that a test of the defaults can leave them out; decode_state takes the
// two the other way round.
json decode(std::string_view key, ParameterMap const& values = {}) { return decode_state(values, model(key)); }

// The JSON text of one value of the document, so that 10.0 and 10 read differently.
std::string text(json const& document, std::string const& pointer) {
  // at() throws when the pointer leads nowhere, so a missing key fails the test instead of reading
  // as null.
  return document.at(json::json_pointer(pointer)).dump();
}

// Gives the keys in the order they were written, because ordered_json keeps it; the default
// nlohmann::json would sort them and hide a change of order.
std::vector<std::string> keys(json const& object) {
  std::vector<std::string> out;
  for (auto const& item : object.items()) out.push_back(item.key());
  return out;
}

// Processing base of a console channel, from the two layouts' block tables.
int strip_base(MixerModel const& m, int channel) { return m.input_parameter_base() + (channel - 1) * m.input_stride(); }

// The vantrel32 and krovel32 use the wide layout; the other three use the common one.
const std::vector<std::string> MODEL_KEYS{"vantrel16", "vantrel24", "vantrel32", "krovel20", "krovel32"};

TEST(decode_state, keeps_the_document_key_order) {
  auto const document = decode("vantrel16");
  EXPECT_EQ(keys(document),
            (std::vector<std::string>{"inputs", "digital", "auxiliaries", "masters", "fx_returns", "effects", "dcas",
                                      "mute_groups", "phantom_groups", "generator", "input_patch", "output_patch",
                                      "record_in", "record_out", "object_colors", "input_links", "aux_links",
                                      "master_link", "model_profile", "active_scene"}));
  // Channel 1 of a Vantrel 16 has all the optional keys: recorder, Hi-Z and link. Later tests
  // cover the strips that lack some of them.
  EXPECT_EQ(keys(document["inputs"][0]),
            (std::vector<std::string>{"fader", "mute", "solo", "monitor_pre", "gain", "phase", "phantom", "pan",
                                      "delay", "aux", "aux_pre", "fx", "fx_pre", "main", "main_pre", "gate", "comp",
                                      "eq", "channel_number", "input_record_level", "rec_return_level", "rec_play",
                                      "hiz", "link_pair", "linked"}));
  EXPECT_EQ(keys(document["inputs"][0]["gate"]),
            (std::vector<std::string>{"on", "threshold", "attack", "decay", "hold"}));
  EXPECT_EQ(keys(document["inputs"][0]["comp"]),
            (std::vector<std::string>{"on", "ratio", "attack", "release", "threshold", "makeup"}));
  EXPECT_EQ(keys(document["inputs"][0]["eq"]),
            (std::vector<std::string>{"on", "hpf_raw", "hpf_filter", "hpf_slope", "hpf_on", "hpf", "lpf_raw",
                                      "lpf_filter", "lpf_slope", "lpf_on", "lpf", "bands"}));
  EXPECT_EQ(keys(document["inputs"][0]["eq"]["bands"][0]), (std::vector<std::string>{"kind", "frequency", "gain", "q"}));
  EXPECT_EQ(keys(document["digital"]),
            (std::vector<std::string>{"fader", "mute", "solo", "monitor_pre", "phase", "pan", "delay", "aux",
                                      "aux_pre", "fx", "fx_pre", "main", "main_pre", "gate", "comp", "eq"}));
  EXPECT_EQ(keys(document["auxiliaries"][0]),
            (std::vector<std::string>{"fader", "phase", "delay", "mute", "solo", "monitor_pre", "comp", "eq",
                                      "link_pair", "linked"}));
  // The mains have no link keys of their own; their link is the single master_link flag at the top
  // of the document.
  EXPECT_EQ(keys(document["masters"][1]),
            (std::vector<std::string>{"fader", "phase", "delay", "mute", "solo", "monitor_pre", "comp", "eq"}));
  // Output buses have "geq_on" as well, the switch of the graphic EQ, which input strips do not
  // have.
  EXPECT_EQ(keys(document["masters"][1]["eq"]),
            (std::vector<std::string>{"on", "geq_on", "hpf_raw", "hpf_filter", "hpf_slope", "hpf_on", "hpf",
                                      "lpf_raw", "lpf_filter", "lpf_slope", "lpf_on", "lpf", "bands"}));
  EXPECT_EQ(keys(document["fx_returns"][0]),
            (std::vector<std::string>{"fader", "mute", "solo", "monitor_pre", "aux", "aux_pre", "main", "main_pre",
                                      "eq"}));
  EXPECT_EQ(keys(document["effects"][0]), (std::vector<std::string>{"algorithm", "parameter1", "parameter2"}));
  EXPECT_EQ(keys(document["dcas"][0]),
            (std::vector<std::string>{"enabled", "fader", "inputs", "inputs_high", "packed_low", "packed_high", "mains",
                                      "membership_words"}));
  EXPECT_EQ(keys(document["mute_groups"][0]),
            (std::vector<std::string>{"active", "inputs", "inputs_high", "packed_low", "packed_high", "mains",
                                      "membership_words"}));
  EXPECT_EQ(keys(document["phantom_groups"][0]), (std::vector<std::string>{"active", "inputs", "inputs_high"}));
  EXPECT_EQ(keys(document["generator"]),
            (std::vector<std::string>{"enabled", "mode", "frequency", "level", "destinations"}));
}

TEST(decode_state, decodes_an_empty_map_to_defaults_on_every_model) {
  for (auto const& key : MODEL_KEYS) {
    SCOPED_TRACE(key);
    auto const& m = model(key);
    auto const document = decode(key);
    // Counts strips, not channels: a fixed stereo pair is one strip, so the Krovel 20 has 18
    // strips for 20 channels. ASSERT protects the indexing further down.
    ASSERT_EQ(document["inputs"].size(), static_cast<std::size_t>(m.strip_count()));
    ASSERT_EQ(document["auxiliaries"].size(), static_cast<std::size_t>(m.auxiliary_count));
    ASSERT_EQ(document["fx_returns"].size(), static_cast<std::size_t>(m.effect_count));
    ASSERT_EQ(document["dcas"].size(), static_cast<std::size_t>(m.dca_count));
    ASSERT_EQ(document["mute_groups"].size(), static_cast<std::size_t>(m.mute_group_count));
    EXPECT_EQ(document["phantom_groups"].size(), m.is_32() ? 0u : 4u);

    for (auto const& strip : document["inputs"]) {
      // The bottom of the fader scale reads as -100.0, although the plain formula, (0 - 1200) /
      // 10, would give -120.0.
      EXPECT_EQ(strip["fader"].dump(), "-100.0");
      // The mute word is inverted: 1 means open, so a strip without the word counts as muted.
      EXPECT_EQ(strip["mute"], true);
      // A missing word is not the same as a word of 0. Phase set to 0 decodes to true and pan set
      // to 0 to -1.0, as the strip cases below show, but left out they give false and the centre.
      EXPECT_EQ(strip["phase"], false);
      EXPECT_EQ(strip["pan"].dump(), "0.0");
      EXPECT_EQ(strip["aux"], json(std::vector<double>(static_cast<std::size_t>(m.auxiliary_count), -100.0)));
      // Makeup uses the fader's formula without its floor, hence -120.0 here.
      EXPECT_EQ(strip["comp"]["makeup"].dump(), "-120.0");
      EXPECT_EQ(strip["eq"]["bands"][3].dump(), R"({"kind":0,"frequency":0.0,"gain":0.0,"q":1.4})");
      EXPECT_EQ(strip["eq"]["hpf"].dump(), "19.7");
      EXPECT_EQ(strip["eq"]["hpf_on"], true);
      // An integer, unlike the high-pass value above. A missing low-pass word means 20000, while a
      // word of 0 decodes to 0.
      EXPECT_EQ(strip["eq"]["lpf"].dump(), "20000");
      EXPECT_EQ(strip["eq"]["lpf_on"], true);
    }
    for (auto const& bus : document["auxiliaries"]) {
      EXPECT_EQ(bus["fader"].dump(), "-100.0");
      EXPECT_EQ(bus["mute"], true);
      EXPECT_EQ(bus["phase"], false);
      // Bands 0 to 6 are parametric and 7 to 21 are the fifteen bands of the graphic EQ, so index
      // 6 is the last one whose kind and frequency come from words.
      EXPECT_EQ(bus["eq"]["bands"].size(), 22u);
      EXPECT_EQ(bus["eq"]["bands"][6].dump(), R"({"kind":0,"frequency":0.0,"gain":0.0,"q":1.4})");
    }
    for (auto const& dca : document["dcas"]) EXPECT_EQ(dca["fader"].dump(), "-100.0");
    for (std::size_t i = 0; i < document["effects"].size(); ++i) {
      // Each effect's algorithm word carries 16 for every slot before it, and decoding subtracts
      // that. A missing word therefore gives 0, -16, -32 and so on.
      EXPECT_EQ(document["effects"][i]["algorithm"], -16 * static_cast<int>(i));
    }
    EXPECT_EQ(document["active_scene"], 0);
    EXPECT_EQ(document["input_links"], 0);
    EXPECT_EQ(document["aux_links"], 0);
    EXPECT_EQ(document["master_link"], false);
    auto const& colors = document["object_colors"];
    ASSERT_EQ(colors.size(), static_cast<std::size_t>(m.object_count()));
    for (int index = 0; index < m.object_count(); ++index) {
      // Null means the object has no colour word at all, which differs from having colour 0.
      EXPECT_EQ(colors[static_cast<std::size_t>(index)],
                m.color_parameter_for_object(index) ? json(0) : json(nullptr));
    }
    EXPECT_EQ(document["model_profile"], m.public_profile());
  }
}

// One word of an input strip, set on its own, and what the strip shows for it.
TEST(decode_state, decodes_input_strip_words_on_both_layouts) {
  struct Case {
    std::string_view model;
    int channel;
    int offset;  // from the processing base: -1 is the phantom word, -2 Hi-Z
    // Bit 15 means different things in different words. In a send it marks pre-fader: 0x8000 +
    // 1200 is 0.0 dB, pre. In the solo word it is monitor_pre and leaves solo off. In the
    // compressor threshold it is the minus sign: 0x8000 + 200 is -20.0, while a plain 150 is 15.0.
    // In an EQ frequency it selects tenths: 0x8000 + 635 is 63.5 Hz.
    unsigned raw;
    std::string pointer;  // within the strip object
    // Compared as JSON text: "32" demands an integer, "10.0" a decimal, and a string value keeps
    // its quotes.
    std::string expected;
  };
  // Levels are (raw - 1200) / 10, so 1300 is 10.0 and 1 is -119.9. Pan is (raw - 100) / 100, so
  // 151 is 0.51. Delays and compressor times are tenths, so 3 is 0.3. A send of 0x4000 gives
  // -100.0 and no pre flag, so bit 14 counts for neither. The filter words 32964 and 20600 switch
  // the high-pass and low-pass off while the document still shows the end of the range.
  const Case cases[] = {
      {"vantrel16", 3, 10, 1300, "/fader", "10.0"},
      {"vantrel32", 3, 10, 1, "/fader", "-119.9"},
      {"vantrel16", 1, 8, 1, "/mute", "false"},
      {"vantrel16", 1, 7, 0, "/phase", "true"},
      {"vantrel16", 4, 6, 32, "/gain", "32"},
      {"vantrel16", 1, -1, 1, "/phantom", "true"},
      {"vantrel32", 2, -2, 1, "/hiz", "true"},
      {"vantrel16", 1, 9, 0, "/pan", "-1.0"},
      {"vantrel16", 1, 9, 151, "/pan", "0.51"},
      {"vantrel16", 1, 26, 3, "/delay", "0.3"},
      {"vantrel32", 1, 36, 100, "/delay", "10.0"},
      {"vantrel16", 1, 22, 1, "/solo", "true"},
      {"vantrel32", 1, 29, 0x8000, "/monitor_pre", "true"},
      {"vantrel32", 1, 29, 0x8000, "/solo", "false"},
      {"vantrel16", 2, 18, 0x8000 + 1200, "/aux/7", "0.0"},
      {"vantrel16", 2, 18, 0x8000 + 1200, "/aux_pre/7", "true"},
      {"vantrel16", 2, 11, 0x4000, "/aux/0", "-100.0"},
      {"vantrel16", 2, 11, 0x4000, "/aux_pre/0", "false"},
      {"vantrel32", 5, 24, 1100, "/aux/13", "-10.0"},
      {"vantrel16", 1, 24, 0x8000 + 1200, "/fx_pre/1", "true"},
      {"vantrel32", 1, 34, 1200, "/fx/3", "0.0"},
      {"vantrel16", 6, 20, 1000, "/main/1", "-20.0"},
      {"vantrel32", 6, 28, 0x8000, "/main_pre/1", "true"},
      {"vantrel16", 1, 0, 1, "/gate/on", "true"},
      {"vantrel16", 1, 1, 40, "/gate/threshold", "-40"},
      {"vantrel16", 1, 4, 16, "/gate/decay", "16"},
      {"vantrel16", 1, 28, 250, "/comp/ratio", "2.5"},
      {"vantrel32", 1, 39, 3, "/comp/attack", "0.3"},
      {"vantrel16", 1, 31, 0x8000 + 200, "/comp/threshold", "-20.0"},
      {"vantrel32", 1, 41, 150, "/comp/threshold", "15.0"},
      {"vantrel16", 1, 33, 1400, "/comp/makeup", "20.0"},
      {"vantrel16", 1, 34, 1, "/eq/on", "true"},
      {"vantrel32", 1, 44, 1, "/eq/on", "true"},
      {"vantrel16", 1, 36, 22, "/eq/hpf_filter", R"("bessel")"},
      {"vantrel16", 1, 36, 22, "/eq/hpf_slope", "24"},
      {"vantrel32", 1, 46, 22, "/eq/hpf_raw", "22"},
      {"vantrel16", 1, 38, 13, "/eq/lpf_filter", R"("linkwitz_riley")"},
      {"vantrel32", 1, 48, 13, "/eq/lpf_slope", "12"},
      {"vantrel16", 1, 37, 32964, "/eq/hpf_on", "false"},
      {"vantrel16", 1, 37, 32964, "/eq/hpf", "19.7"},
      {"vantrel16", 1, 37, 0x8000 + 1000, "/eq/hpf", "100.0"},
      {"vantrel32", 1, 47, 100, "/eq/hpf", "100.0"},
      {"vantrel16", 1, 39, 20600, "/eq/lpf_on", "false"},
      {"vantrel16", 1, 39, 20600, "/eq/lpf", "20000"},
      {"vantrel32", 1, 49, 5000, "/eq/lpf", "5000"},
      {"vantrel32", 1, 49, 0, "/eq/lpf", "0"},
      {"vantrel16", 1, 44, 3, "/eq/bands/1/kind", "3"},
      {"vantrel16", 1, 45, 0x8000 + 635, "/eq/bands/1/frequency", "63.5"},
      {"vantrel32", 1, 56, 625, "/eq/bands/1/gain", "12.5"},
      {"vantrel32", 1, 65, 2808, "/eq/bands/3/q", "28.08"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " channel " + std::to_string(c.channel) + c.pointer);
    auto const& m = model(c.model);
    // Sets one word per document, so a value can come from nowhere else. Channels count from 1 and
    // the array from 0; "channel - 1" holds here because no stereo strip comes before these
    // channels.
    auto const document = decode(c.model, {{strip_base(m, c.channel) + c.offset, c.raw}});
    EXPECT_EQ(text(document, "/inputs/" + std::to_string(c.channel - 1) + c.pointer), c.expected);
  }
}

TEST(decode_state, addresses_strips_by_their_absolute_words) {
  // The fader of channel 3 and the main L send of channel 1 on each layout.
  auto const common = decode("vantrel24", {{200, 1200}, {85, 1300}});
  // 200 is base 66 plus two strides of 62 plus fader offset 10, and 85 is 66 + 19. The literals
  // bypass strip_base(), so a wrong base or stride in the model shows up here, while in the test
  // above it would cancel out.
  EXPECT_EQ(text(common, "/inputs/2/fader"), "0.0");
  EXPECT_EQ(text(common, "/inputs/0/main/0"), "10.0");
  // The same two words on the wide layout: 65 + 2 * 72 + 10 is 219, and 65 + 27 is 92.
  auto const wide = decode("krovel32", {{219, 1200}, {92, 1300}});
  EXPECT_EQ(text(wide, "/inputs/2/fader"), "0.0");
  EXPECT_EQ(text(wide, "/inputs/0/main/0"), "10.0");
}

TEST(decode_state, adds_recorder_keys_on_the_common_layout) {
  // Vantrel 16 channel 5: record level 2815 + 4, return level 2831 + 4, REC PLAY 2847 + 4.
  auto const document = decode("vantrel16", {{2819, 80}, {2835, 65}, {2851, 0}});
  auto const& strip = document["inputs"][4];
  EXPECT_EQ(strip["channel_number"], 5);
  EXPECT_EQ(strip["input_record_level"], 80);
  EXPECT_EQ(strip["rec_return_level"], 65);
  // Inverted, like mute: a word of 0 means playing. Reading a missing word as 0 would therefore
  // turn playback on, which the next line guards against.
  EXPECT_EQ(strip["rec_play"], true);
  EXPECT_EQ(document["inputs"][5]["rec_play"], false);  // absent reads as off
  // Hi-Z exists on the first two channels only.
  EXPECT_FALSE(strip.contains("hiz"));
}

TEST(decode_state, krovel20_shows_its_stereo_strips_once) {
  auto const document = decode("krovel20");
  auto const& strips = document["inputs"];
  // Sixteen single channels plus the pairs 17-18 and 19-20.
  ASSERT_EQ(strips.size(), 18u);
  EXPECT_EQ(strips[16]["channel_number"], 17);
  // From here on the index is no longer the channel number less one, so "channel_number" is what
  // tells which channel a strip is.
  EXPECT_EQ(strips[17]["channel_number"], 19);
  EXPECT_EQ(strips[16]["stereo"], json({17, 18}));
  EXPECT_EQ(strips[17]["stereo"], json({19, 20}));
  for (std::size_t i = 0; i < strips.size(); ++i) {
    SCOPED_TRACE(i);
    bool const stereo = i >= 16;
    // A stereo strip lacks the preamp keys, the link keys, since its pair is fixed, and the
    // recorder keys.
    for (auto const* key : {"gain", "phantom", "link_pair", "linked"}) EXPECT_EQ(strips[i].contains(key), !stereo);
    for (auto const* key : {"input_record_level", "rec_return_level", "rec_play"}) {
      EXPECT_EQ(strips[i].contains(key), !stereo);
    }
    EXPECT_EQ(strips[i].contains("hiz"), i < 2);
    EXPECT_EQ(strips[i].contains("stereo"), stereo);
  }
  EXPECT_EQ(strips[15]["link_pair"], json({15, 16}));
}

TEST(decode_state, vantrel24_links_its_upper_channels_without_recorder_keys) {
  // Bit 11 of the input link word is the pair 23-24; bit 0 the pair 1-2.
  auto const document = decode("vantrel24", {{3055, (1U << 11) | 1U}});
  auto const& strips = document["inputs"];
  ASSERT_EQ(strips.size(), 24u);
  // Channels 17 to 24 can be linked, but the recorder has words for channels 1 to 16 alone; index
  // 15 below is the last strip with its keys.
  for (std::size_t i = 16; i < 24; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(strips[i].contains("link_pair"));
    EXPECT_FALSE(strips[i].contains("input_record_level"));
    EXPECT_FALSE(strips[i].contains("rec_play"));
  }
  EXPECT_TRUE(strips[15].contains("rec_play"));
  EXPECT_EQ(strips[22]["link_pair"], json({23, 24}));
  EXPECT_EQ(strips[23]["link_pair"], json({23, 24}));
  // The bit for a pair is (left channel - 1) / 2: channel 23 gives bit 11, which is set. Index 21
  // is channel 22, whose bit 10 is clear.
  EXPECT_EQ(strips[23]["linked"], true);
  EXPECT_EQ(strips[21]["linked"], false);
  EXPECT_EQ(strips[1]["linked"], true);
  // The top-level value is the raw word itself, 2048 + 1.
  EXPECT_EQ(document["input_links"], 2049);
}

TEST(decode_state, wide_layout_strips_have_no_recorder_keys) {
  // Bit 13 is the pair 27-28, the last that can be linked before the fixed stereo strips 29-30 and
  // 31-32.
  auto const document = decode("krovel32", {{5108, 1U << 13}});
  auto const& strips = document["inputs"];
  ASSERT_EQ(strips.size(), 30u);
  for (auto const& strip : strips) EXPECT_FALSE(strip.contains("rec_play"));
  EXPECT_EQ(strips[28]["stereo"], json({29, 30}));
  EXPECT_EQ(strips[29]["channel_number"], 31);
  EXPECT_EQ(strips[29]["stereo"], json({31, 32}));
  EXPECT_FALSE(strips[28].contains("link_pair"));
  EXPECT_EQ(strips[27]["link_pair"], json({27, 28}));
  EXPECT_EQ(strips[27]["linked"], true);
}

TEST(decode_state, decodes_the_link_words) {
  struct Case {
    std::string_view model;
    int parameter;
    unsigned raw;
    unsigned aux_links;
    bool master_link;
  };
  // The common layout keeps four aux pairs in bits 0 to 3 and the main link in bit 4: 0x0013 gives
  // 3 and true, and in 0x00EF the bits above are ignored. The wide layout has seven pairs in bits
  // 0 to 6 and the main link in bit 8, so 0x0181 gives 1 and true. There 0x0010 is an aux pair,
  // not the mains.
  const Case cases[] = {
      {"vantrel16", 3056, 0x0013, 3, true},
      {"krovel20", 3056, 0x00EF, 15, false},
      {"vantrel32", 5109, 0x0181, 1, true},
      {"krovel32", 5109, 0x00FF, 127, false},  // bit 7 belongs to neither
      {"krovel32", 5109, 0x0010, 16, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.raw));
    auto const document = decode(c.model, {{c.parameter, c.raw}});
    EXPECT_EQ(document["aux_links"], c.aux_links);
    EXPECT_EQ(document["master_link"], c.master_link);
    auto const& auxes = document["auxiliaries"];
    for (std::size_t a = 0; a < auxes.size(); ++a) {
      // Rounds down to the even index that starts the pair. Aux 6 has index 5, so left is 4, the
      // pair is 5-6 and its link is bit 2.
      std::size_t const left = a - a % 2;  // 0-based
      EXPECT_EQ(auxes[a]["link_pair"], json({left + 1, left + 2}));
      EXPECT_EQ(auxes[a]["linked"], ((c.aux_links >> (left / 2)) & 1U) != 0);
    }
  }
}

TEST(decode_state, decodes_output_buses) {
  // Vantrel 16 aux 2 at 1785; Vantrel 32 main R at 4743.
  auto const common = decode("vantrel16", {{1785, 1200},
                                           {1786, 0},
                                           {1787, 1},
                                           {1790, 15},
                                           {1798, 1},
                                           {1791, 1},
                                           {1795, 0x8000 + 120},
                                           {1800, 1},
                                           {1802, 24},
                                           {1803, 0x8000 + 500},
                                           {1830, 3},
                                           {1831, 12000},
                                           {1785 + 51 + 4 * 14, 620}});
  // Index 1 is aux 2. Its phase and mute words are inverted as on the inputs: 0 in 1786 turns the
  // phase and 1 in 1787 opens the bus.
  auto const& bus = common["auxiliaries"][1];
  EXPECT_EQ(bus["fader"].dump(), "0.0");
  EXPECT_EQ(bus["phase"], true);
  EXPECT_EQ(bus["mute"], false);
  EXPECT_EQ(bus["delay"].dump(), "1.5");
  EXPECT_EQ(bus["solo"], true);
  EXPECT_EQ(bus["comp"]["on"], true);
  // Bit 15 is the sign here too, so 120 tenths become -12.0.
  EXPECT_EQ(bus["comp"]["threshold"].dump(), "-12.0");
  EXPECT_EQ(bus["eq"]["on"], true);
  EXPECT_EQ(bus["eq"]["geq_on"], false);
  EXPECT_EQ(bus["eq"]["hpf_filter"], "linkwitz_riley");
  EXPECT_EQ(bus["eq"]["hpf"].dump(), "50.0");
  EXPECT_EQ(bus["eq"]["bands"][6]["kind"], 3);
  EXPECT_EQ(bus["eq"]["bands"][6]["frequency"].dump(), "12000.0");
  // The last graphic band. Its gain word lies 4 * 14 after the first one, at bus base + 51, and
  // 620 gives (620 - 500) / 10 = 12.0. Kind, frequency and q are fixed for these bands, and the
  // frequency is written as an integer, unlike that of band 6.
  EXPECT_EQ(bus["eq"]["bands"][21].dump(), R"({"kind":7,"frequency":16000,"gain":12.0,"q":1.4})");
  EXPECT_EQ(bus["eq"]["bands"][7].dump(), R"({"kind":7,"frequency":25,"gain":0.0,"q":1.4})");

  auto const wide = decode("vantrel32", {{4743, 1300}, {4743 + 13, 0x8000}, {4743 + 14, 1}});
  auto const& main_r = wide["masters"][1];
  EXPECT_EQ(main_r["fader"].dump(), "10.0");
  // The solo word holds just bit 15, so the monitor flag is set and solo stays off.
  EXPECT_EQ(main_r["monitor_pre"], true);
  EXPECT_EQ(main_r["solo"], false);
  EXPECT_EQ(main_r["eq"]["geq_on"], true);
  // Words set for main R must not leak into main L.
  EXPECT_EQ(wide["masters"][0]["fader"].dump(), "-100.0");
}

TEST(decode_state, decodes_fx_returns_with_their_processor_eq) {
  // Common: FX return 2 at 2944, processor 2958. Wide: FX return 4 at 4939, processor 2820.
  auto const common = decode("krovel20", {{2944, 1200},
                                          {2945, 1},
                                          {2953, 0x8000 + 1100},
                                          {2955, 1300},
                                          {2957, 1},
                                          {2958, 1},
                                          {2961, 32964},
                                          {2964, 2},
                                          {2967, 280}});
  // Sends start two words after the fader: aux 8 is at 2944 + 2 + 7 = 2953. Main L and R follow,
  // so main R is at 2955. The EQ begins at 2958, after the return's own words.
  auto const& fx = common["fx_returns"][1];
  EXPECT_EQ(fx["fader"].dump(), "0.0");
  EXPECT_EQ(fx["mute"], false);
  EXPECT_EQ(fx["aux"][7].dump(), "-10.0");
  EXPECT_EQ(fx["aux_pre"][7], true);
  EXPECT_EQ(fx["main"][1].dump(), "10.0");
  EXPECT_EQ(fx["solo"], true);
  EXPECT_EQ(fx["eq"]["on"], true);
  EXPECT_EQ(fx["eq"]["hpf_on"], false);
  EXPECT_EQ(fx["eq"]["bands"][0]["kind"], 2);
  EXPECT_EQ(fx["eq"]["bands"][0]["q"].dump(), "2.8");

  auto const wide = decode("krovel32", {{4939 + 15, 1200}, {4939 + 17, 1300}, {4939 + 21, 1}, {2825, 20600}});
  // With fourteen auxiliaries, aux 14 is at 4939 + 2 + 13 and main R at 4939 + 17. The EQ is in a
  // separate block, so its low-pass word, 2825, is far from the return.
  auto const& fx4 = wide["fx_returns"][3];
  EXPECT_EQ(fx4["aux"][13].dump(), "0.0");
  EXPECT_EQ(fx4["main"][1].dump(), "10.0");
  EXPECT_EQ(fx4["solo"], true);
  EXPECT_EQ(fx4["eq"]["lpf_on"], false);
}

TEST(decode_state, decodes_effect_processors) {
  auto const common = decode("vantrel16", {{2984, 16 + 5}, {2985, 7}, {2986, 300}});
  // Effect 2 carries 16 in its algorithm word, so 21 decodes to 5. The two parameters are copied
  // unchanged.
  EXPECT_EQ(common["effects"][1].dump(), R"({"algorithm":5,"parameter1":7,"parameter2":300})");
  auto const wide = decode("vantrel32", {{2846, 48 + 16}});
  // Effect 4 carries 48, so 64 gives 16. Effect 3 has no word here and shows 0 - 32.
  EXPECT_EQ(wide["effects"][3]["algorithm"], 16);
  EXPECT_EQ(wide["effects"][2]["algorithm"], -32);
}

TEST(decode_state, decodes_group_members_per_layout) {
  // Common DCA 1 at 3019 (members 3023-3026) and mute group 2 at 3062 (members 3063-3066).
  auto const common = decode("vantrel16", {{3019, 1},
                                           {3020, 1200},
                                           {3023, 0x00FF},
                                           {3024, 0x1234},
                                           {3025, 0x0030},
                                           {3026, 7},
                                           {3062, 1},
                                           {3065, 0x0020}});
  // The common layout packs two things into the second word: "packed_low" is the whole of 0x1234,
  // 4660, and "inputs_high" its low byte, 0x34 or 52. The mains are bits 4 and 5 of the third
  // word, so 0x0030 gives 3. The fourth word appears only in "membership_words".
  EXPECT_EQ(common["dcas"][0].dump(),
            R"({"enabled":true,"fader":0.0,"inputs":255,"inputs_high":52,"packed_low":4660,"packed_high":48,)"
            R"("mains":3,"membership_words":[255,4660,48,7]})");
  EXPECT_EQ(common["mute_groups"][1]["active"], true);
  // Bit 5 alone, 0x0020, is the second of the two mains and gives 2.
  EXPECT_EQ(common["mute_groups"][1]["mains"], 2);

  // Wide DCA 8 at 5054 (members 5058-5061) and mute group 6 at 5089 (members 5090-5093).
  auto const wide = decode("vantrel32", {{5058, 1}, {5059, 0x1234}, {5060, 9}, {5061, 0x0070}, {5093, 0x0080}});
  // On the wide layout the whole second word is "inputs_high", and the mains are bits 6 and 7 of
  // the fourth: 0x0070 has bit 6 set and gives 1, and 0x0080 below gives 2.
  EXPECT_EQ(wide["dcas"][7].dump(),
            R"({"enabled":false,"fader":-100.0,"inputs":1,"inputs_high":4660,"packed_low":9,"packed_high":112,)"
            R"("mains":1,"membership_words":[1,4660,9,112]})");
  EXPECT_EQ(wide["mute_groups"][5]["mains"], 2);
}

TEST(decode_state, decodes_phantom_groups_on_the_common_layout_only) {
  // The same words go to three models. The Vantrel 16 shows 0 for the last one, the Vantrel 24
  // shows its 5, and the wide layout has no such groups.
  ParameterMap const values{{3081, 1}, {3082, 0x00F0}, {3083, 5}};
  EXPECT_EQ(decode("vantrel16", values)["phantom_groups"][1].dump(),
            R"({"active":true,"inputs":240,"inputs_high":0})");
  EXPECT_EQ(decode("vantrel24", values)["phantom_groups"][1]["inputs_high"], 5);
  EXPECT_EQ(decode("vantrel32", values)["phantom_groups"], json::array());
}

TEST(decode_state, decodes_the_generator_or_marks_it_unsupported) {
  ParameterMap const values{{2769, 1}, {2770, 3}, {2771, 1000}, {2772, 1100}, {2773, 1}, {2782, 1}};
  // The ten destinations are the eight auxiliaries and the two mains; words 2773 and 2782 are the
  // first and the last. The frequency is copied as an integer, and 1100 is -10.0 on the level
  // scale.
  EXPECT_EQ(decode("krovel20", values)["generator"].dump(),
            R"({"enabled":true,"mode":3,"frequency":1000,"level":-10.0,)"
            R"("destinations":[true,false,false,false,false,false,false,false,false,true]})");
  std::string const falses = [] {
    std::string out;
    // Sixteen destinations on the wide layout: fourteen auxiliaries and two mains.
    for (int i = 0; i < 16; ++i) out += i == 0 ? "false" : ",false";
    return out;
  }();
  for (auto const* key : {"vantrel32", "krovel32"}) {
    SCOPED_TRACE(key);
    // The words that set the generator elsewhere must have no effect here. The document holds
    // fixed defaults plus "unsupported", a key the common layout does not write.
    EXPECT_EQ(decode(key, values)["generator"].dump(),
              R"({"enabled":false,"mode":0,"frequency":1000,"level":-120.0,"destinations":[)" + falses +
                  R"(],"unsupported":true})");
  }
}

TEST(decode_state, inverts_the_output_patch) {
  ParameterMap values;
  // Word h names the aux that output h + 1 carries, and the document lists the output for each
  // aux. Aux 2 is on outputs 1 and 3 and shows the lower, 1; aux 1 is on output 5. The 9 is past
  // the last of eight auxiliaries and is ignored, and an aux on no output shows 0.
  unsigned const words[] = {2, 0, 2, 9, 1, 0, 0, 0, 0, 0};
  for (int h = 0; h < 10; ++h) values[static_cast<console::ParameterNumber>(2889 + h)] = words[h];
  EXPECT_EQ(decode("vantrel16", values)["output_patch"], json({5, 1, 0, 0, 0, 0, 0, 0}));

  // The last of 18 outputs carries aux 14; aux 15 does not exist.
  auto const wide = decode("krovel32", {{4855 + 17, 14}, {4855 + 16, 15}, {4855, 14}, {4856, 14}});
  // Aux 14 is on outputs 1, 2 and 18, and the lowest wins.
  EXPECT_EQ(wide["output_patch"], json({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(decode("vantrel32", {{4855 + 17, 14}})["output_patch"][13], 18);
}

TEST(decode_state, copies_patch_and_record_words) {
  auto const common = decode("vantrel24", {{2863, 3}, {2863 + 23, 26}, {2863 + 24, 9}, {2783, 4}, {2799 + 15, 16}});
  // Word 25 is set as well, to show that the list stops at the model's 24 channels.
  EXPECT_EQ(common["input_patch"].size(), 24u);  // one per channel, not per patch word
  EXPECT_EQ(common["input_patch"][0], 3);
  EXPECT_EQ(common["input_patch"][23], 26);
  EXPECT_EQ(common["record_in"].size(), 16u);
  EXPECT_EQ(common["record_in"][0], 4);
  EXPECT_EQ(common["record_out"][15], 16);

  auto const wide = decode("vantrel32", {{2693 + 31, 34}, {2533 + 31, 2}, {2565, 7}});
  EXPECT_EQ(wide["input_patch"].size(), 32u);
  EXPECT_EQ(wide["input_patch"][31], 34);
  // One record word per channel on the wide layout, against 16 on the common one even for 24
  // channels.
  EXPECT_EQ(wide["record_in"].size(), 32u);
  EXPECT_EQ(wide["record_in"][31], 2);
  EXPECT_EQ(wide["record_out"][0], 7);
}

TEST(decode_state, reads_object_colours_where_the_object_has_one) {
  auto const common = decode("vantrel16", {{3134, 5}, {3155, 12}, {3122, 3}});
  // The colour of object n is at 3110 + n, so 3134 belongs to object 24. Some objects within that
  // run, such as 40, have none and must give null.
  EXPECT_EQ(common["object_colors"][24], 5);
  EXPECT_EQ(common["object_colors"][45], 12);
  EXPECT_EQ(common["object_colors"][12], 3);
  EXPECT_EQ(common["object_colors"][40], nullptr);
  EXPECT_EQ(common["object_colors"][46], nullptr);
  auto const wide = decode("krovel32", {{5164, 9}, {5182, 1}});
  // On the wide layout the word is at 5131 + n, so 5164 is object 33. Object 51 has a colour and
  // 52 does not.
  EXPECT_EQ(wide["object_colors"][33], 9);
  EXPECT_EQ(wide["object_colors"][51], 1);
  EXPECT_EQ(wide["object_colors"][52], nullptr);
  EXPECT_EQ(wide["object_colors"][63], nullptr);
}

TEST(decode_state, builds_the_digital_input_from_both_halves) {
  struct Case {
    std::string_view model;
    int left, right, main_l, main_r;
  };
  // The halves are two full input strips side by side, with the main sends at the offsets in the
  // last two columns.
  const Case cases[] = {{"vantrel16", 1554, 1616, 19, 20}, {"krovel32", 2369, 2441, 27, 28}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.model);
    auto const document = decode(c.model, {{c.left + c.main_l, 1200},
                                           {c.left + c.main_r, 1300},  // the left half's own main R is not shown
                                           {c.right + c.main_l, 900},
                                           {c.right + c.main_r, 0x8000 + 1100},
                                           {c.left + 10, 1250},
                                           {c.left - 1, 1}});
    auto const& digital = document["digital"];
    // Main L comes from the left half, 1200 or 0.0 dB, and main R from the right half, 1100 or
    // -10.0 dB with its pre flag. The other two sends hold different levels, so picking the wrong
    // one would show.
    EXPECT_EQ(digital["main"].dump(), "[0.0,-10.0]");
    EXPECT_EQ(digital["main_pre"].dump(), "[false,true]");
    EXPECT_EQ(digital["fader"].dump(), "5.0");
    // The word before the left half was set to 1. On an input that is phantom, but the digital
    // input has none and must not show the key.
    EXPECT_FALSE(digital.contains("phantom"));
    EXPECT_FALSE(digital.contains("channel_number"));
  }
}

TEST(decode_state, reports_the_active_scene_and_profile) {
  auto const document = decode("krovel20", {{4979, 7}});
  EXPECT_EQ(document["active_scene"], 7);
  EXPECT_EQ(document["model_profile"]["key"], "krovel20");
  // Eighteen strips, not twenty channels, because each stereo pair counts once.
  EXPECT_EQ(document["model_profile"]["strip_count"], 18);
}

TEST(decode_state, writes_raw_values_as_integers_and_decoded_values_as_decimals) {
  auto const document = decode("vantrel16", {{66 + 6, 30}, {66 + 29, 10}, {66 + 41, 1000}});
  // Gain is a raw word copied as it is, so it stays an integer; the low-pass has no word here, and
  // its default is an integer too.
  EXPECT_TRUE(document["inputs"][0]["gain"].is_number_integer());
  EXPECT_TRUE(document["inputs"][0]["eq"]["lpf"].is_number_integer());
  EXPECT_EQ(text(document, "/inputs/0/comp/attack"), "1.0");
  // Even a whole number of hertz is written with a decimal for a band, unlike the low-pass
  // frequency.
  EXPECT_EQ(text(document, "/inputs/0/eq/bands/0/frequency"), "1000.0");
}

}  // namespace
}  // namespace qelvo::service
