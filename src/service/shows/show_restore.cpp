/*
 * Restores a show in the background: it learns the console's state, writes the differences and
 * reads them back. start spawns run, which passes restore_on to the bridge; restore_on makes one
 * plan and gives it to write_plan and then verify_plan. All of them report through _progress. A
 * word or name that reads back differently is listed in `failed` and the restore goes on, while an
 * exception ends it with the phase "falhou" and an error text.
 */
#include "service/shows/show_restore.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "console/protocol/commands.hpp"
#include "errors.hpp"
#include "service/logging/log_setup.hpp"
#include "service/shows/show_console.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

constexpr std::string_view CONSOLE_FAULT =
    "A mesa parou de responder durante a restauração. Verifique a conexão e restaure de novo: "
    "só o que ainda estiver diferente será enviado";
constexpr std::string_view RESTORE_FAILED = "A restauração falhou por um erro interno";
// A read run, as a full read asks for it.
constexpr std::size_t READ_RUN = 60;

}  // namespace

Json progress_json(RestoreProgress const& progress) {
  Json body = Json::object();
  body["running"] = progress.running;
  body["phase"] = progress.phase;
  body["done"] = progress.done;
  body["total"] = progress.total;
  body["written"] = progress.written;
  body["verified"] = progress.verified;
  body["failed"] = progress.failed;
  // The member is present even without an error, as null.
  body["error"] = progress.error ? Json(*progress.error) : Json(nullptr);
  return body;
}

ShowRestore::ShowRestore(net::any_io_executor executor, MixerBridge& bridge, std::function<void()> finished)
    : _bridge(bridge), _finished(std::move(finished)), _tasks(std::move(executor), logger(BACKEND_LOGGER)) {}

bool ShowRestore::start(ShowFile show, ShowChoices choices) {
  // A refused start leaves the progress of the running restore untouched.
  if (_progress.running) return false;
  _progress = RestoreProgress{};
  _progress.running = true;  // at once, so a second request in the same turn is refused
  // The task uses `this`, so the object must live until the task has ended; stop() is the way to
  // wait for that.
  _tasks.spawn("show-restore", [this, show = std::move(show), choices = std::move(choices)]() -> net::awaitable<void> {
    co_await run(show, choices);
  });
  return true;
}

net::awaitable<void> ShowRestore::run(ShowFile show, ShowChoices choices) {
  // start has already set this, but run can also be awaited directly and then has to begin from a
  // clean progress itself.
  _progress = RestoreProgress{};
  _progress.running = true;
  _progress.phase = "lendo";
  std::optional<std::string> failure;
  try {
    MixerBridge::Operation<void> restore = [this, show = std::move(show),
                                            choices = std::move(choices)](console::ZuvennMixer& mixer) {
      return restore_on(mixer, show, choices);
    };
    co_await _bridge.invoke(std::move(restore));
  } catch (ValueError const& error) {
    // These texts are already written for the engineer, such as the one from require_same_model,
    // and are shown unchanged. The other catches log the detail and show a fixed message.
    failure = error.what();
  } catch (LinkError const& error) {
    logger(BACKEND_LOGGER)->warn("Restauração de show interrompida: {}", error.what());
    failure = CONSOLE_FAULT;
  } catch (std::exception const& error) {
    logger(BACKEND_LOGGER)->error("Restauração de show falhou: {}", error.what());
    failure = RESTORE_FAILED;
  }
  _progress.running = false;
  _progress.phase = failure ? "falhou" : "concluído";
  _progress.error = std::move(failure);
  // Called last, so the callback finds the final phase and error, and running() already false.
  if (_finished) _finished();
}

net::awaitable<void> ShowRestore::stop() {
  _tasks.cancel_all();
  // Cancelling only asks the task to end; the wait, given five seconds, lets it unwind while the
  // members it uses still exist.
  co_await _tasks.wait_all(std::chrono::seconds(5));
}

// The show and choices are taken by value, so this coroutine keeps its own copies while it is
// suspended.
net::awaitable<void> ShowRestore::restore_on(console::ZuvennMixer& mixer, ShowFile show, ShowChoices choices) {
  // A synced cache is the console as it is: the restore then spends no time on a full read.
  auto const now = co_await known_show_state(mixer);
  require_same_model(show, *now.model);
  auto const plan = plan_restore(show, now.values, now.names, choices);
  // A plan of 100 words and 3 names gives 206 steps: 103 to write and 103 to check.
  _progress.total = 2 * plan.total();
  _progress.phase = "escrevendo";
  // The writes go into the client's cache and mark the state changed, so the state loop
  // broadcasts them; a fault closes the link, and the next read is a full one.
  co_await write_plan(mixer, plan);
  _progress.phase = "conferindo";
  co_await verify_plan(mixer, plan);
}

net::awaitable<void> ShowRestore::write_plan(console::ZuvennMixer& mixer, RestorePlan const& plan) {
  auto const& writes = plan.writes;
  for (std::size_t first = 0; first < writes.size(); first += console::MAX_WRITE_PARAMETERS) {
    // With frames of 63 pairs, 130 words go out as 63, 63 and 4; the minimum keeps the last frame
    // within the list.
    auto const last = std::min(writes.size(), first + console::MAX_WRITE_PARAMETERS);
    co_await mixer.write_parameters({writes.begin() + static_cast<std::ptrdiff_t>(first),
                                     writes.begin() + static_cast<std::ptrdiff_t>(last)});
    // Counted only after the write has returned, so a frame that throws is not reported as
    // written.
    _progress.written += static_cast<int>(last - first);
    _progress.done += static_cast<int>(last - first);
  }
  for (auto const& [index, name] : plan.names) {
    co_await mixer.set_object_name(index, name);
    ++_progress.written;
    ++_progress.done;
  }
}

net::awaitable<void> ShowRestore::verify_plan(console::ZuvennMixer& mixer, RestorePlan const& plan) {
  auto const& writes = plan.writes;
  for (std::size_t first = 0; first < writes.size(); first += READ_RUN) {
    auto const last = std::min(writes.size(), first + READ_RUN);
    std::vector<std::int64_t> numbers;
    for (auto i = first; i < last; ++i) numbers.push_back(writes[i].parameter);
    // Asks only for the words that were written, in runs of 60: 130 words take reads of 60, 60 and
    // 10.
    auto const read = co_await mixer.read_parameter_values(numbers);
    for (auto i = first; i < last; ++i) {
      auto const number = static_cast<console::ParameterNumber>(writes[i].parameter);
      // at() throws when the reply lacks a number. That ends the restore through run's last catch
      // and is not listed as a mismatch.
      auto const received = read.at(number);
      if (received == writes[i].value) {
        ++_progress.verified;
      } else {
        _progress.failed.push_back({{"parameter", number}, {"expected", writes[i].value}, {"received", received}});
      }
    }
    _progress.done += static_cast<int>(last - first);
  }
  // Without names in the plan, the read of all object names is spared.
  if (plan.names.empty()) co_return;
  auto const names = co_await mixer.get_object_names();
  for (auto const& [index, expected] : plan.names) {
    auto const found = names.find(index);
    // As in plan_restore, an absent name counts as empty, so a name that was cleared passes the
    // check.
    auto const received = found == names.end() ? std::string() : found->second;
    if (received == expected) {
      ++_progress.verified;
    } else {
      _progress.failed.push_back({{"object", index}, {"expected", expected}, {"received", received}});
    }
    ++_progress.done;
  }
}

}  // namespace qelvo::service
