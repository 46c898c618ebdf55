// DCAs, mute groups, phantom groups and the signal generator.
#include "console/parameters/address_map.hpp"
#include "console/parameters/block_offsets.hpp"
#include "service/state/state_decoders.hpp"

namespace qelvo::service::state_decoding {

using console::MixerModel;

namespace {

// What the 32-channel models show, having no generator in their map.
constexpr int UNSUPPORTED_GENERATOR_FREQUENCY = 1000;
constexpr double UNSUPPORTED_GENERATOR_LEVEL = -120.0;

// Index 0 is the lowest bit: for word 0x50, index 4 gives 1 and index 5 gives 0.
constexpr Raw bit(Raw word, int index) { return (word >> index) & 1U; }

}  // namespace

// Reads four consecutive membership words. DCA and mute group blocks place their first member word
// at different offsets, hence is_dca; the int{} conversions give both arms of the conditional one
// type.
std::array<Raw, 4> group_words(ParameterWords const& words, int block_base, bool is_dca) {
  int const first = block_base + (is_dca ? int{console::DcaOffset::FIRST_MEMBER} : int{console::MuteGroupOffset::FIRST_MEMBER});
  return {words.get(first), words.get(first + 1), words.get(first + 2), words.get(first + 3)};
}

// Adds six keys whose sources depend on the model's layout, while the key names stay the same. The
// 32-channel layout gives each of the first four keys its own word; in the other layout the high
// inputs share a word with the start of the packed part.
void decode_group_members(json& object, std::array<Raw, 4> const& members, MixerModel const& model) {
  auto const [w0, w1, w2, w3] = members;
  if (model.is_32()) {
    put(object, "inputs", w0);
    put(object, "inputs_high", w1);
    put(object, "packed_low", w2);
    put(object, "packed_high", w3);
    // The two main bits become a number from 0 to 3: w3 = 0x80 has bit 6 clear and bit 7 set,
    // which gives 0 + 2 = 2.
    put(object, "mains", bit(w3, 6) + 2 * bit(w3, 7));
  } else {
    put(object, "inputs", w0);
    // The low byte of w1 belongs to the high inputs, yet packed_low below carries the whole word:
    // w1 = 0x3FF yields inputs_high 0xFF and packed_low 0x3FF.
    put(object, "inputs_high", w1 & 0xFFU);
    put(object, "packed_low", w1);
    put(object, "packed_high", w2);
    // Same encoding as above but from bits 4 and 5 of w2: 0x30 gives 1 + 2 = 3.
    put(object, "mains", bit(w2, 4) + 2 * bit(w2, 5));
  }
  // The untouched words go out in both layouts; outside the 32-channel one this is the one place
  // where w3 appears.
  put(object, "membership_words", json::array({w0, w1, w2, w3}));
}

json dcas(ParameterWords const& words, MixerModel const& model) {
  auto groups = new_array(static_cast<std::size_t>(model.dca_count));
  for (int i = 0; i < model.dca_count; ++i) {
    int const base = model.dca_base() + i * model.dca_stride();
    // Two members set here plus the six from decode_group_members.
    json object = new_object(8);
    put(object, "enabled", decode::flag(words.get(base + console::DcaOffset::ENABLED)));
    put(object, "fader", decode::level(words.get(base + console::DcaOffset::FADER)));
    decode_group_members(object, group_words(words, base, true), model);
    groups.push_back(std::move(object));
  }
  return groups;
}

json mute_groups(ParameterWords const& words, MixerModel const& model) {
  auto groups = new_array(static_cast<std::size_t>(model.mute_group_count));
  for (int i = 0; i < model.mute_group_count; ++i) {
    int const base = model.mute_group_base() + i * model.mute_group_stride();
    json object = new_object(7);
    put(object, "active", decode::flag(words.get(base + console::MuteGroupOffset::ACTIVE)));
    decode_group_members(object, group_words(words, base, false), model);
    groups.push_back(std::move(object));
  }
  return groups;
}

// On the 32-channel models the result is an empty array, returned before a word is read, so the
// document keeps the key and readers can loop over it on either layout.
json phantom_groups(ParameterWords const& words, MixerModel const& model) {
  auto groups = new_array(console::PHANTOM_GROUP_COUNT);
  if (model.is_32()) return groups;
  for (int g = 0; g < console::PHANTOM_GROUP_COUNT; ++g) {
    int const base = console::PHANTOM_GROUP_BASE + g * console::PHANTOM_GROUP_STRIDE;
    json object = new_object(3);
    put(object, "active", decode::flag(words.get(base + console::PhantomGroupOffset::ACTIVE)));
    put(object, "inputs", words.get(base + console::PhantomGroupOffset::INPUTS));
    // When one word covers all inputs, the high word is not read and 0 is reported, whatever the
    // map holds at that number.
    put(object, "inputs_high", model.input_count > console::PHANTOM_GROUP_CHANNELS_PER_WORD
                                   ? words.get(base + console::PhantomGroupOffset::INPUTS_HIGH)
                                   : Raw{0});
    groups.push_back(std::move(object));
  }
  return groups;
}

// Both branches report the same five keys and a destinations array of the same length. The
// 32-channel branch reads no words and adds "unsupported", a key that is absent otherwise, so
// readers must test for its presence.
json generator(ParameterWords const& words, MixerModel const& model) {
  int const destinations = model.auxiliary_count + 2;  // aux 1..n, main L, main R
  json object = new_object(6);
  if (model.is_32()) {
    put(object, "enabled", false);
    put(object, "mode", 0);
    put(object, "frequency", UNSUPPORTED_GENERATOR_FREQUENCY);
    put(object, "level", UNSUPPORTED_GENERATOR_LEVEL);
    put(object, "destinations", json(std::vector<bool>(static_cast<std::size_t>(destinations), false)));
    put(object, "unsupported", true);
    return object;
  }
  // The power switch has a parameter number of its own; the other generator words are offsets from
  // SIGNAL_GENERATOR_BASE.
  put(object, "enabled", decode::flag(words.get(console::SIGNAL_GENERATOR_POWER_PARAMETER)));
  put(object, "mode", words.get(console::SIGNAL_GENERATOR_BASE + console::GeneratorOffset::MODE));
  put(object, "frequency", words.get(console::SIGNAL_GENERATOR_BASE + console::GeneratorOffset::FREQUENCY));
  put(object, "level", decode::gain_level(words.get(console::SIGNAL_GENERATOR_BASE + console::GeneratorOffset::LEVEL)));
  auto flags = new_array(static_cast<std::size_t>(destinations));
  // Flags follow the word order: with 8 auxes, d = 0 to 7 are the auxes, 8 is main L and 9 is main
  // R.
  for (int d = 0; d < destinations; ++d) flags.push_back(decode::flag(words.get(console::SIGNAL_GENERATOR_BASE + console::GeneratorOffset::FIRST_DESTINATION + d)));
  put(object, "destinations", std::move(flags));
  return object;
}

}  // namespace qelvo::service::state_decoding
