#pragma once
// The membership words of DCAs and mute groups as the handles write them.
#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <optional>

#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/group_members.hpp"

namespace qelvo::console {

// The four membership words of one write; an absent word is left as it is on the console.
using MemberMasks = std::array<std::optional<std::int64_t>, GROUP_MEMBER_WORDS>;

// The given words, unchecked, to `first_word` + 0..3 in one frame, in word order.
// Throws ValueError "at least one membership mask is required" when none is given.
boost::asio::awaitable<void> write_member_words(ZuvennMixer& mixer, int first_word, MemberMasks masks);

// All four words of an encoded member set, the zero ones too: the set replaces the old one.
MemberMasks whole_member_set(MembershipWords const& words);

}  // namespace qelvo::console
