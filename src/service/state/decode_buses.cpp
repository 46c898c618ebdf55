// Aux and main buses with their output EQ, FX returns and effect processors.
#include <array>

#include "console/parameters/address_map.hpp"
#include "service/state/state_decoders.hpp"

namespace qelvo::service::state_decoding {

using console::MixerModel;

namespace {

// Output bus block words.
constexpr int BUS_FADER = 0;
constexpr int BUS_PHASE = 1;
constexpr int BUS_MUTE = 2;
constexpr int BUS_DELAY = 5;
constexpr int BUS_COMP = 6;  // on, ratio, attack, release, threshold, make-up
constexpr int BUS_MONITOR = 12;  // left, right
constexpr int BUS_GEQ_ENABLE = 14;
constexpr int BUS_EQ_ENABLE = 15;
constexpr int BUS_HPF_TYPE = 17;
constexpr int BUS_FIRST_BAND = 21;
constexpr int BUS_PARAMETRIC_BANDS = 7;
constexpr int BUS_FIRST_GRAPHIC_GAIN = 51;  // then every fourth word
constexpr Raw GRAPHIC_BAND_KIND = 7;
constexpr double GRAPHIC_BAND_Q = 1.4;
constexpr std::array<int, 15> GEQ_FREQUENCIES{25,  40,   63,   100,  160,  250,   400,  630,
                                              1000, 1600, 2500, 4000, 6300, 10000, 16000};

// FX return block words; the main and monitor words follow the aux sends.
constexpr int FX_RETURN_FADER = 0;
constexpr int FX_RETURN_MUTE = 1;
constexpr int FX_RETURN_FIRST_AUX = 2;
constexpr std::array<int, 2> fx_return_main_words(MixerModel const& model) {
  return model.is_32() ? std::array<int, 2>{16, 17} : std::array<int, 2>{10, 11};
}
constexpr std::array<int, 2> fx_return_monitor_words(MixerModel const& model) {
  return model.is_32() ? std::array<int, 2>{20, 21} : std::array<int, 2>{12, 13};
}
// Effect processor block words of the FX return's EQ.
constexpr int PROCESSOR_EQ_ENABLE = 0;
constexpr int PROCESSOR_HPF_TYPE = 2;  // then HPF frequency, LPF type, LPF frequency, band 1
// Algorithm words count on by 16 for each processor.
constexpr int ALGORITHMS_PER_PROCESSOR = 16;

}  // namespace

json output_eq(ParameterWords const& words, int block_base) {
  json object = new_object(13);
  put(object, "on", decode::flag(words.get(block_base + BUS_EQ_ENABLE)));
  put(object, "geq_on", decode::flag(words.get(block_base + BUS_GEQ_ENABLE)));
  int const filters = block_base + BUS_HPF_TYPE;
  put_filters(object, words, filters, filters + 1, filters + 2, filters + 3);
  json bands = parametric_eq(words, block_base, BUS_FIRST_BAND, BUS_PARAMETRIC_BANDS);
  bands.get_ref<json::array_t&>().reserve(BUS_PARAMETRIC_BANDS + GEQ_FREQUENCIES.size());
  for (std::size_t k = 0; k < GEQ_FREQUENCIES.size(); ++k) {
    int const gain_word = block_base + BUS_FIRST_GRAPHIC_GAIN + 4 * static_cast<int>(k);
    json band = new_object(4);
    put(band, "kind", GRAPHIC_BAND_KIND);
    put(band, "frequency", GEQ_FREQUENCIES[k]);
    put(band, "gain", decode::eq_gain(words.get(gain_word, DEFAULT_EQ_GAIN)));
    put(band, "q", GRAPHIC_BAND_Q);
    bands.push_back(std::move(band));
  }
  put(object, "bands", std::move(bands));
  return object;
}

json output_state(ParameterWords const& words, int block_base) {
  auto const raw = [&](int word, Raw fallback = 0) { return words.get(block_base + word, fallback); };
  json object = new_object(10);
  put(object, "fader", decode::level(raw(BUS_FADER)));
  put(object, "phase", decode::inverted_flag(raw(BUS_PHASE, DEFAULT_PHASE)));
  put(object, "delay", decode::tenths(raw(BUS_DELAY)));
  put(object, "mute", decode::inverted_flag(raw(BUS_MUTE)));
  auto const monitor = decode::monitor(raw(BUS_MONITOR), raw(BUS_MONITOR + 1));
  put(object, "solo", monitor.solo);
  put(object, "monitor_pre", monitor.pre);

  json comp = new_object(6);
  put(comp, "on", decode::flag(raw(BUS_COMP)));
  put(comp, "ratio", decode::hundredths(raw(BUS_COMP + 1)));
  put(comp, "attack", decode::tenths(raw(BUS_COMP + 2)));
  put(comp, "release", decode::tenths(raw(BUS_COMP + 3)));
  put(comp, "threshold", decode::signed_tenths(raw(BUS_COMP + 4)));
  put(comp, "makeup", decode::gain_level(raw(BUS_COMP + 5)));
  put(object, "comp", std::move(comp));
  put(object, "eq", output_eq(words, block_base));
  return object;
}

json auxiliaries(ParameterWords const& words, MixerModel const& model, Links const& links) {
  auto buses = new_array(static_cast<std::size_t>(model.auxiliary_count));
  for (int aux = 1; aux <= model.auxiliary_count; ++aux) {
    json object = output_state(words, model.aux_bus_base() + (aux - 1) * console::AUX_BUS_STRIDE);
    int const left = aux % 2 == 1 ? aux : aux - 1;
    if (left + 1 <= model.auxiliary_count) {
      put(object, "link_pair", json::array({left, left + 1}));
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

json fx_return_state(ParameterWords const& words, MixerModel const& model, int index) {
  int const base = model.fx_return_base() + index * model.fx_return_stride();
  int const processor = model.fx_processor_bases()[static_cast<std::size_t>(index)];
  json object = new_object(9);
  put(object, "fader", decode::level(words.get(base + FX_RETURN_FADER)));
  put(object, "mute", decode::inverted_flag(words.get(base + FX_RETURN_MUTE)));
  auto const monitor_words = fx_return_monitor_words(model);
  auto const monitor = decode::monitor(words.get(base + monitor_words[0]), words.get(base + monitor_words[1]));
  put(object, "solo", monitor.solo);
  put(object, "monitor_pre", monitor.pre);
  std::vector<Raw> sends;
  for (int aux = 0; aux < model.auxiliary_count; ++aux) sends.push_back(words.get(base + FX_RETURN_FIRST_AUX + aux));
  put_sends(object, "aux", "aux_pre", sends);
  auto const main_words = fx_return_main_words(model);
  put_sends(object, "main", "main_pre", {words.get(base + main_words[0]), words.get(base + main_words[1])});
  int const filters = processor + PROCESSOR_HPF_TYPE;
  put(object, "eq",
      strip_eq(words, {processor + PROCESSOR_EQ_ENABLE, filters, filters + 1, filters + 2, filters + 3, filters + 4}));
  return object;
}

json fx_returns(ParameterWords const& words, MixerModel const& model) {
  auto returns = new_array(static_cast<std::size_t>(model.effect_count));
  for (int index = 0; index < model.effect_count; ++index) returns.push_back(fx_return_state(words, model, index));
  return returns;
}

json effects(ParameterWords const& words, MixerModel const& model) {
  auto const algorithms = model.fx_algorithm_bases();
  auto const controls = model.fx_control_bases();
  auto processors = new_array(static_cast<std::size_t>(model.effect_count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(model.effect_count); ++i) {
    json object = new_object(3);
    // The algorithm word carries the processor's number too; an unset word goes negative.
    put(object, "algorithm",
        static_cast<std::int64_t>(words.get(algorithms[i])) - ALGORITHMS_PER_PROCESSOR * static_cast<std::int64_t>(i));
    put(object, "parameter1", words.get(controls[i][0]));
    put(object, "parameter2", words.get(controls[i][1]));
    processors.push_back(std::move(object));
  }
  return processors;
}

}  // namespace qelvo::service::state_decoding
