// Patching, record routes, object colours and link words.
#include "console/parameters/link_words.hpp"
#include "service/state/state_decoders.hpp"

namespace qelvo::service::state_decoding {

using console::aux_link_mask;
using console::master_linked;
using console::MixerModel;

// Copies count consecutive words undecoded; a word the map lacks appears as 0.
json raw_words(ParameterWords const& words, int base, int count) {
  auto out = new_array(static_cast<std::size_t>(count));
  for (int n = base; n < base + count; ++n) out.push_back(words.get(n));
  return out;
}

// Inverts the patch from output-to-aux into aux-to-output, with 0 for an aux that no output
// carries. With 4 auxes and output words 3, 1, 3 the result is [2, 0, 1, 0]: output 3 finds aux 3
// already taken by output 1.
json logical_output_patch(ParameterWords const& words, int base, int logical_count, int physical_count) {
  std::vector<int> patch(static_cast<std::size_t>(logical_count), 0);
  // Each hardware output names the aux it carries; the lowest output carrying an aux wins.
  for (int output = 1; output <= physical_count; ++output) {
    Raw const aux = words.get(base + output - 1);
    // The range test must come first, since it guards the index aux - 1 against 0 and against
    // words past the last aux.
    if (aux >= 1 && aux <= static_cast<Raw>(logical_count) && patch[aux - 1] == 0) patch[aux - 1] = output;
  }
  return patch;
}

json object_colors(ParameterWords const& words, MixerModel const& model) {
  auto colors = new_array(static_cast<std::size_t>(model.object_count()));
  for (int object = 0; object < model.object_count(); ++object) {
    auto const parameter = model.color_parameter_for_object(object);
    // Null marks an object for which the model has no colour parameter; a parameter merely missing
    // from the map gives 0.
    colors.push_back(parameter ? json(words.get(*parameter)) : json(nullptr));
  }
  return colors;
}

// The aux mask and the master link are both derived from the output word, in a way that depends on
// the model.
Links links(ParameterWords const& words, MixerModel const& model) {
  Links out{};
  out.input_word = words.get(model.input_link_parameter());
  out.output_word = words.get(model.output_link_parameter());
  out.aux_links = aux_link_mask(model, out.output_word);
  out.master_link = master_linked(model, out.output_word);
  return out;
}

}  // namespace qelvo::service::state_decoding
