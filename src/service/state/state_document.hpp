#pragma once
#include <nlohmann/json.hpp>

#include "console/models/mixer_model.hpp"
#include "console/types.hpp"

namespace qelvo::service {

// The JSON document through which front-ends see the console: every strip, bus, group, patch,
// colour and link, the model's public profile and the active scene, keys in a fixed order.
// A pure function of the map and the model: a word the map lacks reads as its default, and
// every raw value decodes, so it never fails on map content. The callers add `type`,
// `control_revision` and the other message keys.
nlohmann::ordered_json decode_state(console::ParameterMap const& values, console::MixerModel const& model);

// A document as a front-end message: `type` first, then the document's members in order.
nlohmann::ordered_json typed_document(char const* type, nlohmann::ordered_json document);

}  // namespace qelvo::service
