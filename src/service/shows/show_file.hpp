#pragma once
#include <string_view>
#include <map>
#include <string>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "console/types.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// The refusal of anything that is not a show file of ours, whether it is not JSON or another format.
inline constexpr std::string_view NOT_A_SHOW = "Arquivo de show incompatível com o Qelvo Mixer";

// The show file: the console's whole state as a full read gets it, without what must not come
// back at a venue (the active scene; the LAN settings, meters and media transport are never in
// the state set), with the model, the engineer's name for it and when it was saved.
inline constexpr char const* SHOW_FORMAT = "qelvo-mixer-show";
inline constexpr int SHOW_FORMAT_VERSION = 1;

// Object index -> name, as the console client keeps them (console::ObjectNames); named here so
// that the file format needs none of the client.
using ShowNames = std::map<int, std::string>;

struct ShowFile {
  std::string name;
  console::MixerModel const* model = nullptr;
  std::string saved_at;  // UTC, ISO 8601 ("2026-03-14T09:15:02.045Z")
  std::string program_version;
  console::ParameterMap parameters;  // exactly show_parameters(model)
  ShowNames object_names;  // valid indexes of the model only
};

// The words a show holds for `model`: its state set without the active scene, ascending.
std::vector<console::ParameterNumber> const& show_parameters(console::MixerModel const& model);
// Whether `index` names an object of `model` (its input channels and its object groups).
bool nameable_object(console::MixerModel const& model, int index);
// A model by its key, or nothing.
console::MixerModel const* model_for_key(std::string_view key);

// The show's name as kept: trimmed, at most SHOW_NAME_MAX characters; a ValueError when empty.
inline constexpr std::size_t SHOW_NAME_MAX = 60;
std::string show_name(Json const* given);

// The file's JSON, members in the documented order, parameters ascending.
Json show_document(ShowFile const& show);
// The show in a file's JSON; a ValueError with the reason (in Portuguese) for anything off.
ShowFile parse_show(Json const& document);
// A show made of a full read: the state set's words (the active scene left out) and the names
// of the model's objects.
ShowFile show_from_console(std::string name, console::MixerModel const& model, console::ParameterMap const& values,
                           ShowNames const& names, std::string saved_at, std::string program_version);

// UTC now, as a show's saved_at.
std::string utc_timestamp_now();

}  // namespace qelvo::service
