#pragma once
// What the strip and group handles share: argument checks, the main-bus side, EQ band fields,
// and the read-modify-write of words that hold more than one control.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/block_offsets.hpp"

namespace qelvo::console {

// 0 for "L", 1 for "R", in either case; anything else is a ValueError with `message`.
int main_side_index(std::string_view side, std::string_view message);

// The raw fields of one EQ band write; absent fields are left alone.
struct EqBandFields {
  std::optional<std::int64_t> kind;
  std::optional<std::int64_t> frequency;
  std::optional<std::int64_t> gain;
  std::optional<std::int64_t> q;

  struct Field {
    EqField field;
    std::int64_t value;
  };
  // The present fields in the console's order: type, frequency, gain, Q.
  std::vector<Field> present() const;
};

// Throws ValueError "at least one EQ field is required".
[[noreturn]] void no_eq_field();

// Words read together in one request.
using ReadGroup = std::vector<std::int64_t>;
// The new value of a word from its current value; it may throw, and then nothing is written.
using WordChange = std::function<long(long current)>;

// Reads every group fresh from the console (one request per group, in order; never the
// cache), changes each word with `change`, then writes all of them in one frame in the order
// given. A failed read writes nothing.
boost::asio::awaitable<void> modify_words(ZuvennMixer& mixer, std::vector<ReadGroup> groups, WordChange change);

// The same for one word.
boost::asio::awaitable<void> modify_word(ZuvennMixer& mixer, std::int64_t parameter, WordChange change);

// One value written to several words in one frame, in the order given.
boost::asio::awaitable<void> write_same(ZuvennMixer& mixer, std::vector<std::int64_t> parameters, std::int64_t value);

}  // namespace qelvo::console
