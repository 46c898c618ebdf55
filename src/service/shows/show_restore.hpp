#pragma once
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "async/task_group.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/shows/show_areas.hpp"
#include "service/shows/show_file.hpp"
#include "service/shows/show_plan.hpp"

namespace qelvo::service {

// Where a restore stands. `done` of `total` counts each word and name twice: once written,
// once read back.
struct RestoreProgress {
  bool running = false;
  std::string phase;  // "lendo", "escrevendo", "conferindo", "concluído", "falhou"; empty before the first
  int done = 0;
  int total = 0;
  int written = 0;
  int verified = 0;
  Json failed = Json::array();  // {"parameter", "expected", "received"} or {"object", "expected", "received"}
  std::optional<std::string> error;
};
Json progress_json(RestoreProgress const& progress);

// One restore at a time, in the background, as one bridge operation: console commands wait
// behind it. Only the chosen words that differ from the console go out, in write frames of
// 63 pairs, then they are read back. A fault stops it with a message; running it again sends
// what still differs.
class ShowRestore {
 public:
  // `finished` runs after every restore (the service tells the front-ends to read again).
  ShowRestore(boost::asio::any_io_executor executor, MixerBridge& bridge, std::function<void()> finished);

  bool running() const { return _progress.running; }
  RestoreProgress const& progress() const { return _progress; }
  // Starts it in the background; false when one is running.
  bool start(ShowFile show, ShowChoices choices);
  // The whole restore, to its end; its outcome is in progress().
  boost::asio::awaitable<void> run(ShowFile show, ShowChoices choices);
  // Cancels a running restore and waits for it.
  boost::asio::awaitable<void> stop();

 private:
  boost::asio::awaitable<void> restore_on(console::ZuvennMixer& mixer, ShowFile show, ShowChoices choices);
  boost::asio::awaitable<void> write_plan(console::ZuvennMixer& mixer, RestorePlan const& plan);
  boost::asio::awaitable<void> verify_plan(console::ZuvennMixer& mixer, RestorePlan const& plan);

  MixerBridge& _bridge;
  std::function<void()> _finished;
  RestoreProgress _progress;
  TaskGroup _tasks;
};

}  // namespace qelvo::service
