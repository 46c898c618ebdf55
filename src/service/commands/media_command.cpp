// The `media` command: one operation of the media unit per action.
#include "service/commands/media_command.hpp"

#include <string_view>
#include <unordered_map>

#include "console/handles/mixer_media.hpp"
#include "errors.hpp"
#include "service/commands/command_fields.hpp"

namespace qelvo::service {

namespace {

using console::MixerMedia;
using MediaOperation = net::awaitable<void> (MixerMedia::*)() const;

// Returned by the source action alone; the other actions finish with nullopt and so carry no text.
constexpr char const* SOURCE_SELECTED = "Fonte de mídia selecionada";

// The actions that take no argument.
std::unordered_map<std::string_view, MediaOperation> const PLAIN_ACTIONS{
    {"previous", &MixerMedia::previous},
    {"play_pause", &MixerMedia::play_pause},
    {"player_play", &MixerMedia::player_play},
    {"player_pause", &MixerMedia::player_pause},
    {"next", &MixerMedia::next},
    {"repeat_one", &MixerMedia::toggle_repeat_one},
    {"record_toggle", &MixerMedia::toggle_recording},
    {"bluetooth_pair", &MixerMedia::bluetooth_pair},
};

// The two actions that need an argument are handled first; whatever is left is looked up in
// PLAIN_ACTIONS, whose operations share one signature without parameters.
net::awaitable<std::optional<std::string>> media_command(console::ZuvennMixer& mixer, Json const& message) {
  auto const media = mixer.media();
  auto const action = text_field(message, "action");
  if (action == "source") {
    co_await media.select_source(text_field(message, "value"));
    co_return SOURCE_SELECTED;
  }
  if (action == "select_entry") {
    // The file id comes as `index` when the message has one, else as `value`.
    auto const index = message.find("index");
    // A null index counts as absent: index null with value 7 selects file 7, while index 3 with
    // value 7 selects file 3. The end() test must precede the dereference.
    auto const file_id = index != message.end() && !index->is_null() ? required_integer_field(message, "index")
                                                                       : required_integer_field(message, "value");
    co_await media.select_player_file(file_id);
    co_return std::nullopt;
  }
  auto const plain = PLAIN_ACTIONS.find(action);
  // An unknown action is refused here, before any operation of the media unit has started.
  if (plain == PLAIN_ACTIONS.end()) throw ValueError("Comando de mídia inválido");
  // The inner parentheses are required, because a call binds more tightly than the member pointer
  // operator.
  co_await (media.*(plain->second))();
  co_return std::nullopt;
}

}  // namespace

// media_command is local to this file, so this registration is how the command path reaches it.
void add_media_command(CommandTable& table) { table.emplace("media", &media_command); }

}  // namespace qelvo::service
