// Aux and main buses with their output EQ, FX returns and effect processors.
#include <array>

#include "console/parameters/address_map.hpp"
#include "console/parameters/block_offsets.hpp"
#include "service/state/state_decoders.hpp"

namespace qelvo::service::state_decoding {

using console::BusOffset;
using console::FxReturnOffset;
using console::MixerModel;
using console::ProcessorOffset;

namespace {

// Kind and Q reported for the graphic bands. The map is read for just one word per graphic band,
// its gain, so these constants fill the keys that parametric_eq decodes from words of its own.
constexpr Raw GRAPHIC_BAND_KIND = 7;
constexpr double GRAPHIC_BAND_Q = 1.4;

}  // namespace

// Builds one bus EQ object from words relative to block_base. The parametric bands come first in
// "bands" and the graphic bands follow, so graphic band k sits at index BUS_PARAMETRIC_BANDS + k;
// readers depend on that order because both sorts share the same four keys.
json output_eq(ParameterWords const& words, int block_base) {
  // Thirteen members: two switches, ten keys from put_filters, and "bands".
  json object = new_object(13);
  put(object, "on", decode::flag(words.get(block_base + BusOffset::EQ_ENABLED)));
  put(object, "geq_on", decode::flag(words.get(block_base + BusOffset::GEQ_ENABLED)));
  put_filters(object, words, block_base + BusOffset::HP_FILTER, block_base + BusOffset::HP_FREQUENCY,
              block_base + BusOffset::LP_FILTER, block_base + BusOffset::LP_FREQUENCY);
  json bands = parametric_eq(words, block_base, BusOffset::FIRST_BAND, console::BUS_PARAMETRIC_BANDS);
  // parametric_eq reserved room for its own bands alone; growing the array once here keeps the
  // appends below from moving the bands already in it.
  bands.get_ref<json::array_t&>().reserve(console::BUS_PARAMETRIC_BANDS + console::BUS_GRAPHIC_FREQUENCIES.size());
  for (std::size_t k = 0; k < console::BUS_GRAPHIC_FREQUENCIES.size(); ++k) {
    // Gain words lie BUS_GRAPHIC_BAND_WORDS apart, starting at FIRST_GRAPHIC_GAIN. The cast keeps
    // the sum in int, since k is unsigned.
    int const gain_word =
        block_base + BusOffset::FIRST_GRAPHIC_GAIN + console::BUS_GRAPHIC_BAND_WORDS * static_cast<int>(k);
    json band = new_object(4);
    put(band, "kind", GRAPHIC_BAND_KIND);
    put(band, "frequency", console::BUS_GRAPHIC_FREQUENCIES[k]);
    // A missing gain word must fall back to the 0 dB raw value, because raw 0 is not the neutral
    // gain.
    put(band, "gain", decode::eq_gain(words.get(gain_word, DEFAULT_EQ_GAIN)));
    put(band, "q", GRAPHIC_BAND_Q);
    bands.push_back(std::move(band));
  }
  put(object, "bands", std::move(bands));
  return object;
}

// Decodes the block layout that aux and main buses share. block_base is the absolute number of the
// block's first word, and the offsets used here are relative to it, so auxiliaries and masters
// differ just in the base they pass.
json output_state(ParameterWords const& words, int block_base) {
  auto const raw = [&](int word, Raw fallback = 0) { return words.get(block_base + word, fallback); };
  // Eight members are set here; the other two places are for the link_pair and linked keys that
  // auxiliaries adds.
  json object = new_object(10);
  put(object, "fader", decode::level(raw(BusOffset::FADER)));
  // The word's sense is reversed: 1 means not inverted. The fallback therefore has to be 1, or a
  // map without this word would not show the neutral setting.
  put(object, "phase", decode::inverted_flag(raw(BusOffset::PHASE, DEFAULT_PHASE)));
  put(object, "delay", decode::tenths(raw(BusOffset::DELAY)));
  put(object, "mute", decode::inverted_flag(raw(BusOffset::MUTE)));
  // Solo and its pre flag come out of the left and right monitor words taken together, so both are
  // read before either key is set.
  auto const monitor = decode::monitor(raw(BusOffset::MONITOR_LEFT), raw(BusOffset::MONITOR_RIGHT));
  put(object, "solo", monitor.solo);
  put(object, "monitor_pre", monitor.pre);

  json comp = new_object(6);
  put(comp, "on", decode::flag(raw(BusOffset::COMP_ENABLED)));
  put(comp, "ratio", decode::hundredths(raw(BusOffset::COMP_RATIO)));
  put(comp, "attack", decode::tenths(raw(BusOffset::COMP_ATTACK)));
  put(comp, "release", decode::tenths(raw(BusOffset::COMP_RELEASE)));
  put(comp, "threshold", decode::signed_tenths(raw(BusOffset::COMP_THRESHOLD)));
  put(comp, "makeup", decode::gain_level(raw(BusOffset::COMP_MAKEUP_GAIN)));
  put(object, "comp", std::move(comp));
  put(object, "eq", output_eq(words, block_base));
  return object;
}

// Aux numbers are 1-based while blocks are laid out from 0, so aux 1 sits at aux_bus_base() itself
// and aux 3 two strides further on.
json auxiliaries(ParameterWords const& words, MixerModel const& model, Links const& links) {
  auto buses = new_array(static_cast<std::size_t>(model.auxiliary_count));
  for (int aux = 1; aux <= model.auxiliary_count; ++aux) {
    json object = output_state(words, model.aux_bus_base() + (aux - 1) * model.bus_stride());
    // Link pairs start at an odd number: aux 3 and aux 4 both give left = 3 and report the pair
    // [3, 4].
    int const left = aux % 2 == 1 ? aux : aux - 1;
    // With an odd number of auxes the last one has no partner: for a count of 5, aux 5 would need
    // aux 6, so it gets neither link key.
    if (left + 1 <= model.auxiliary_count) {
      put(object, "link_pair", json::array({left, left + 1}));
      // One bit per pair, lowest first: pair 1/2 is bit 0, and pair 3/4 is bit (3 - 1) / 2 = 1.
      put(object, "linked", ((links.aux_links >> ((left - 1) / 2)) & 1U) != 0);
    }
    buses.push_back(std::move(object));
  }
  return buses;
}

json masters(ParameterWords const& words, MixerModel const& model) {
  auto buses = new_array(2);
  for (int const base : model.master_bases()) buses.push_back(output_state(words, base));
  return buses;
}

// Gathers one return from two places: levels, mute, monitor and sends from the return block, and
// the EQ from the processor block of the same index. index counts from 0.
json fx_return_state(ParameterWords const& words, MixerModel const& model, int index) {
  int const base = model.fx_return_base() + index * model.fx_return_stride();
  int const processor = model.fx_processor_base(index);
  json object = new_object(9);
  put(object, "fader", decode::level(words.get(base + FxReturnOffset::FADER)));
  put(object, "mute", decode::inverted_flag(words.get(base + FxReturnOffset::MUTE)));
  // The monitor and main words are located through the model rather than FxReturnOffset, so take
  // their positions from there instead of assuming fixed offsets.
  auto const monitor_words = model.fx_return_monitor_offsets();
  auto const monitor = decode::monitor(words.get(base + monitor_words[0]), words.get(base + monitor_words[1]));
  put(object, "solo", monitor.solo);
  put(object, "monitor_pre", monitor.pre);
  std::vector<Raw> sends;
  for (int aux = 0; aux < model.auxiliary_count; ++aux) sends.push_back(words.get(base + FxReturnOffset::FIRST_AUX + aux));
  put_sends(object, "aux", "aux_pre", sends);
  auto const main_words = model.fx_return_main_offsets();
  put_sends(object, "main", "main_pre", {words.get(base + main_words[0]), words.get(base + main_words[1])});
  // StripEqWords is filled by position and its fields are all int, so two swapped entries would
  // still compile and read the wrong words.
  put(object, "eq", strip_eq(words, {processor + ProcessorOffset::EQ_ENABLED, processor + ProcessorOffset::HP_FILTER,
                                     processor + ProcessorOffset::HP_FREQUENCY, processor + ProcessorOffset::LP_FILTER,
                                     processor + ProcessorOffset::LP_FREQUENCY, processor + ProcessorOffset::FIRST_BAND}));
  return object;
}

json fx_returns(ParameterWords const& words, MixerModel const& model) {
  auto returns = new_array(static_cast<std::size_t>(model.effect_count));
  for (int index = 0; index < model.effect_count; ++index) returns.push_back(fx_return_state(words, model, index));
  return returns;
}

// Lists the processors in index order. The model's two base tables are indexed without a bounds
// check, so they must hold at least effect_count entries.
json effects(ParameterWords const& words, MixerModel const& model) {
  auto const algorithms = model.fx_algorithm_bases();
  auto const controls = model.fx_control_bases();
  auto processors = new_array(static_cast<std::size_t>(model.effect_count));
  // Subtracting i times ALGORITHMS_PER_PROCESSOR turns the stored number into one relative to
  // processor i; processor 0 keeps its word unchanged. The casts to a signed 64-bit type give the
  // difference room to go below zero.
  for (std::size_t i = 0; i < static_cast<std::size_t>(model.effect_count); ++i) {
    json object = new_object(3);
    // The algorithm word carries the processor's number too; an unset word goes negative.
    put(object, "algorithm",
        static_cast<std::int64_t>(words.get(algorithms[i])) - console::ALGORITHMS_PER_PROCESSOR * static_cast<std::int64_t>(i));
    put(object, "parameter1", words.get(controls[i][0]));
    put(object, "parameter2", words.get(controls[i][1]));
    processors.push_back(std::move(object));
  }
  return processors;
}

}  // namespace qelvo::service::state_decoding
