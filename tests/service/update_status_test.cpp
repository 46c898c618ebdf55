/*
 * Checks the JSON status built from the running program's platform and version together with the
 * result of one release check. Each status test sends its release through `checked`, which adds a
 * fixed check time, so only the release, the error text and the current version vary. The last
 * test calls the time formatter directly, with the same instant that shows up as
 * `last_checked_at`.
 */
#include "service/updates/update_status.hpp"

#include <gtest/gtest.h>

namespace qelvo::service {
namespace {

using namespace std::chrono;

UpdateState checked(Json release, std::string error = {}) {
  return {sys_days{year{2025} / March / 14} + hours(12) + seconds(5), std::move(release), std::move(error)};
}

TEST(update_status, decides_the_message_and_the_flags) {
  struct Case {
    std::string_view name;
    std::string current;
    std::optional<Json> release;
    std::string error;
    std::string message;
    bool available, mandatory;
  };
  // Version numbers decide `available`: 0.1.0-dev against " v0.2 " compares 0.1.0 with 0.2, and
  // the message shows the text trimmed. `mandatory` needs both a newer version and a JSON true, so
  // the number 1 does not count. An error replaces the message but leaves the flags as the release
  // sets them.
  Case const cases[] = {
      {"same version", "1.4.0", Json{{"version", "1.4.0"}}, "", "Você está usando a versão mais recente.", false, false},
      {"development build", "0.1.0-dev", Json{{"version", " v0.2 "}}, "", "Qelvo Mixer v0.2 está disponível.", true,
       false},
      {"mandatory but not newer", "1.4.0", Json{{"version", "1.3.9"}, {"is_mandatory", true}}, "",
       "Você está usando a versão mais recente.", false, false},
      {"mandatory and newer", "1.4.0", Json{{"version", "1.5"}, {"is_mandatory", true}}, "",
       "Qelvo Mixer 1.5 está disponível.", true, true},
      {"truthy but not true", "1.4.0", Json{{"version", "1.5"}, {"is_mandatory", 1}}, "",
       "Qelvo Mixer 1.5 está disponível.", true, false},
      {"failed check keeps the release", "1.4.0", Json{{"version", "1.5"}}, "Falhou", "Falhou", true, false},
      {"blank version", "1.4.0", Json{{"version", "  "}}, "", "Nenhum release público foi publicado ainda para esta plataforma.",
       false, false},
      {"no release", "1.4.0", std::nullopt, "", "Nenhum release público foi publicado ainda para esta plataforma.", false,
       false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing release becomes JSON null here, so "no release" reaches the code as a null value,
    // not as an empty object.
    auto const status = update_status({true, "windows", "x64", c.current}, checked(c.release.value_or(nullptr), c.error));
    EXPECT_EQ(status["message"], c.message);
    EXPECT_EQ(status["update_available"], c.available);
    EXPECT_EQ(status["mandatory"], c.mandatory);
  }
}

TEST(update_status, passes_the_release_members_through) {
  Json const release = {{"version", "2.0"},
                        {"title", {{"pt", "Nova"}}},
                        {"published_at", 1741953605},
                        {"file", {{"download_url", "https://example.invalid/a"}, {"size_bytes", "12"}}}};
  auto const status = update_status({true, "macos", "arm64", "1.0"}, checked(release));
  EXPECT_EQ(status["latest_version"], "2.0");
  EXPECT_EQ(status["release_title"], release["title"]);
  EXPECT_EQ(status["release_notes"], nullptr);
  EXPECT_EQ(status["published_at"], 1741953605);
  EXPECT_EQ(status["download_url"], "https://example.invalid/a");
  EXPECT_EQ(status["file_name"], nullptr);
  // The size arrives as a string and must leave as one; nothing turns it into a number.
  EXPECT_EQ(status["file_size_bytes"], "12");
  EXPECT_EQ(status["sha256"], nullptr);
  EXPECT_EQ(status["last_checked_at"], "2025-03-14T12:00:05+00:00");
  // A `file` that is a string instead of an object gives a null URL, not an exception.
  auto const flat = update_status({true, "macos", "arm64", "1.0"}, checked(Json{{"version", "2"}, {"file", "x"}}));
  EXPECT_EQ(flat["download_url"], nullptr);
}

TEST(update_status, writes_times_in_utc_with_microseconds_when_there_are_any) {
  auto const second = sys_days{year{2025} / March / 14} + hours(12) + seconds(5);
  EXPECT_EQ(_utc_iso_time(second), "2025-03-14T12:00:05+00:00");
  EXPECT_EQ(_utc_iso_time(second + milliseconds(250)), "2025-03-14T12:00:05.250000+00:00");
  // Digits below a microsecond are cut, not rounded: 7 us and 999 ns print as .000007, where
  // rounding would give .000008.
  EXPECT_EQ(_utc_iso_time(second + microseconds(7) + nanoseconds(999)), "2025-03-14T12:00:05.000007+00:00");
}

}  // namespace
}  // namespace qelvo::service
