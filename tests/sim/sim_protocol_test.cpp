// The console's answers to the worked frames, byte for byte, and its echoes and pushes.
#include <gtest/gtest.h>

#include "errors.hpp"
#include "console/parameters/address_map.hpp"
#include "console/protocol/commands.hpp"
#include "sim_fixture.hpp"
#include "support/expect_error.hpp"

namespace qelvo::testing {
namespace {

using namespace console;

TEST_F(SimTest, answers_identity_with_the_model_label_or_a_chosen_name) {
  start({.model = "Krovel 20"});
  auto client = connect();
  // Command 00 with payload 00; the length byte 04 counts the command, the payload and the two
  // checksum bytes.
  client->send(hex("80 04 00 00 25 68"));
  auto const frame = next(*client);
  EXPECT_EQ(frame.payload, (Bytes{0x00, 0x01, 0x02, 0x04, 0x01, 'K', 'r', 'o', 'v', 'e', 'l', ' ', '2', '0', 0x00}));
  EXPECT_EQ(parse_identity(frame).model, "Krovel 20");

  sim->set_identity_name("MX-9000");
  client->send(request_identity());
  EXPECT_EQ(parse_identity(next(*client)).model, "MX-9000");
}

TEST_F(SimTest, answers_a_read_of_the_active_scene) {
  start();
  auto client = connect();
  // Parameter 4979, 13 73 in hex, is the active scene. The answer repeats the number and adds the
  // value, two bytes each, high byte first.
  client->send(hex("80 05 06 13 73 C6 89"));
  EXPECT_EQ(to_hex(client->expect()), to_hex(build_frame(command::READ, hex("13 73 00 01"))));
}

TEST_F(SimTest, records_what_it_receives_unless_told_not_to) {
  for (bool const recording : {true, false}) {
    SCOPED_TRACE(recording);
    start({.record_traffic = recording});
    auto client = connect();
    client->send(request_identity());
    next(*client);  // answered either way
    EXPECT_EQ(sim->traffic().size(), recording ? 1u : 0u);
    client.reset();
    // start() builds the new simulator before its assignment drops the old one, so the first is
    // destroyed here, ahead of the second pass.
    sim.reset();
  }
}

TEST_F(SimTest, stores_a_write_and_echoes_it_to_every_client) {
  start();
  auto writer = connect();
  auto other = connect();
  // The simulator runs on its own thread; without this wait the echo could go out before it knows
  // the second client.
  ASSERT_TRUE(sim->wait_for_connections(2, 2s));
  // Writes 0x03E8, which is 1000, to parameter 0x09F4, which is 2548. The echo is the same frame,
  // and the writer gets it too.
  writer->send(hex("80 07 03 09 F4 03 E8 AF 9D"));
  EXPECT_EQ(to_hex(writer->expect()), "80 07 03 09 F4 03 E8 AF 9D");
  EXPECT_EQ(to_hex(other->expect()), "80 07 03 09 F4 03 E8 AF 9D");
  EXPECT_EQ(sim->parameter(2548), 1000);
  writer->send(read_parameters({2548}));
  EXPECT_EQ(parse_parameter_values(next(*writer)), (ParameterPairs{{2548, 1000}}));
}

TEST_F(SimTest, splits_answers_to_long_reads_into_frames_of_63_pairs) {
  start();
  auto client = connect();
  std::vector<std::int64_t> numbers;
  // The length byte stops at 255 and counts 3 bytes besides the payload, which leaves 252: 126
  // numbers of 2 bytes in the request, or 63 pairs of 4 bytes in an answer.
  for (int p = 100; p < 226; ++p) numbers.push_back(p);  // 126, the most one frame asks for
  client->send(read_parameters(numbers));
  ParameterPairs answered;
  std::vector<std::size_t> sizes;
  while (answered.size() < numbers.size()) {
    auto const pairs = parse_parameter_values(next(*client));
    sizes.push_back(pairs.size());
    answered.insert(answered.end(), pairs.begin(), pairs.end());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{63, 63}));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(answered[i].first, numbers[i]);
    EXPECT_EQ(answered[i].second, sim->parameter(answered[i].first));
  }
}

TEST_F(SimTest, answers_and_renames_object_names) {
  start();
  auto client = connect();
  auto other = connect();
  ASSERT_TRUE(sim->wait_for_connections(2, 2s));
  client->send(hex("80 04 2E 00 85 75"));
  EXPECT_EQ(parse_object_name(next(*client)), (IndexedName{0, "Bumbo"}));

  // The payload is the object index, the name and a closing zero. The echo parses like a name
  // answer, and the sender gets it as well.
  client->send(raw_command(command::RENAME_OBJECT, {3, 'T', 'o', 'm', 0}));
  for (auto* c : {client.get(), other.get()}) {
    auto const echo = next(*c);
    EXPECT_EQ(echo.command, command::RENAME_OBJECT);
    EXPECT_EQ(parse_object_name(echo), (IndexedName{3, "Tom"}));
  }
  EXPECT_EQ(sim->object_name(3), "Tom");
}

TEST_F(SimTest, answers_scene_names) {
  start();
  auto client = connect();
  client->send(hex("80 04 04 01 25 AB"));
  EXPECT_EQ(parse_scene_name(next(*client)), (IndexedName{1, "Culto Manhã"}));
}

TEST_F(SimTest, answers_text_queries_and_keeps_lan_settings_pending_until_a_restart) {
  start({.model = "vantrel24"});
  auto client = connect();
  // The payload is the text DEVNAME= and a line feed. A field with nothing after the equals sign
  // is a query; one with a value is a setting.
  client->send(hex("80 0C 39 44 45 56 4E 41 4D 45 3D 0A 3A DD"));
  auto const answer = next(*client);
  EXPECT_EQ(answer.command, command::TEXT);
  EXPECT_EQ(std::string(answer.payload.begin(), answer.payload.end()), "DEVNAME=Vantrel 24\n");

  client->send(text_command("ETH_DHCP=on\nETH_IP=10.0.0.7\nETH_NETMASK=255.0.0.0\nETH_GATEWAY=10.0.0.1\nETH_DNS=10.0.0.1\n"));
  // The settings above bring no answer of their own, so the next frame belongs to this query. It
  // gives the values still in force, in the order asked, and leaves out the unknown NOPE.
  client->send(text_command("ETH_DHCP=\nETH_IP=\nWIFI_STATE=\nNOPE=\n"));
  auto const before = next(*client);
  EXPECT_EQ(std::string(before.payload.begin(), before.payload.end()),
            "ETH_DHCP=off\nETH_IP=" + sim->host() + "\nWIFI_STATE=on\n");
  EXPECT_EQ(sim->pending_text_fields().at("ETH_IP"), "10.0.0.7");

  // The restart puts the pending values in force, empties the pending list and closes the client's
  // connection.
  sim->restart();
  EXPECT_TRUE(client->closed());
  EXPECT_EQ(sim->text_field("ETH_IP"), "10.0.0.7");
  EXPECT_TRUE(sim->pending_text_fields().empty());
}

TEST_F(SimTest, pushes_changes_made_on_the_console_to_every_client) {
  start();
  auto first = connect();
  auto second = connect();
  ASSERT_TRUE(sim->wait_for_connections(2, 2s));
  // The frame below carries parameter 0x004C, which is 76, and value 0x044C, which is 1100. A
  // change on the console goes out as PUSH, a client's write as WRITE.
  sim->set_parameter(INPUT_FADER_PARAMETER_BASE, 1100);
  for (auto* c : {first.get(), second.get()})
    EXPECT_EQ(to_hex(c->expect()), to_hex(build_frame(command::PUSH, hex("00 4C 04 4C"))));
  EXPECT_EQ(sim->parameter(INPUT_FADER_PARAMETER_BASE), 1100);
}

TEST_F(SimTest, ignores_malformed_and_unknown_frames) {
  start();
  auto client = connect();
  client->send(hex("80 04 00 00 00 00"));  // wrong checksum
  client->send(build_frame(0x38));
  client->send(request_signal_block());
  EXPECT_FALSE(client->receive(150ms));
  // An identity answer as the next frame shows that the ignored input neither closed the
  // connection nor left a late reply.
  client->send(request_identity());
  EXPECT_EQ(next(*client).command, command::IDENTITY);
}

TEST_F(SimTest, records_every_received_message_in_order) {
  start();
  auto client = connect();
  auto const before = std::chrono::steady_clock::now();
  client->send(request_identity());
  client->send(hex("01 02 03"));
  client->send(read_parameters({4979}));
  // send() may return before the simulator's thread has recorded the message, so the count is
  // awaited before the log is copied. Bytes that form no valid frame, such as 01 02 03, count too.
  ASSERT_TRUE(sim->wait_for_traffic(3, 2s));
  auto const traffic = sim->traffic();
  ASSERT_EQ(traffic.size(), 3u);
  EXPECT_EQ(traffic[0].bytes, request_identity());
  EXPECT_EQ(traffic[1].bytes, hex("01 02 03"));
  EXPECT_EQ(traffic[2].bytes, read_parameters({4979}));
  EXPECT_GE(traffic[0].at, before);
  EXPECT_LE(traffic[0].at, traffic[2].at);
  EXPECT_EQ(traffic[0].connection, traffic[2].connection);
  sim->clear_traffic();
  EXPECT_TRUE(sim->traffic().empty());
}

TEST(SimConsole, refuses_an_unknown_model_and_bad_indexes) {
  expect_error<qelvo::ValueError>([] { SimConsole({.model = "XYZ"}); }, "modelo de mesa não suportado: XYZ");
  // This simulator is not started, as the checks need no running thread. Scenes count from 1 and
  // objects from 0, so 13 and 64 are the first values past the end.
  SimConsole sim({.model = "vantrel32"});
  expect_error<qelvo::ValueError>([&] { sim.recall_scene(13); }, "scene index must be between 1 and 12");
  expect_error<qelvo::ValueError>([&] { sim.rename_object(64, "x"); }, "object index must be between 0 and 63");
  expect_error<qelvo::ValueError>([&] { sim.media(); }, "the 32-channel consoles have no media unit");
}

TEST(SimConsole, runs_side_by_side_on_neighbouring_addresses) {
  SimConsole small({.model = "vantrel16", .host = loopback_address_for_test(0)});
  SimConsole large({.model = "krovel32", .host = loopback_address_for_test(1)});
  small.start_in_thread();
  large.start_in_thread();
  // Both simulators are reached on port 8088, the client's default, so the loopback address alone
  // tells them apart.
  RawWsClient a(small.host());
  RawWsClient b(large.host());
  a.send(request_identity());
  b.send(request_identity());
  EXPECT_EQ(parse_identity(parse_frame(a.expect())).model, "Vantrel 16");
  EXPECT_EQ(parse_identity(parse_frame(b.expect())).model, "Krovel 32");
  EXPECT_EQ(small.uri(), "ws://" + loopback_address_for_test(0) + ":8088/");
}

}  // namespace
}  // namespace qelvo::testing
