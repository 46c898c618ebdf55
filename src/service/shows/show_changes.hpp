#pragma once
#include "console/models/mixer_model.hpp"
#include "console/types.hpp"
#include "service/shows/show_plan.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// What goes from one console state to another, in the engineer's words: both sides decoded as
// state documents and compared, grouped by strip and section, e.g.
//   {"title": "Canal 3 Bumbo", "area": "inputs", "changes": ["fader −10,0 → −5,0 dB"]}
// with the plan's word counts: {"total": n, "counts": {"inputs": n, ...}, "groups": [...]}.
Json describe_changes(console::MixerModel const& model, console::ParameterMap const& from,
                      ShowNames const& from_names, RestorePlan const& plan);

// A number as people here read it: decimal comma, a true minus sign.
std::string decimal_text(double value, int decimals);

}  // namespace qelvo::service
