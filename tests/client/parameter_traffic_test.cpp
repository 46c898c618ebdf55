/*
 * Checks how the client keeps its parameter cache in step with the console and how it frames reads
 * and writes. Written values enter the cache at once and are guarded for a while against older
 * read answers, while pushes from the console go straight in. The tests inject raw frames or make
 * the simulator ignore writes or stay silent, then compare the cache, the change flags, the
 * message queue and the traffic.
 */
#include <gtest/gtest.h>

#include "client_fixture.hpp"
#include "console/client/frame_queue.hpp"
#include "errors.hpp"
#include "console/protocol/commands.hpp"
#include "sim_device.hpp"
#include "support/expect_error.hpp"
#include "support/hex.hpp"

namespace qelvo::console {
namespace {

using namespace std::chrono_literals;
using qelvo::testing::ClientTest;
using qelvo::testing::expect_error;
using qelvo::testing::hex;
using qelvo::testing::to_hex;

Bytes answer(std::uint8_t command_number, ParameterPairs const& pairs) {
  return sim::pair_frames(command_number, pairs).front();  // at most 63 pairs: one frame
}

// Messages the simulator received, as hex.
std::vector<std::string> received(sim::SimConsole const& sim) {
  std::vector<std::string> out;
  for (auto const& entry : sim.traffic()) out.push_back(to_hex(entry.bytes));
  return out;
}

// For 350 ms after a write, a read answer with a different value is taken as older than the write
// and dropped. The fixture opens that window with the console still at 5 and the cache at 10, so a
// change in the cache shows which rule let it through.
class WriteGuard : public ClientTest {
 protected:
  static constexpr ParameterNumber P = 76;
  void SetUp() override {
    start();
    sim->set_parameter(P, 5);
    // The push of 5 must be handled before the write; arriving later, it would end the guard under
    // test.
    settle();
    // The console drops this write: no echo, so only read answers and pushes follow.
    sim->ignore_next_write(P);
    run(mixer->write_parameter(P, 10));
  }
  void console_answers(ParameterValue value) {
    sim->send_raw(answer(command::READ, {{P, value}}));
    settle();
  }
};

TEST_F(WriteGuard, a_stale_answer_inside_the_guard_is_dropped_and_the_guard_stays) {
  clock.advance(349ms);
  console_answers(5);
  EXPECT_EQ(mixer->parameter_cache().at(P), 10);
  clock.advance(1ms);  // at the expiry the stale answer is taken
  console_answers(5);
  EXPECT_EQ(mixer->parameter_cache().at(P), 5);
}

TEST_F(WriteGuard, a_push_ends_the_guard_at_once) {
  // The simulator still holds 5, but setting it again sends a push, which counts as the current
  // state whatever the guard says.
  sim->set_parameter(P, 5);
  settle();
  EXPECT_EQ(mixer->parameter_cache().at(P), 5);
  console_answers(7);  // no guard left: any later answer is taken
  EXPECT_EQ(mixer->parameter_cache().at(P), 7);
}

TEST_F(WriteGuard, an_answer_confirming_the_written_value_ends_the_guard) {
  // An answer equal to the written value closes the window, so the 5 after it is accepted without
  // moving the clock.
  console_answers(10);
  console_answers(5);
  EXPECT_EQ(mixer->parameter_cache().at(P), 5);
}

TEST_F(ClientTest, a_full_read_keeps_a_value_written_a_moment_before) {
  start();
  sim->ignore_next_write(76);
  run(mixer->write_parameter(76, 1234));
  auto state = run(mixer->read_full_state());
  // The console holds another value, so the 1234 in the result comes from the guarded write and
  // not from the answer.
  EXPECT_NE(sim->parameter(76), 1234);
  EXPECT_EQ(state.at(76), 1234);
  EXPECT_TRUE(mixer->state_synced());
}

TEST_F(ClientTest, pushes_echoes_and_scene_changes_update_state_without_queueing) {
  start();
  mixer->consume_state_changes();
  sim->set_parameter(200, 321);  // 0x25
  settle();
  EXPECT_EQ(mixer->parameter_cache().at(200), 321);
  EXPECT_EQ(mixer->consume_state_changes(), std::make_pair(true, false));

  // The full read marks the state as synced, so the loss caused by the scene recall can be seen.
  // It leaves the parameter flag down, as the pair below shows.
  run(mixer->read_full_state());
  sim->recall_scene(2);  // 0x01 from the console
  settle();
  EXPECT_FALSE(mixer->state_synced());
  EXPECT_EQ(mixer->consume_state_changes(), std::make_pair(false, true));
  EXPECT_EQ(mixer->consume_state_changes(), std::make_pair(false, false));

  // Neither the push nor the scene frame was queued: nothing is waiting.
  expect_error<TimeoutError>([&] { run(mixer->messages().next()); },
                             "mixer at " + sim->host() + ":8088 did not respond within 0.5s");
}

TEST_F(ClientTest, odd_sized_parameter_frames_are_queued_and_change_nothing) {
  start();
  mixer->consume_state_changes();
  auto const before = mixer->parameter_cache();
  // Six payload bytes are one whole pair, 200 = 1, and half of another. Even the whole pair must
  // not reach the cache.
  Bytes const odd = build_frame(command::PUSH, {0x00, 0xC8, 0x00, 0x01, 0x00, 0x02});
  sim->send_raw(odd);
  Frame queued = run(mixer->messages().next());
  EXPECT_EQ(queued.raw, odd);
  EXPECT_EQ(mixer->parameter_cache(), before);
  EXPECT_EQ(mixer->consume_state_changes(), std::make_pair(false, false));
}

TEST_F(ClientTest, reads_are_deduplicated_chunked_and_return_extra_numbers) {
  start();
  sim->clear_traffic();
  auto values = run(mixer->read_parameter_values({76, 76, 77}));
  EXPECT_EQ(values.size(), 2U);
  EXPECT_EQ(received(*sim), std::vector<std::string>{to_hex(read_parameters({76, 77}))});

  sim->clear_traffic();
  run(mixer->read_parameter_values({76, 77}, 1));
  EXPECT_EQ(received(*sim), (std::vector<std::string>{to_hex(read_parameters({76})), to_hex(read_parameters({77}))}));

  for (std::int64_t const chunk_size : {0, 61}) {
    SCOPED_TRACE(chunk_size);
    expect_error<ValueError>([&] { run(mixer->read_parameter_values({1}, chunk_size)); },
                             "chunk_size must be between 1 and 60");
  }
}

TEST_F(ClientTest, an_answer_carrying_numbers_not_asked_for_returns_them_too) {
  start();
  sim->set_silent(true);
  sim->clear_traffic();
  auto pending = spawn(mixer->read_parameter_values({76}));
  // The request has to be out before the answer is sent. The silent simulator adds none of its
  // own, so the injected frame is what completes the read.
  run_until([&] { return sim->traffic().size() == 1; });
  sim->send_raw(answer(command::READ, {{76, 1}, {77, 2}}));
  EXPECT_EQ(finish(pending), (ParameterMap{{76, 1}, {77, 2}}));
}

TEST_F(ClientTest, a_read_without_a_complete_answer_times_out_with_an_empty_message) {
  start("vantrel16", std::chrono::milliseconds(200));
  sim->set_silent(true);
  expect_error<TimeoutError>([&] { run(mixer->read_parameter_values({76})); }, "");
  expect_error<TimeoutError>([&] { run(mixer->get_identity()); }, "");
  // The link stays up: a time-out is the caller's to act on.
  EXPECT_TRUE(mixer->connected());
}

TEST_F(ClientTest, a_malformed_frame_stops_the_receiver) {
  start();
  sim->send_raw(hex("80 04 00 00 00 00"));
  // The damage surfaces in the next call, which reports why the receiver stopped.
  expect_error<ConnectionError>([&] { run(mixer->read_parameter_values({76})); },
                                "mixer receiver stopped: CRC mismatch: received 0x0000, calculated 0x2568");
  EXPECT_FALSE(mixer->state_synced());
}

TEST_F(ClientTest, writes_go_out_in_frames_of_63_with_one_guard_expiry) {
  start();
  std::vector<ParameterWrite> pairs;
  // 130 pairs split into 63 + 63 + 4. A frame takes 5 bytes plus 4 per pair, so the sizes are 257,
  // 257 and 21, and the last pair is 100 + 129 = 229 with value 129.
  for (int i = 0; i < 130; ++i) pairs.push_back({100 + i, i});
  sim->clear_traffic();
  mixer->consume_state_changes();
  run(mixer->write_parameters(pairs));
  ASSERT_TRUE(sim->wait_for_traffic(3, 2s));
  auto traffic = sim->traffic();
  ASSERT_EQ(traffic.size(), 3U);
  EXPECT_EQ(traffic[0].bytes.size(), 5U + 63 * 4);
  EXPECT_EQ(traffic[1].bytes.size(), 5U + 63 * 4);
  EXPECT_EQ(traffic[2].bytes.size(), 5U + 4 * 4);
  EXPECT_EQ(mixer->parameter_cache().at(229), 129);
  EXPECT_TRUE(mixer->consume_state_changes().first);
  expect_error<ValueError>([&] { run(mixer->write_parameters({})); }, "at least one parameter is required");
  expect_error<ValueError>([&] { run(mixer->write_parameter(65536, 0)); }, "parameter must fit in two bytes");
}

TEST_F(ClientTest, a_verified_write_retries_once) {
  start();
  sim->ignore_next_write(300);
  sim->clear_traffic();
  run(mixer->write_parameter_verified(300, 42));
  EXPECT_EQ(sim->parameter(300), 42);
  auto const wire = received(*sim);
  EXPECT_EQ(wire, (std::vector<std::string>{to_hex(write_parameter(300, 42)), to_hex(read_parameters({300})),
                                            to_hex(write_parameter(300, 42)), to_hex(read_parameters({300}))}));

  // Both attempts are dropped below, so the read-back returns this old value and the message has
  // to name it.
  ParameterValue const before = sim->parameter(301);
  sim->ignore_next_write(301);
  sim->ignore_next_write(301);
  expect_error<ProtocolError>([&] { run(mixer->write_parameter_verified(301, 7)); },
                              "mixer did not apply parameter 301: expected 7, received " + std::to_string(before));
}

TEST(FrameQueue, keeps_the_newest_512_frames) {
  net::io_context io;
  FrameQueue queue(io.get_executor());
  // 513 pushes into 512 places drop the oldest frame, command 0, which leaves command 1 in front.
  for (int i = 0; i <= 512; ++i) queue.push(Frame{std::uint8_t(i % 256), {}, {}});
  EXPECT_EQ(queue.size(), 512U);
  // A deadline of now is enough because a frame is already waiting. The coroutine runs inside
  // io.run, which returns once it is done, so get does not block.
  auto first = net::co_spawn(io, queue.next_until(Clock::now()), net::use_future);
  io.run();
  EXPECT_EQ(first.get()->command, 1);
}

}  // namespace
}  // namespace qelvo::console
