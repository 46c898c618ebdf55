#include "service/hub/write_pacer.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <string>
#include <vector>

namespace qelvo::service {
namespace {

namespace net = boost::asio;

TEST(write_pacer, starts_a_few_writes_per_turn_and_lets_other_work_in_between) {
  net::io_context io;
  std::vector<std::string> log;
  {
    WritePacer pacer(3);
    for (int socket = 1; socket <= 7; ++socket) {
      pacer.request(io.get_executor(), [&log, socket] { log.push_back("write " + std::to_string(socket)); });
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
    WritePacer pacer(1);
    pacer.request(io.get_executor(), [&started] { ++started; });
    pacer.request(io.get_executor(), [&started] { ++started; });
  }
  io.run();
  EXPECT_EQ(started, 2);
}

}  // namespace
}  // namespace qelvo::service
