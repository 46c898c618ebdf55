/*
 * Tests the 64 by 64 tray picture in its two forms: the bars drawn in code, and an icon file
 * scaled down. The drawn picture is also the fallback when the file is missing or unreadable, so
 * the last checks compare the two pixel for pixel.
 */
#include "desktop/tray_image.hpp"

#include <gtest/gtest.h>

#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

using Pixel = std::array<std::uint8_t, 4>;
constexpr Pixel BACKGROUND{9, 17, 22, 255};
constexpr Pixel BAR{105, 190, 181, 255};

struct PixelCase {
  int x;
  int y;
  Pixel expected;
};

TEST(TrayImage, DrawnBarsCoverTheirCornersAndCentres) {
  auto const image = drawn_tray_image();
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 64);
  // The bars lean to the right. The first spans x 10 to 18 at y 54 and x 16 to 24 at y 28, with
  // its centre at (17, 41). Edges are inclusive, so (18, 54) is bar and (19, 54) is background.
  PixelCase const cases[] = {
      // Corners of the three bars, in drawing order.
      {10, 54, BAR}, {18, 54, BAR}, {24, 28, BAR}, {16, 28, BAR},
      {25, 54, BAR}, {33, 54, BAR}, {39, 12, BAR}, {31, 12, BAR},
      {40, 54, BAR}, {48, 54, BAR}, {54, 0, BAR}, {46, 0, BAR},
      // Bar centres.
      {17, 41, BAR}, {32, 33, BAR}, {47, 27, BAR},
      // Around them.
      {0, 0, BACKGROUND}, {63, 63, BACKGROUND}, {9, 54, BACKGROUND}, {14, 55, BACKGROUND},
      {19, 54, BACKGROUND}, {20, 26, BACKGROUND}, {26, 30, BACKGROUND}, {22, 50, BACKGROUND},
      {37, 40, BACKGROUND}, {50, 54, BACKGROUND}, {56, 0, BACKGROUND}, {44, 1, BACKGROUND},
  };
  for (auto const& [x, y, expected] : cases) EXPECT_EQ(image.at(x, y), expected) << x << "," << y;
}

TEST(TrayImage, IconFileIsScaledTo64Square) {
  testing::TempDir dir;
  // Wider than high, so the two axes scale by different factors: 128 to 64 halves, and 96 to 64
  // takes two thirds. The colour seam at column 64 lands at 32.
  RgbaImage big{128, 96, {}};
  for (int y = 0; y < big.height; ++y) {
    for (int x = 0; x < big.width; ++x) {
      // Left half red, right half translucent blue.
      if (x < 64) big.pixels.insert(big.pixels.end(), {200, 10, 10, 255});
      else big.pixels.insert(big.pixels.end(), {10, 10, 200, 128});
    }
  }
  std::filesystem::create_directories(dir / "brand");
  ASSERT_TRUE(big.write_png(dir / "brand" / "qelvo-mixer-app-icon.png"));

  auto const icon = tray_image(dir.path());
  ASSERT_EQ(icon.width, 64);
  ASSERT_EQ(icon.height, 64);
  EXPECT_EQ(icon.at(5, 30), (Pixel{200, 10, 10, 255}));
  // Columns 5 and 60 lie well away from the seam, where colours could blend. Alpha must stay
  // exact, while the translucent blue may be off by 2 through rounding.
  auto const right = icon.at(60, 30);
  EXPECT_EQ(right[3], 128);
  EXPECT_NEAR(right[2], 200, 2);

  // No icon file, or an unreadable one: the drawn picture.
  testing::write(dir / "brand" / "qelvo-mixer-app-icon.png", "not a picture");
  EXPECT_EQ(tray_image(dir.path()).pixels, drawn_tray_image().pixels);
  EXPECT_EQ(tray_image(dir / "elsewhere").pixels, drawn_tray_image().pixels);
}

}  // namespace
}  // namespace qelvo::desktop
