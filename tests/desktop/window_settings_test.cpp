/*
 * Checks how window sizes from a settings file become usable numbers and how a new size is written
 * back. One table drives the conversion of a single value; the later tests work on whole JSON
 * objects, first in memory and then as files in a temporary directory. The round trip loads a
 * file, records a size in the loaded object, writes it and loads it again.
 */
#include "desktop/window_settings.hpp"

#include <gtest/gtest.h>

#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

using testing::TempDir;

struct DimensionCase {
  Json value;
  std::int64_t expected;
};

// Text must hold a whole integer, blanks around it allowed, so "12.5" takes the default. A number
// too long for 64 bits still counts as a large one and is held to 3840.
TEST(BoundedDimension, ConvertsClampsOrFallsBack) {
  // Default 1440, bounds 1024..3840.
  DimensionCase const cases[] = {
      {Json(1500), 1500},        {Json(800), 1024},          {Json(5000), 3840},
      {Json(1500.9), 1500},      {Json(-1500.9), 1024},      {Json(1e30), 3840},
      {Json("2000"), 2000},      {Json(" 2000 "), 2000},     {Json("5000"), 3840},
      {Json("-7"), 1024},        {Json("+1200"), 1200},      {Json("12.5"), 1440},
      {Json("wide"), 1440},      {Json(""), 1440},           {Json(nullptr), 1440},
      {Json(), 1440},            {Json(true), 1440},         {Json::array({1200}), 1440},
      {Json("99999999999999999999999"), 3840},
  };
  for (auto const& [value, expected] : cases) {
    EXPECT_EQ(bounded_dimension(value, 1440, 1024, 3840), expected) << value.dump();
  }
  // The default is given as it is, even outside the bounds.
  EXPECT_EQ(bounded_dimension(Json(), 10, 1024, 3840), 10);
}

TEST(WindowSettings, StoredSizesAreBoundedOrDefault) {
  EXPECT_EQ(initial_window_size(Json{{"width", 800}, {"height", "5000"}}).width, 1024);
  // The height has bounds of its own: the text "5000" is read as a number and held to 2160.
  EXPECT_EQ(initial_window_size(Json{{"width", 800}, {"height", "5000"}}).height, 2160);
  auto const fallback = initial_window_size(Json{{"width", "large"}});
  EXPECT_EQ(fallback.width, 1440);
  EXPECT_EQ(fallback.height, 900);
}

TEST(WindowSettings, UnreadableFilesCountAsEmptyObjects) {
  TempDir dir;
  EXPECT_EQ(load_window_settings(dir / "missing.json"), Json::object());
  testing::write(dir / "broken.json", "{\"width\": ");
  EXPECT_EQ(load_window_settings(dir / "broken.json"), Json::object());
  testing::write(dir / "list.json", "[1440, 900]");
  EXPECT_EQ(load_window_settings(dir / "list.json"), Json::object());
}

TEST(WindowSettings, RecordingTheSizeKeepsUnknownMembersAndTheirPlace) {
  TempDir dir;
  testing::write(dir / "window.json", R"({"theme": "dark", "width": 1100, "tray_notice_shown": true})");
  auto settings = load_window_settings(dir / "window.json");
  // Both values are usable, so the pair {1100, 900} plays no part: 1300 replaces 1100 in its place
  // and 600 is raised to 700.
  record_window_size(settings, Json(1300), Json(600), {1100, 900});
  service::atomic_write_json(dir / "window.json", settings);
  EXPECT_EQ(load_window_settings(dir / "window.json").dump(),
            R"({"theme":"dark","width":1300,"tray_notice_shown":true,"schema_version":1,"height":700})");

  // A new object takes the members in their documented order.
  Json fresh = Json::object();
  // Neither a null nor "x" gives a number, so both sizes come from the last argument.
  record_window_size(fresh, Json(), Json("x"), {1440, 900});
  EXPECT_EQ(fresh.dump(), R"({"schema_version":1,"width":1440,"height":900})");
}

}  // namespace
}  // namespace qelvo::desktop
