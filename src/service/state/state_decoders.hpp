#pragma once
// Pieces of the state document, shared by the topic files that build it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "console/models/mixer_model.hpp"
#include "console/types.hpp"
#include "console/parameters/conversions.hpp"

namespace qelvo::service::state_decoding {

using json = nlohmann::ordered_json;
namespace decode = console::decode;
using decode::Raw;

// Defaults of words a map lacks, where 0 would not be the console's neutral setting.
inline constexpr Raw DEFAULT_EQ_GAIN = console::EQ_GAIN_ZERO_DB_RAW;
inline constexpr Raw DEFAULT_EQ_Q = 140;
inline constexpr Raw DEFAULT_PHASE = 1;  // not inverted

// A read-only view of a parameter map with constant-time lookup: the document reads several
// thousand words, and a flat table beats walking the tree for each.
class ParameterWords {
 public:
  explicit ParameterWords(console::ParameterMap const& values);
  // The raw word of a parameter, or the word's default when the map lacks it.
  Raw get(int number, Raw fallback = 0) const {
    if (number < 0 || static_cast<std::size_t>(number) >= _words.size()) return fallback;
    std::uint32_t const word = _words[static_cast<std::size_t>(number)];
    return word == ABSENT ? fallback : word;
  }

 private:
  static constexpr std::uint32_t ABSENT = 0xFFFFFFFF;
  std::vector<std::uint32_t> _words;
};

// Containers sized up front: growing them one member at a time would move every member
// already in them, and the document has thousands.
inline json new_object(std::size_t members) {
  json object = json::object();
  object.get_ref<json::object_t&>().reserve(members);
  return object;
}
inline json new_array(std::size_t items) {
  json array = json::array();
  array.get_ref<json::array_t&>().reserve(items);
  return array;
}

// Appends a member to an object being built. Every key is added once, in document order, so
// the search that operator[] does for an existing key is skipped.
template <class V>
void put(json& object, std::string_view key, V&& value) {
  object.get_ref<json::object_t&>().emplace_back(std::string(key), json(std::forward<V>(value)));
}

// Absolute parameter numbers of the words a strip EQ object reads.
struct StripEqWords {
  int enable, hpf_type, hpf_frequency, lpf_type, lpf_frequency, first_band;
};

// Decoded links that several sections of the document share.
struct Links {
  Raw input_word;
  Raw output_word;
  Raw aux_links;
  bool master_link;
};

// --- inputs (decode_inputs.cpp)
// Level parts and pre flags of a run of send words, as two arrays under the two keys.
void put_sends(json& object, std::string_view level_key, std::string_view pre_key, std::vector<Raw> const& raws);
// The high-pass and low-pass keys of an EQ object, from absolute word numbers.
void put_filters(json& object, ParameterWords const& words, int hpf_type, int hpf_frequency, int lpf_type,
                 int lpf_frequency);
json parametric_eq(ParameterWords const& words, int block_base, int first_word, int band_count);
json strip_eq(ParameterWords const& words, StripEqWords const& at);
// `has_preamp`: the strip shows its own gain and phantom power (fixed stereo strips and the
// digital input have none).
json input_state(ParameterWords const& words, int strip_base, console::MixerModel const& model, bool has_preamp);
json inputs(ParameterWords const& words, console::MixerModel const& model, Links const& links);
json digital_input(ParameterWords const& words, console::MixerModel const& model);

// --- buses and effects (decode_buses.cpp)
json output_eq(ParameterWords const& words, int block_base);
json output_state(ParameterWords const& words, int block_base);
json auxiliaries(ParameterWords const& words, console::MixerModel const& model, Links const& links);
json masters(ParameterWords const& words, console::MixerModel const& model);
json fx_return_state(ParameterWords const& words, console::MixerModel const& model, int index);
json fx_returns(ParameterWords const& words, console::MixerModel const& model);
json effects(ParameterWords const& words, console::MixerModel const& model);

// --- groups and the generator (decode_groups.cpp)
std::array<Raw, 4> group_words(ParameterWords const& words, int block_base, bool is_dca);
void decode_group_members(json& object, std::array<Raw, 4> const& members, console::MixerModel const& model);
json dcas(ParameterWords const& words, console::MixerModel const& model);
json mute_groups(ParameterWords const& words, console::MixerModel const& model);
json phantom_groups(ParameterWords const& words, console::MixerModel const& model);
json generator(ParameterWords const& words, console::MixerModel const& model);

// --- patching, recording, colours and links (decode_routing.cpp)
json raw_words(ParameterWords const& words, int base, int count);
json logical_output_patch(ParameterWords const& words, int base, int logical_count, int physical_count);
json object_colors(ParameterWords const& words, console::MixerModel const& model);
Links links(ParameterWords const& words, console::MixerModel const& model);

}  // namespace qelvo::service::state_decoding
