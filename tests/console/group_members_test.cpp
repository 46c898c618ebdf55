#include "console/parameters/group_members.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "errors.hpp"
#include "support/expect_error.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;
using Numbers = std::vector<std::int64_t>;

struct Members {
  Numbers inputs;
  bool digi = false;
  Numbers effects;
  Numbers auxiliaries;
  bool main_left = false;
  bool main_right = false;
};

MembershipWords encode(char const* model, Members const& m) {
  return _encode_membership_words(model_for_name(model), m.inputs, m.digi, m.effects, m.auxiliaries, m.main_left,
                                  m.main_right);
}

TEST(membership_words, member_sets_per_layout) {
  struct Case {
    char const* name;
    char const* model;
    Members members;
    MembershipWords words;
  };
  Case const cases[] = {
      {"common, empty", "vantrel24", {}, {0, 0, 0, 0}},
      {"common, one of each", "vantrel24", {{1, 17}, true, {2}, {1, 5}, true, false}, {1, 6913, 17, 0}},
      {"common, highest of each", "vantrel24", {{16, 24}, false, {2}, {4, 8}, false, true}, {0x8000, 0x8880, 0x28, 0}},
      {"common, digital and effect 1 only", "krovel20", {{}, true, {1}, {}}, {0, 0x700, 0, 0}},
      {"common layout range on a 16-input model", "vantrel16", {{20, 3, 3}}, {4, 8, 0, 0}},
      {"32, empty", "vantrel32", {}, {0, 0, 0, 0}},
      {"32, one of each", "krovel32", {{32}, true, {4}, {10, 11, 14}, false, true}, {0, 32768, 32803, 137}},
      {"32, lowest of each", "vantrel32", {{1, 17}, false, {1}, {1}, true, false}, {1, 1, 0x44, 64}},
      {"32, main pair", "vantrel32", {{}, false, {}, {}, true, true}, {0, 0, 0, 192}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.model, c.members), c.words);
  }
}

TEST(membership_words, members_outside_the_layout_are_refused) {
  struct Case {
    char const* name;
    char const* model;
    Members members;
    char const* message;
  };
  Case const cases[] = {
      {"input 25, common", "vantrel16", {{25}}, "input members must be between 1 and 8"},
      {"input 0", "vantrel16", {{0}}, "input members must be between 1 and 16"},
      {"inputs up to 16 first", "vantrel16", {{25, 0}}, "input members must be between 1 and 16"},
      {"input 33, 32 channels", "vantrel32", {{33}}, "input members must be between 1 and 16"},
      {"effect 3, common", "vantrel24", {{}, false, {3}}, "effect members must be between 1 and 2"},
      {"effect 0", "vantrel32", {{}, false, {0}}, "effect members must be between 1 and 4"},
      {"effect 5, 32 channels", "krovel32", {{}, false, {5}}, "effect members must be between 1 and 4"},
      {"aux 9, common", "krovel20", {{}, false, {}, {9}}, "auxiliary members must be between 1 and 8"},
      {"aux 15, 32 channels", "vantrel32", {{}, false, {}, {15}}, "auxiliary members must be between 1 and 14"},
      {"effects before aux", "vantrel16", {{}, false, {3}, {9}}, "effect members must be between 1 and 2"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error<ValueError>([&] { encode(c.model, c.members); }, c.message);
  }
}

}  // namespace
}  // namespace qelvo::console
