/*
 * Gathers what a show needs from the console: the model, the parameter values and the object
 * names. The state comes either from a full read or, when the client is synced, from its cache.
 * The bridge overload runs the client overload as one interruptible operation, so both yield the
 * same kind of state. The state points to the model and does not own it.
 */
#include "service/shows/show_console.hpp"

#include <utility>

#include "errors.hpp"

namespace qelvo::service {

namespace net = boost::asio;

net::awaitable<ConsoleShowState> read_show_state(console::ZuvennMixer& mixer, console::ExchangeBoundary between) {
  ConsoleShowState state;
  auto const identity = co_await mixer.get_identity();
  // The identity must come first: it tells which model to configure before the full read.
  state.model = &mixer.configure_model(identity.model);
  if (between) co_await between();
  state.values = co_await mixer.read_full_state(between);
  if (between) co_await between();
  co_await mixer.get_object_names();
  // Every name the client knows, so names pushed during the read are in too.
  state.names = mixer.object_names();
  co_return state;
}

net::awaitable<ConsoleShowState> known_show_state(console::ZuvennMixer& mixer) {
  if (!mixer.state_synced()) co_return co_await read_show_state(mixer);
  ConsoleShowState state;
  state.model = &mixer.model();
  state.values = mixer.parameter_cache();
  state.names = mixer.object_names();
  // One missing name triggers a single read of them all, then the loop ends. Indexes the model
  // cannot name are passed over, so a gap there costs no read.
  for (int index = 0; index < state.model->object_count(); ++index) {
    if (nameable_object(*state.model, index) && !state.names.contains(index)) {
      co_await mixer.get_object_names();
      state.names = mixer.object_names();
      break;
    }
  }
  co_return state;
}

net::awaitable<ConsoleShowState> read_show_state(MixerBridge& bridge) {
  MixerBridge::InterruptibleOperation<ConsoleShowState> read = [](console::ZuvennMixer& mixer,
                                                                 console::ExchangeBoundary between) {
    return read_show_state(mixer, std::move(between));
  };
  co_return co_await bridge.invoke_interruptible(std::move(read));
}

void require_same_model(ShowFile const& show, console::MixerModel const& console_model) {
  // Compares the models by value, so two separate descriptors of one model still match.
  if (*show.model == console_model) return;
  throw ValueError("Este show é de uma " + std::string(show.model->label) + " e a mesa conectada é uma " +
                   std::string(console_model.label) + ": não é possível usá-lo nela");
}

}  // namespace qelvo::service
