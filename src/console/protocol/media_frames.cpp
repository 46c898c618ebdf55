#include "console/protocol/media_frames.hpp"

namespace qelvo::console {

std::optional<PlayerDetail> parse_player_detail(std::span<const std::uint8_t> payload) {
  if (payload.size() < 10 || payload[0] != media_kind::PLAYER_DETAIL) return std::nullopt;
  return PlayerDetail{payload[2] * 60 + payload[3], (payload[6] << 8) | payload[7]};
}

}  // namespace qelvo::console
