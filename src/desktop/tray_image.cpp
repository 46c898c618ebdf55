/*
 * Picks the tray picture, with the drawn one standing in for an unreadable icon, and gives access
 * to single pixels.
 */
#include "desktop/tray_image.hpp"

#include "desktop/launcher_constants.hpp"

namespace qelvo::desktop {

std::array<std::uint8_t, 4> RgbaImage::at(int x, int y) const {
  // Nothing is bounds-checked. With a width of 64, pixel (2, 1) starts at byte (64 + 2) * 4 = 264.
  auto const offset = (static_cast<std::size_t>(y) * width + x) * 4;
  return {pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
}

RgbaImage tray_image(std::filesystem::path const& static_dir) {
  if (auto icon = scaled_icon(static_dir / "brand" / TRAY_ICON_FILE)) return *std::move(icon);
  return drawn_tray_image();
}

}  // namespace qelvo::desktop
