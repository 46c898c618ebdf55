#pragma once
#include <map>
#include <string>
#include <vector>

#include "console/protocol/commands.hpp"
#include "service/shows/show_areas.hpp"
#include "service/shows/show_file.hpp"

namespace qelvo::service {

// What a restore sends: only the chosen words and names that differ from what the console
// holds now, words ascending, with the count of words and names per area.
struct RestorePlan {
  std::vector<console::ParameterWrite> writes;
  ShowNames names;
  std::map<ShowArea, int> counts;
  int total() const { return static_cast<int>(writes.size() + names.size()); }
};

// A pure decision: `now` and `now_names` are the console as just read (or, to compare two
// shows, the earlier show). A word the console did not answer counts as different.
RestorePlan plan_restore(ShowFile const& show, console::ParameterMap const& now, ShowNames const& now_names,
                         ShowChoices const& choices);

// `now` with the plan's words and names applied: the console as the restore leaves it.
console::ParameterMap after_plan(console::ParameterMap now, RestorePlan const& plan);
ShowNames names_after_plan(ShowNames now, RestorePlan const& plan);

}  // namespace qelvo::service
