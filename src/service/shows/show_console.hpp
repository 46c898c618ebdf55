#pragma once
#include <boost/asio/awaitable.hpp>

#include "console/client/zuvenn_mixer.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/shows/show_file.hpp"

namespace qelvo::service {

// What a show needs of the console: its model, the state set and the object names.
struct ConsoleShowState {
  console::MixerModel const* model = nullptr;
  console::ParameterMap values;
  console::ObjectNames names;
};

// One read of it on the client an operation was given; `between` as for a long read.
boost::asio::awaitable<ConsoleShowState> read_show_state(console::ZuvennMixer& mixer,
                                                          console::ExchangeBoundary between = nullptr);
// The console as the client knows it when its cache holds a complete, current read (the
// console's pushes keep it so), else a fresh read. Names missing from the client's map are read.
boost::asio::awaitable<ConsoleShowState> known_show_state(console::ZuvennMixer& mixer);
// The same read as one bridge operation that lets commands in between its exchanges.
boost::asio::awaitable<ConsoleShowState> read_show_state(MixerBridge& bridge);

// A ValueError, in the engineer's words, when the show is of another model than the console.
void require_same_model(ShowFile const& show, console::MixerModel const& console_model);

// The text a show route answers with (503) when the console cannot be reached.
inline constexpr std::string_view CONSOLE_UNREACHABLE =
    "A mesa não respondeu: verifique a conexão com a mesa e tente de novo";

}  // namespace qelvo::service
