#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qelvo::desktop {

inline constexpr int TRAY_IMAGE_SIZE = 64;

// Straight (not premultiplied) RGBA pixels, row by row.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::array<std::uint8_t, 4> at(int x, int y) const;
  // A PNG file of the picture; false when it cannot be written.
  bool write_png(std::filesystem::path const& file) const;
};

// The drawn picture: three rising slanted bars in #69BEB5 on #091116.
RgbaImage drawn_tray_image();

// The icon file scaled to 64 x 64 with a high-quality filter; absent when it cannot be read.
std::optional<RgbaImage> scaled_icon(std::filesystem::path const& png_file);

// brand/qelvo-mixer-app-icon.png of the shipped front-end when it can be read, else the drawn picture.
RgbaImage tray_image(std::filesystem::path const& static_dir);

}  // namespace qelvo::desktop
