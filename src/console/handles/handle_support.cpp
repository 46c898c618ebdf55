/*
 * Gives the handles their shared argument checks and the read-modify-write of packed words.
 * modify_words collects the current values of its groups, runs the change on them in the same
 * order, and sends the result as one write; modify_word wraps a single address into that path. The
 * coroutines take their lists and callbacks by value, so these outlive the caller's locals, while
 * the mixer is held by reference and must stay alive until they finish.
 */
#include "console/handles/handle_support.hpp"

#include <cctype>
#include <string>

#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

int main_side_index(std::string_view side, std::string_view message) {
  if (side.size() == 1) {
    // std::toupper is undefined for a negative char, hence the cast to unsigned char first.
    char const upper = static_cast<char>(std::toupper(static_cast<unsigned char>(side[0])));
    if (upper == 'L') return 0;
    if (upper == 'R') return 1;
  }
  throw ValueError(std::string(message));
}

std::vector<EqBandFields::Field> EqBandFields::present() const {
  std::vector<Field> out;
  // Presence decides, so a field holding 0 is still listed.
  if (kind) out.push_back({EqField::kind, *kind});
  if (frequency) out.push_back({EqField::frequency, *frequency});
  if (gain) out.push_back({EqField::gain, *gain});
  if (q) out.push_back({EqField::q, *q});
  return out;
}

void no_eq_field() { throw ValueError("at least one EQ field is required"); }

net::awaitable<void> modify_words(ZuvennMixer& mixer, std::vector<ReadGroup> groups, WordChange change) {
  std::vector<ParameterWrite> writes;
  for (auto& group : groups) {
    auto const current = co_await mixer.read_parameter_values(group);
    for (std::int64_t const parameter : group) {
      writes.push_back({parameter, 0});
      // Holds the current word for now; the loop after the reads replaces it with the changed
      // value.
      writes.back().value = current.at(static_cast<ParameterNumber>(parameter));
    }
  }
  // Every read is in before anything changes, so a refused value leaves the console alone.
  for (auto& write : writes) write.value = change(static_cast<long>(write.value));
  co_await mixer.write_parameters(std::move(writes));
}

net::awaitable<void> modify_word(ZuvennMixer& mixer, std::int64_t parameter, WordChange change) {
  // Built before the co_await: g++ 12 miscompiles a braced list inside a co_await expression.
  std::vector<ReadGroup> groups(1, ReadGroup(1, parameter));
  co_await modify_words(mixer, std::move(groups), std::move(change));
}

net::awaitable<void> write_same(ZuvennMixer& mixer, std::vector<std::int64_t> parameters, std::int64_t value) {
  std::vector<ParameterWrite> writes;
  writes.reserve(parameters.size());
  for (std::int64_t const parameter : parameters) writes.push_back({parameter, value});
  co_await mixer.write_parameters(std::move(writes));
}

}  // namespace qelvo::console
