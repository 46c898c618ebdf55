/*
 * Works out what separates a show from a given state and applies that difference to copies of the
 * state, without talking to the console. plan_restore makes the plan; the two functions after it
 * take their maps by value and return the state the plan leads to.
 */
#include "service/shows/show_plan.hpp"

namespace qelvo::service {

RestorePlan plan_restore(ShowFile const& show, console::ParameterMap const& now, ShowNames const& now_names,
                         ShowChoices const& choices) {
  auto const& model = *show.model;
  RestorePlan plan;
  for (auto const& [number, value] : show.parameters) {
    auto const current = now.find(number);
    // Unchanged words are skipped before they are classified, so the counts cover only what will
    // be sent.
    if (current != now.end() && current->second == value) continue;
    auto const word = classify_word(model, number);
    if (!chosen(word, choices, model)) continue;
    plan.writes.push_back({number, value});
    ++plan.counts[word.area];
  }
  for (auto const& [index, name] : show.object_names) {
    auto const current = now_names.find(index);
    // An absent name counts as empty, so an empty name in the show causes no write for it.
    auto const current_name = current == now_names.end() ? std::string() : current->second;
    if (current_name == name || !name_chosen(index, choices, model)) continue;
    plan.names[index] = name;
    ++plan.counts[ShowArea::names];
  }
  return plan;
}

console::ParameterMap after_plan(console::ParameterMap now, RestorePlan const& plan) {
  for (auto const& write : plan.writes) {
    now[static_cast<console::ParameterNumber>(write.parameter)] = static_cast<console::ParameterValue>(write.value);
  }
  return now;
}

ShowNames names_after_plan(ShowNames now, RestorePlan const& plan) {
  for (auto const& [index, name] : plan.names) now[index] = name;
  return now;
}

}  // namespace qelvo::service
