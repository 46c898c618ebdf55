#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client_fixture.hpp"
#include "console/protocol/commands.hpp"
#include "errors.hpp"
#include "support/expect_error.hpp"

namespace qelvo::testing {

// An operation on a shared word and the words it must leave: the words as they stand before (per
// layout) and their values after, in the same order.
template <class Handle>
struct ModifyCase {
  char const* name;
  std::function<boost::asio::awaitable<void>(Handle const&)> call;
  console::ParameterPairs common_before;  // Vantrel 16
  console::ParameterPairs wide_before;    // Vantrel 32
  std::vector<console::ParameterValue> after;
};

// One refused operation of a table.
struct Refusal {
  char const* name;
  std::function<boost::asio::awaitable<void>()> call;
  std::string_view message;
};

// One operation of a handle and the frame it writes in each parameter layout.
template <class Handle>
struct LayoutWords {
  char const* name;
  std::function<boost::asio::awaitable<void>(Handle const&)> call;
  console::ParameterPairs common;
  console::ParameterPairs wide;  // the 32-channel layout
};

// A client against a simulator, with what the console received: each write frame as its
// (word, value) pairs in frame order.
class HandleTest : public ClientTest {
 protected:
  using Pairs = console::ParameterPairs;

  // Write frames received since the last clear; reads and other traffic are left out.
  std::vector<Pairs> write_frames() {
    settle();  // the console has everything sent before the answer to this read
    std::vector<Pairs> frames;
    for (auto const& entry : sim->traffic()) {
      if (entry.bytes.size() > 2 && entry.bytes[2] == console::command::WRITE) {
        frames.push_back(console::parse_write_values(std::span<const std::uint8_t>(entry.bytes)));
      }
    }
    return frames;
  }

  // Runs one operation from a clean record: the write frames it caused.
  template <class Operation>
  std::vector<Pairs> writes_of(Operation operation) {
    settle();
    sim->clear_traffic();
    run(operation());
    return write_frames();
  }

  // The operation writes exactly this one frame.
  template <class Operation>
  void expect_frame(Operation operation, Pairs const& expected) {
    EXPECT_EQ(writes_of(operation), std::vector<Pairs>{expected});
  }

  // Sets words on the console and waits until the client has seen the pushes.
  void preset(Pairs const& pairs) {
    sim->set_parameters(pairs);
    settle();
  }

  // A refused operation: the exact ValueError text, and nothing reached the console.
  template <class Operation>
  void expect_refused(Operation operation, std::string_view message) {
    settle();
    sim->clear_traffic();
    expect_error<ValueError>([&] { run(operation()); }, message);
    settle();
    EXPECT_EQ(sim->traffic().size(), 1u) << "only the settling read may reach the console";
  }

  // Each case writes its words in one frame and keeps the bits it does not own.
  template <class Handle, std::size_t N>
  void expect_modify_cases(Handle const& handle, ModifyCase<Handle> const (&cases)[N]) {
    for (auto const& c : cases) {
      SCOPED_TRACE(c.name);
      Pairs const& before = is_32() ? c.wide_before : c.common_before;
      preset(before);
      Pairs expected;
      for (std::size_t i = 0; i < before.size(); ++i) expected.emplace_back(before[i].first, c.after[i]);
      expect_frame([&] { return c.call(handle); }, expected);
      for (auto const& [word, value] : expected) EXPECT_EQ(sim->parameter(word), value);
    }
  }

  bool is_32() const { return mixer->model().is_32(); }

  // A table of refused operations: each with its exact ValueError text, nothing sent.
  void expect_refusals(std::initializer_list<Refusal> cases) {
    for (auto const& c : cases) {
      SCOPED_TRACE(c.name);
      expect_refused(c.call, c.message);
    }
  }

  // A table of operations: each writes its one frame of the model's layout.
  template <class Handle, std::size_t N>
  void expect_layout_frames(Handle const& handle, LayoutWords<Handle> const (&cases)[N]) {
    for (auto const& c : cases) {
      SCOPED_TRACE(c.name);
      expect_frame([&] { return c.call(handle); }, is_32() ? c.wide : c.common);
    }
  }
};

}  // namespace qelvo::testing
