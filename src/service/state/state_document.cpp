/*
 * Turns a parameter map into the state document that front-ends receive, and wraps a finished
 * document as a typed message. The map is first flattened into a lookup table, which the section
 * decoders then share. Link words are decoded before the sections because the input and aux strips
 * need them, and they are also written out as keys of their own. The order of the put calls is the
 * order of the keys in the output.
 */
#include "service/state/state_document.hpp"

#include "console/parameters/address_map.hpp"
#include "service/state/state_decoders.hpp"

namespace qelvo::service {

namespace state_decoding {

// Flattens the map into a table indexed by parameter number. The early return is needed because
// rbegin() of an empty map must not be dereferenced; the table then stays empty and get returns
// its fallback.
ParameterWords::ParameterWords(console::ParameterMap const& values) {
  if (values.empty()) return;
  // The map is sorted, so its last key is the largest: keys 3 and 10 give 11 entries, nine of them
  // ABSENT. A stored value equal to ABSENT would read as missing.
  _words.assign(static_cast<std::size_t>(values.rbegin()->first) + 1, ABSENT);
  for (auto const& [number, value] : values) _words[number] = value;
}

}  // namespace state_decoding

nlohmann::ordered_json decode_state(console::ParameterMap const& values, console::MixerModel const& model) {
  using namespace state_decoding;
  ParameterWords const words(values);
  Links const link_values = links(words, model);
  int const recorder_count = model.recorder_channel_count;

  json document = new_object(20);
  put(document, "inputs", inputs(words, model, link_values));
  put(document, "digital", digital_input(words, model));
  put(document, "auxiliaries", auxiliaries(words, model, link_values));
  put(document, "masters", masters(words, model));
  put(document, "fx_returns", fx_returns(words, model));
  put(document, "effects", effects(words, model));
  put(document, "dcas", dcas(words, model));
  put(document, "mute_groups", mute_groups(words, model));
  put(document, "phantom_groups", phantom_groups(words, model));
  put(document, "generator", generator(words, model));
  put(document, "input_patch", raw_words(words, model.input_patch_base(), model.input_count));
  put(document, "output_patch",
      logical_output_patch(words, model.output_patch_base(), model.auxiliary_count, model.output_patch_count()));
  // The record routes are two adjacent runs of recorder_count words, first the inputs and then the
  // outputs.
  put(document, "record_in", raw_words(words, model.recorder_base(), recorder_count));
  put(document, "record_out", raw_words(words, model.recorder_base() + recorder_count, recorder_count));
  put(document, "object_colors", object_colors(words, model));
  put(document, "input_links", link_values.input_word);
  put(document, "aux_links", link_values.aux_links);
  put(document, "master_link", link_values.master_link);
  put(document, "model_profile", model.public_profile());
  put(document, "active_scene", words.get(console::ACTIVE_SCENE_PARAMETER));
  return document;
}

// The document is taken by value so that its members can be moved into the message instead of
// copied. It must be a JSON object, or get_ref throws, and should not hold a "type" key, since put
// would add a duplicate.
nlohmann::ordered_json typed_document(char const* type, nlohmann::ordered_json document) {
  using namespace state_decoding;
  json message = new_object(document.size() + 2);  // room for the caller's control_revision
  put(message, "type", type);
  for (auto& [key, value] : document.get_ref<json::object_t&>()) put(message, key, std::move(value));
  return message;
}

}  // namespace qelvo::service
