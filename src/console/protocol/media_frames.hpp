#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace qelvo::console {

// First payload byte of a media frame (command 0x71) from the console.
namespace media_kind {
inline constexpr std::uint8_t STATUS = 0x02;
inline constexpr std::uint8_t PLAYER_DETAIL = 0x80;
inline constexpr std::uint8_t LIBRARY_CHUNK = 0x82;
}  // namespace media_kind

// The player's current file, as the console announces it on a track change.
struct PlayerDetail {
  int duration_seconds = 0;
  int file_id = 0;
  bool operator==(PlayerDetail const&) const = default;
};

// A 0x71 payload of at least 10 bytes starting with 0x80; anything else is not a detail.
std::optional<PlayerDetail> parse_player_detail(std::span<const std::uint8_t> payload);

}  // namespace qelvo::console
