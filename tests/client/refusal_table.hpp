#pragma once
#include <functional>
#include <initializer_list>
#include <string>

#include "handle_fixture.hpp"

namespace qelvo::testing {

// Operations refused before any console traffic, each on its model's simulator.
class RefusalTable : public HandleTest {
 protected:
  struct Refusal {
    char const* model;
    std::function<net::awaitable<void>(console::ZuvennMixer&)> call;
    char const* message;
  };

  // Cases of one model follow each other: a simulator is started once per run of them.
  void expect_all_refused(std::initializer_list<Refusal> cases) {
    std::string running;
    for (auto const& c : cases) {
      SCOPED_TRACE(std::string(c.model) + ": " + c.message);
      if (running != c.model) {
        if (mixer) TearDown();
        start(c.model);
        running = c.model;
      }
      expect_refused([&] { return c.call(*mixer); }, c.message);
    }
  }
};

}  // namespace qelvo::testing
