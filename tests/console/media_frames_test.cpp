#include <gtest/gtest.h>

#include "console/protocol/media_frames.hpp"
#include "support/hex.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::hex;

TEST(parse_player_detail, reads_duration_and_file_id_of_a_detail_payload_only) {
  EXPECT_EQ(parse_player_detail(hex("80 00 03 2D 00 00 01 02 00 00")), (PlayerDetail{225, 258}));
  EXPECT_EQ(parse_player_detail(hex("80 00 03 2D 00 00 01 02 00")), std::nullopt);     // 9 bytes
  EXPECT_EQ(parse_player_detail(hex("02 00 03 2D 00 00 01 02 00 00")), std::nullopt);  // a status
}

}  // namespace
}  // namespace qelvo::console
