// The USB library walk against the simulator over loopback: 200 tracks in 10 folders, beside
// the same number of bare request-and-answer round trips with the simulator's media unit.
#include <benchmark/benchmark.h>

#include "bench_run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <string>

#include "console/client/zuvenn_mixer.hpp"
#include "console/protocol/media_frames.hpp"
#include "media_library.hpp"
#include "sim_console.hpp"

namespace {

using namespace qelvo::console;
namespace net = boost::asio;

constexpr int FOLDERS = 10;
// Ten folders of 20 tracks make 11 + 10 * 21 = 221 round trips below.
constexpr int TRACKS_PER_FOLDER = 20;
// Every entry is one request, and every folder's list ends with one more (the end record).
constexpr int ROUND_TRIPS = (FOLDERS + 1) + FOLDERS * (TRACKS_PER_FOLDER + 1);

using qelvo::bench::run;

// Folder ids run from 0x0100 to 0x0109. Track ids start at 0x1000 and step by 100 per folder, so
// they stay distinct while a folder holds at most 100 tracks; the last one here is 0x1000 + 919.
sim::LibraryEntry stick() {
  sim::LibraryEntry root;
  for (int f = 0; f < FOLDERS; ++f) {
    sim::LibraryEntry folder;
    folder.id = static_cast<std::uint16_t>(0x0100 + f);
    folder.name = "Pasta " + std::to_string(f + 1);
    for (int t = 0; t < TRACKS_PER_FOLDER; ++t) {
      sim::LibraryEntry track;
      track.id = static_cast<std::uint16_t>(0x1000 + f * 100 + t);
      track.name = "Faixa " + std::to_string(t + 1) + " - Louvor ao vivo.mp3";
      track.track = true;
      track.duration_seconds = 240;
      // Even tracks are named in UTF-16LE and odd ones in UTF-8, so one walk meets both encodings.
      track.encoding = t % 2 == 0 ? sim::NameEncoding::utf16le : sim::NameEncoding::utf8;
      folder.children.push_back(std::move(track));
    }
    root.children.push_back(std::move(folder));
  }
  return root;
}

struct Bench {
  explicit Bench(std::string host) : sim({.model = "vantrel16", .host = std::move(host)}) {
    sim.start_in_thread();
    sim.set_media_library(stick());
    // host was moved into the simulator's options, so the address is taken back from sim.
    mixer = std::make_unique<ZuvennMixer>(io.get_executor(), sim.host(), sim.port());
    run(io, mixer->connect());
    mixer->configure_model("vantrel16");
  }
  // Closing runs a coroutine on io, so io and the simulator must still exist here. Members are
  // then destroyed in reverse order, mixer first and io last.
  ~Bench() { run(io, mixer->close()); }
  net::io_context io{1};
  sim::SimConsole sim;
  std::unique_ptr<ZuvennMixer> mixer;
};

void library_walk_200_tracks(benchmark::State& state) {
  Bench bench("127.77.2.2");
  for (auto _ : state) {
    auto const root = run(bench.io, bench.mixer->read_media_library());
    if (root.size() != FOLDERS || root.back().children.size() != TRACKS_PER_FOLDER) state.SkipWithError("short walk");
  }
}
BENCHMARK(library_walk_200_tracks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the walk's number of round trips, each one entry request and its whole record.
net::awaitable<void> bare_round_trips(ZuvennMixer& mixer) {
  // Taken before the first send, so there is already a stream to read when the answer comes.
  auto messages = mixer.messages();
  co_await mixer.send_raw(raw_command(command::MEDIA_CONTROL, open_library_folder_payload(0x0100)));
  for (int trip = 0; trip < ROUND_TRIPS; ++trip) {
    // The folder open above stands for the first request, so trip 0 only waits. Trips 1 to 220 ask
    // for entries 1 to 19, then 0, and round again, which keeps the index within the folder's 20
    // tracks.
    if (trip > 0) {
      auto const index = static_cast<std::uint8_t>(trip % TRACKS_PER_FOLDER);
      co_await mixer.send_raw(raw_command(command::MEDIA_CONTROL, library_entry_payload(index)));
    }
    LibraryRecordBuffer record;
    // A record may need several frames. Frames with another command are dropped before add sees
    // them, and the buffer is new on each trip, so nothing carries over between records.
    for (;;) {
      Frame frame = co_await messages.next();
      if (frame.command == command::MEDIA_STATUS && record.add(frame.payload)) break;
    }
  }
}

void bare_library_round_trips(benchmark::State& state) {
  Bench bench("127.77.2.3");
  for (auto _ : state) run(bench.io, bare_round_trips(*bench.mixer));
  state.counters["round_trips"] = ROUND_TRIPS;
}
BENCHMARK(bare_library_round_trips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
