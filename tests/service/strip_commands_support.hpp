#pragma once
// Commands sent over the control socket to a service in front of the console simulator, and
// what the simulator received for them.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "console/protocol/commands.hpp"
#include "hub_harness.hpp"

namespace qelvo::service::testing {

using Pairs = console::ParameterPairs;
using Frames = std::vector<Pairs>;
using Direct = std::function<net::awaitable<void>(console::ZuvennMixer&)>;
// Whole messages as the console received them.
using Messages = std::vector<console::Bytes>;

class StripCommandHarness : public HubHarness {
 protected:
  // `loops` off: only the commands' own traffic reaches the console.
  void start_on(std::string model, bool loops = false) {
    Options options;
    options.model = std::move(model);
    options.loops = loops;
    start(options);
    client = open();
    // The full read of a sync selects the console's model, as a front-end's first message does.
    send(*client, Json{{"type", "sync"}});
    ASSERT_TRUE(of_type(*client, "state", std::chrono::seconds(10)));
    // The show's own links would add partners; each test links what it needs.
    link_at_console(0);
    settle();
  }

  // Links pairs at the console itself (bit k: pair 2k+1, 2k+2), as the desk or a scene does; the
  // command path follows once the service has the console's link words.
  void link_at_console(std::uint32_t inputs, std::uint32_t auxes = 0, bool mains = false) {
    auto const& model = sim->model();
    auto const input_word = static_cast<console::ParameterNumber>(model.input_link_parameter());
    auto const output_word = static_cast<console::ParameterNumber>(model.output_link_parameter());
    auto const outputs = static_cast<console::ParameterValue>(auxes | (mains ? 1U << model.master_link_bit() : 0U));
    sim->set_parameters({{input_word, static_cast<console::ParameterValue>(inputs)}, {output_word, outputs}});
    ASSERT_TRUE(run_until(
        [&] {
          return bridge->mixer().cached_value(input_word) == inputs && bridge->mixer().cached_value(output_word) == outputs;
        },
        std::chrono::seconds(3)))
        << "the console's link words did not reach the service";
  }

  // Every write the console has received before the answer to a read sent now.
  void settle() {
    run(bridge->invoke<int>([](console::ZuvennMixer& mixer) -> net::awaitable<int> {
      std::vector<std::int64_t> const probe(1, console::ACTIVE_SCENE_PARAMETER);
      co_await mixer.read_parameter_values(probe);
      co_return 0;
    }));
  }

  Frames write_frames() {
    settle();
    Frames frames;
    for (auto const& entry : sim->traffic()) {
      if (entry.bytes.size() > 2 && entry.bytes[2] == console::command::WRITE) {
        frames.push_back(console::parse_write_values(std::span<const std::uint8_t>(entry.bytes)));
      }
    }
    return frames;
  }

  // Everything the console has received but read requests (the reads of read-and-write
  // operations and of settle() itself).
  Messages console_messages() {
    settle();
    Messages messages;
    for (auto const& entry : sim->traffic()) {
      if (entry.bytes.size() > 2 && entry.bytes[2] != console::command::READ) messages.push_back(entry.bytes);
    }
    return messages;
  }

  // Sends one command with a request id; its `ack` or `error`.
  Json command(Json message) {
    auto const id = "r" + std::to_string(++_requests);
    message["request_id"] = id;
    send(*client, message);
    for (;;) {
      auto reply = receive(*client);
      if (!reply) return Json();
      if (reply->value("request_id", "") == id) return *reply;
    }
  }

  // The write frames of one command, sent from a clean record; the test fails unless it was acknowledged.
  Frames writes_of(Json const& message) {
    send_acknowledged(message);
    return write_frames();
  }

  // The write frames of the same operation called on the handles directly.
  Frames writes_of(Direct const& direct) {
    call_directly(direct);
    return write_frames();
  }

  // The messages the console received for one command (acknowledged) or for the operation called
  // directly, each from a clean record.
  Messages messages_of(Json const& message) {
    send_acknowledged(message);
    return console_messages();
  }

  Messages messages_of(Direct const& direct) {
    call_directly(direct);
    return console_messages();
  }

  // A refused command: the exact text, nothing sent but reads, and the socket and the console
  // link still open.
  void expect_refused(Json const& message, std::string const& text) {
    settle();
    sim->clear_traffic();
    auto const connections = sim->accepted_connections();
    auto const reply = command(message);
    EXPECT_EQ(reply.value("type", ""), "error") << reply.dump();
    EXPECT_EQ(reply.value("message", ""), text);
    EXPECT_EQ(console_messages(), Messages{});
    EXPECT_EQ(sim->accepted_connections(), connections) << "the console link was closed";
  }

  Json parse(std::string const& text) { return Json::parse(text); }

  std::shared_ptr<qelvo::testing::WsTestClient> client;

 private:
  void send_acknowledged(Json const& message) {
    settle();
    sim->clear_traffic();
    auto const reply = command(message);
    EXPECT_EQ(reply.value("type", ""), "ack") << reply.dump();
  }

  void call_directly(Direct const& direct) {
    settle();
    sim->clear_traffic();
    run(bridge->invoke<int>([&direct](console::ZuvennMixer& mixer) -> net::awaitable<int> {
      co_await direct(mixer);
      co_return 0;
    }));
  }

  int _requests = 0;
};

}  // namespace qelvo::service::testing
