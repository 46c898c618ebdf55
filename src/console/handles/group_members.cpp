/*
 * Turns the present membership masks into one multi-word write at consecutive addresses.
 */
#include "console/handles/group_members.hpp"

#include <vector>

#include "errors.hpp"

namespace qelvo::console {

boost::asio::awaitable<void> write_member_words(ZuvennMixer& mixer, int first_word, MemberMasks masks) {
  std::vector<ParameterWrite> writes;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    // Tests presence, not value, so a mask of 0 is written too; with first_word 40, masks 0 and 2
    // go to 40 and 42.
    if (masks[i]) writes.push_back({first_word + static_cast<std::int64_t>(i), *masks[i]});
  }
  if (writes.empty()) throw ValueError("at least one membership mask is required");
  return mixer.write_parameters(std::move(writes));
}

MemberMasks whole_member_set(MembershipWords const& words) {
  MemberMasks masks;
  for (std::size_t i = 0; i < words.size(); ++i) masks[i] = words[i];
  return masks;
}

}  // namespace qelvo::console
