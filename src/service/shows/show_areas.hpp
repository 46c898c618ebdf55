#pragma once
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "console/types.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// The parts of a console an engineer restores on their own.
enum class ShowArea { inputs, buses, effects, groups, routing, names };
inline constexpr std::array<ShowArea, 6> SHOW_AREAS{ShowArea::inputs, ShowArea::buses,   ShowArea::effects,
                                                    ShowArea::groups, ShowArea::routing, ShowArea::names};
std::string_view area_key(ShowArea area);

// What one word of a show is: its area, the input channel it belongs to (0 for none), and
// whether a fader or a mute safe keeps it.
struct WordClass {
  ShowArea area = ShowArea::routing;
  int channel = 0;
  bool fader = false;
  bool mute = false;
};

// The class of every word of `model`'s show, from its address map; one table per model.
WordClass classify_word(console::MixerModel const& model, console::ParameterNumber parameter);

// The input channel an object index names, 0 for none.
int object_channel(console::MixerModel const& model, int object_index);

// What a restore brings back. Absent areas mean all of them; absent inputs, every channel; no
// safes by default.
struct ShowChoices {
  std::set<ShowArea> areas{SHOW_AREAS.begin(), SHOW_AREAS.end()};
  std::optional<std::set<int>> inputs;  // console channel numbers
  bool keep_faders = false;
  bool keep_mutes = false;
};
// The choices in a request body (null or {} is everything); a ValueError for anything unknown.
ShowChoices parse_choices(Json const& body, console::MixerModel const& model);

// Whether a word of this class goes out under these choices.
bool chosen(WordClass const& word, ShowChoices const& choices, console::MixerModel const& model);
// Whether the name of this object goes out under these choices.
bool name_chosen(int object_index, ShowChoices const& choices, console::MixerModel const& model);

}  // namespace qelvo::service
