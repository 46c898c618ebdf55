#include "service/hub/write_pacer.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qelvo::service {
namespace {

namespace net = boost::asio;

// Requests `writes` starts that each count one in `started`.
void request_counted(WritePacer& pacer, int& started, int writes) {
  for (int write = 0; write < writes; ++write) pacer.request([&started] { ++started; });
}

TEST(write_pacer, starts_a_few_writes_per_turn_and_lets_other_work_in_between) {
  net::io_context io;
  std::vector<std::string> log;
  {
    WritePacer pacer(io.get_executor(), 3, std::chrono::milliseconds(2));
    for (int socket = 1; socket <= 7; ++socket) {
      pacer.request([&log, socket] { log.push_back("write " + std::to_string(socket)); });
    }
    EXPECT_TRUE(log.empty()) << "nothing starts before the loop turns";
    // Work that became ready while the broadcast was queued: it runs after the first turn, not
    // after all seven writes.
    net::post(io, [&log] { log.push_back("command"); });
    io.run();
    EXPECT_EQ(pacer.waiting(), 0u);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"write 1", "write 2", "write 3", "command", "write 4", "write 5", "write 6",
                                           "write 7"}));
}

TEST(write_pacer, may_go_away_with_a_turn_pending) {
  net::io_context io;
  int started = 0;
  {
    WritePacer pacer(io.get_executor(), 1, std::chrono::milliseconds(2));
    request_counted(pacer, started, 2);
  }
  io.run();
  EXPECT_EQ(started, 2);
}

// A command read during a broadcast: while its hold lives, the turns start no writes, so each of
// its later steps runs before the next write instead of after another few.
TEST(write_pacer, holds_the_writes_back_while_a_command_is_handled) {
  net::io_context io;
  std::vector<std::string> log;
  WritePacer pacer(io.get_executor(), 1, std::chrono::seconds(10));
  for (int socket = 1; socket <= 3; ++socket) {
    pacer.request([&log, socket] { log.push_back("write " + std::to_string(socket)); });
  }
  auto hold = std::make_unique<WritePacer::Hold>(pacer.hold());
  // The command's steps each go behind what is ready, as a coroutine's resumptions do.
  net::post(io, [&] {
    log.push_back("step 1");
    net::post(io, [&] {
      log.push_back("step 2");
      net::post(io, [&] {
        log.push_back("step 3");
        hold.reset();
      });
    });
  });
  io.run();
  EXPECT_EQ(log, (std::vector<std::string>{"step 1", "step 2", "step 3", "write 1", "write 2", "write 3"}));
}

// While a hold keeps the writes back the pacer sleeps: the loop runs dry instead of turning.
TEST(write_pacer, waits_for_the_hold_without_turning) {
  net::io_context io;
  int started = 0;
  WritePacer pacer(io.get_executor(), 1, std::chrono::seconds(10));
  request_counted(pacer, started, 2);
  auto hold = std::make_unique<WritePacer::Hold>(pacer.hold());
  std::size_t handlers = 0;
  for (int step = 0; step < 100 && io.poll_one() > 0; ++step) ++handlers;
  EXPECT_EQ(handlers, 1u) << "one turn, then nothing ready until the hold ends";
  EXPECT_EQ(pacer.turns(), 1u);
  EXPECT_EQ(started, 0);

  hold.reset();  // the command is handled: the writes go on, one per turn
  io.run();
  EXPECT_EQ(started, 2);
  EXPECT_EQ(pacer.turns(), 3u);
}

TEST(write_pacer, lets_the_writes_go_once_holds_outlast_the_limit) {
  net::io_context io;
  int started = 0;
  WritePacer pacer(io.get_executor(), 1, std::chrono::milliseconds(200));
  request_counted(pacer, started, 2);
  // A command waiting for the console: its hold stays while the broadcast still goes out.
  auto hold = pacer.hold();
  auto const start = std::chrono::steady_clock::now();
  io.run();
  EXPECT_EQ(started, 2);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

  // Holds of a new stretch, after the last one ended, hold back again.
  { auto released = std::move(hold); }
  io.restart();
  request_counted(pacer, started, 1);
  auto again = pacer.hold();
  io.run_for(std::chrono::milliseconds(5));
  EXPECT_EQ(started, 2);
}

}  // namespace
}  // namespace qelvo::service
