// Input strips, the stereo digital input, and the EQ objects they share with FX returns.
#include <algorithm>

#include "console/parameters/address_map.hpp"
#include "console/parameters/block_offsets.hpp"
#include "service/state/state_decoders.hpp"

namespace qelvo::service::state_decoding {

using console::InputOffset;
using console::MixerModel;

namespace {

constexpr Raw DEFAULT_PAN = 100;     // centre
constexpr Raw DEFAULT_REC_PLAY = 1;  // REC PLAY source off

}  // namespace

// Splits each send word into its level and pre flag. The two arrays run in parallel, so entry i of
// both describes raws[i]; an empty run still adds both keys, with empty arrays.
void put_sends(json& object, std::string_view level_key, std::string_view pre_key, std::vector<Raw> const& raws) {
  auto levels = new_array(raws.size());
  auto pres = new_array(raws.size());
  for (Raw const raw : raws) {
    auto const send = decode::send(raw);
    levels.push_back(send.level);
    pres.push_back(send.pre);
  }
  put(object, level_key, std::move(levels));
  put(object, pre_key, std::move(pres));
}

// Each band takes four consecutive words: kind, frequency, gain and Q, with EQ_BAND_WORDS from one
// band to the next. The start is split in two so that output_eq can pass a block and an offset,
// while strip_eq passes an absolute number and 0. Gain and Q need fallbacks of their own, since
// raw 0 is not neutral for them.
json parametric_eq(ParameterWords const& words, int block_base, int first_word, int band_count) {
  auto bands = new_array(static_cast<std::size_t>(band_count));
  for (int band = 0; band < band_count; ++band) {
    int const at = block_base + first_word + band * console::EQ_BAND_WORDS;
    json object = new_object(4);
    put(object, "kind", words.get(at));
    put(object, "frequency", decode::frequency(words.get(at + 1)));
    put(object, "gain", decode::eq_gain(words.get(at + 2, DEFAULT_EQ_GAIN)));
    put(object, "q", decode::eq_q(words.get(at + 3, DEFAULT_EQ_Q)));
    bands.push_back(std::move(object));
  }
  return bands;
}

// Appends ten keys, five per filter, to an object the caller is building. The word numbers are
// absolute, so callers add their block base first.
void put_filters(json& object, ParameterWords const& words, int hpf_type, int hpf_frequency, int lpf_type,
                 int lpf_frequency) {
  Raw const high_type = words.get(hpf_type);
  auto const high = decode::filter_shape(high_type, decode::FilterPass::high);
  Raw const high_frequency = words.get(hpf_frequency);
  put(object, "hpf_raw", high_type);
  put(object, "hpf_filter", high.name);
  put(object, "hpf_slope", high.slope);
  // Whether the filter is on follows from the frequency word alone; the type word sets just the
  // name and slope.
  put(object, "hpf_on", high_frequency != decode::HIGH_PASS_OFF);
  // The frequency shown is held at or above the minimum, so read hpf_on, not this value, to tell
  // whether the filter is in use.
  put(object, "hpf", std::max(decode::HIGH_PASS_MINIMUM_HZ, decode::frequency(high_frequency)));

  Raw const low_type = words.get(lpf_type);
  auto const low = decode::filter_shape(low_type, decode::FilterPass::low);
  put(object, "lpf_raw", low_type);
  put(object, "lpf_filter", low.name);
  put(object, "lpf_slope", low.slope);
  // An absent low-pass word counts as on, and as the off word for the frequency shown.
  put(object, "lpf_on", words.get(lpf_frequency) != decode::LOW_PASS_OFF);
  put(object, "lpf", std::min(decode::LOW_PASS_MAXIMUM_HZ, words.get(lpf_frequency, decode::LOW_PASS_OFF)));
}

// Takes absolute word numbers because the words of a strip EQ need not share one base: input
// strips pass numbers translated by the model, FX returns pass numbers in the processor block.
json strip_eq(ParameterWords const& words, StripEqWords const& at) {
  json object = new_object(12);
  put(object, "on", decode::flag(words.get(at.enable)));
  put_filters(object, words, at.hpf_type, at.hpf_frequency, at.lpf_type, at.lpf_frequency);
  // first_band is already absolute, so it goes in as the base with an offset of 0.
  put(object, "bands", parametric_eq(words, at.first_band, 0, console::STRIP_EQ_BANDS));
  return object;
}

// Decodes the words that normal strips and the digital input have in common. Two kinds of address
// are mixed here: logical offsets go through at(), while the monitor, send and main words are
// added directly to strip_base.
json input_state(ParameterWords const& words, int strip_base, MixerModel const& model, bool has_preamp) {
  // The model maps a logical offset to its place in that model's strip layout. Adding an
  // InputOffset straight to strip_base skips this mapping, so a new processing word should be read
  // through raw().
  auto const at = [&](int logical_offset) { return strip_base + model.input_processing_offset(logical_offset); };
  auto const raw = [&](int logical_offset, Raw fallback = 0) { return words.get(at(logical_offset), fallback); };
  // Up to 18 keys are set here; the spare room is for those that inputs adds afterwards.
  json object = new_object(26);
  put(object, "fader", decode::level(raw(InputOffset::FADER)));
  put(object, "mute", decode::inverted_flag(raw(InputOffset::MUTE)));
  auto const monitor_offsets = model.input_monitor_offsets();
  auto const monitor =
      decode::monitor(words.get(strip_base + monitor_offsets[0]), words.get(strip_base + monitor_offsets[1]));
  put(object, "solo", monitor.solo);
  put(object, "monitor_pre", monitor.pre);
  // Without a preamp the gain and phantom keys are left out rather than set to null, so readers
  // must check that they exist.
  if (has_preamp) put(object, "gain", raw(InputOffset::GAIN));
  put(object, "phase", decode::inverted_flag(raw(InputOffset::PHASE, DEFAULT_PHASE)));
  if (has_preamp) put(object, "phantom", decode::flag(raw(InputOffset::PHANTOM)));
  put(object, "pan", decode::pan(raw(InputOffset::PAN, DEFAULT_PAN)));
  put(object, "delay", decode::tenths(raw(InputOffset::DELAY)));

  std::vector<Raw> sends;
  for (int aux = 0; aux < model.auxiliary_count; ++aux) {
    sends.push_back(words.get(strip_base + InputOffset::AUX1 + aux));
  }
  put_sends(object, "aux", "aux_pre", sends);
  // The vector is reused, so without this the aux sends would appear again at the front of "fx".
  sends.clear();
  for (int effect = 0; effect < model.effect_count; ++effect) {
    sends.push_back(words.get(strip_base + model.input_fx_send_offset() + effect));
  }
  put_sends(object, "fx", "fx_pre", sends);
  auto const main_offsets = model.input_main_offsets();
  put_sends(object, "main", "main_pre",
            {words.get(strip_base + main_offsets[0]), words.get(strip_base + main_offsets[1])});

  json gate = new_object(5);
  put(gate, "on", decode::flag(raw(InputOffset::GATE_ENABLED)));
  // The word holds the threshold as a positive amount: 45 becomes -45. The cast comes before the
  // minus sign so that the negation is done in a signed type.
  put(gate, "threshold", -static_cast<std::int64_t>(raw(InputOffset::GATE_THRESHOLD)));
  put(gate, "attack", raw(InputOffset::GATE_ATTACK));
  put(gate, "decay", raw(InputOffset::GATE_DECAY));
  put(gate, "hold", raw(InputOffset::GATE_HOLD));
  put(object, "gate", std::move(gate));

  json comp = new_object(6);
  put(comp, "on", decode::flag(raw(InputOffset::COMP_ENABLED)));
  put(comp, "ratio", decode::hundredths(raw(InputOffset::COMP_RATIO)));
  put(comp, "attack", decode::tenths(raw(InputOffset::COMP_ATTACK)));
  put(comp, "release", decode::tenths(raw(InputOffset::COMP_RELEASE)));
  put(comp, "threshold", decode::signed_tenths(raw(InputOffset::COMP_THRESHOLD)));
  put(comp, "makeup", decode::gain_level(raw(InputOffset::COMP_MAKEUP_GAIN)));
  put(object, "comp", std::move(comp));

  // at() translates the first band word alone. parametric_eq steps on from there, so the band
  // words have to be contiguous in the model's layout.
  put(object, "eq",
      strip_eq(words, {at(InputOffset::EQ_ENABLED), at(InputOffset::HP_FILTER), at(InputOffset::HP_FREQUENCY),
                       at(InputOffset::LP_FILTER), at(InputOffset::LP_FREQUENCY), at(InputOffset::EQ1_TYPE)}));
  return object;
}

// Builds the strips in the order of channel_numbers(), so a strip's array index need not match its
// channel; channel_number is what identifies it.
json inputs(ParameterWords const& words, MixerModel const& model, Links const& links) {
  int const count = model.recorder_channel_count;
  int const record_level_base = model.recorder_section_base(2);
  int const return_level_base = model.recorder_section_base(3);
  int const rec_play_base = model.input_source_base();
  auto strips = new_array(static_cast<std::size_t>(model.strip_count()));
  for (int const channel : model.channel_numbers()) {
    // Channels count from 1: channel 1 starts at the base itself and channel 3 two strides further
    // on.
    int const base = model.input_parameter_base() + (channel - 1) * model.input_stride();
    // The search matches the first channel of a pair, so a fixed stereo pair is found through its
    // left channel. The iterator may be dereferenced only when fixed_stereo is true.
    auto const pair = std::find_if(model.stereo_pairs.begin(), model.stereo_pairs.end(),
                                   [channel](console::StereoPair p) { return p.first == channel; });
    // A fixed stereo strip takes its gain and phantom power from the hardware pair.
    bool const fixed_stereo = pair != model.stereo_pairs.end();
    json object = input_state(words, base, model, !fixed_stereo);
    put(object, "channel_number", channel);
    // The 32-channel layout has no per-channel recorder levels.
    if (!model.is_32() && channel <= count) {
      put(object, "input_record_level", words.get(record_level_base + channel - 1));
      put(object, "rec_return_level", words.get(return_level_base + channel - 1));
      // The sense is reversed: word 0 means the source is on. A missing word reads as 1 and gives
      // false.
      put(object, "rec_play", words.get(rec_play_base + channel - 1, DEFAULT_REC_PLAY) == 0);
    }
    // Read straight from the strip base, and independent of has_preamp, so these two channels
    // carry the key even when they form a fixed stereo strip.
    if (channel == 1 || channel == 2) put(object, "hiz", decode::flag(words.get(base + InputOffset::HIZ)));

    if (fixed_stereo) {
      put(object, "stereo", json::array({pair->first, pair->second}));
    } else {
      // As for the auxes, a pair starts at an odd channel: channels 5 and 6 both give left = 5 and
      // test bit (5 - 1) / 2 = 2 of the input link word.
      int const left = channel % 2 == 1 ? channel : channel - 1;
      // No link keys if the partner would lie past the last input, or if the left channel already
      // begins a fixed stereo pair.
      if (left + 1 <= model.input_count && !model.starts_stereo_pair(left)) {
        put(object, "link_pair", json::array({left, left + 1}));
        put(object, "linked", ((links.input_word >> ((left - 1) / 2)) & 1U) != 0);
      }
    }
    strips.push_back(std::move(object));
  }
  return strips;
}

// Everything except the main send comes from the left half, decoded as a strip without preamp; the
// right half supplies just its main R word.
json digital_input(ParameterWords const& words, MixerModel const& model) {
  auto const bases = model.digital_bases();
  json object = input_state(words, bases[0], model, false);
  // Each half carries one side of the main send: main L on the left, main R on the right.
  auto const main_offsets = model.input_main_offsets();
  auto const left = decode::send(words.get(bases[0] + main_offsets[0]));
  auto const right = decode::send(words.get(bases[1] + main_offsets[1]));
  // input_state has already set both main keys from the left half. operator[] replaces those
  // values in place; put would append a second member with the same key, because it does not
  // search.
  object["main"] = json::array({left.level, right.level});
  object["main_pre"] = json::array({left.pre, right.pre});
  return object;
}

}  // namespace qelvo::service::state_decoding
