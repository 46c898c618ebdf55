/*
 * Checks the console's media messages in both directions: incoming payloads become typed status,
 * detail and library values, and outgoing requests are compared byte for byte. Library data is
 * followed from chunks, which one stateful buffer joins into a record body, to the body parser and
 * the name decoder. Payloads that are too short or of another kind are expected to give an empty
 * optional, not an exception.
 */
#include <gtest/gtest.h>

#include "console/protocol/frame.hpp"
#include "console/protocol/media_frames.hpp"
#include "support/hex.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::hex;

TEST(parse_player_detail, reads_duration_and_file_id_of_a_detail_payload_only) {
  // 03 2D reads as 3 minutes 45 seconds, 3 * 60 + 45 = 225, and 01 02 with the high byte first as
  // 258.
  EXPECT_EQ(parse_player_detail(hex("80 00 03 2D 00 00 01 02 00 00")), (PlayerDetail{225, 258}));
  EXPECT_EQ(parse_player_detail(hex("80 00 03 2D 00 00 01 02 00")), std::nullopt);     // 9 bytes
  EXPECT_EQ(parse_player_detail(hex("02 00 03 2D 00 00 01 02 00 00")), std::nullopt);  // a status
}

// Leaves the track, elapsed-time and repeat members at their defaults, so a parser that fills them
// from a short payload fails the comparison.
MediaStatus status(std::string source, int code, bool connected, bool playing, bool recording) {
  MediaStatus s;
  s.source = std::move(source);
  s.code = code;
  s.connected = connected;
  s.playing = playing;
  s.recording = recording;
  return s;
}

TEST(parse_media_status, reads_the_members_its_payload_carries) {
  auto player = status("player", 2, true, true, false);
  player.track_index = 4;
  player.elapsed_seconds = 125;
  player.repeat_one = true;
  auto recorder = status("recorder", 5, true, false, true);
  recorder.elapsed_seconds = 90;
  struct Case {
    char const* payload;
    std::optional<MediaStatus> expected;
  };
  // Byte 1 picks the source and byte 2 the state code. Elapsed time is minutes then seconds, so 02
  // 05 gives 125 and 01 1E gives 90. The recorder's time is read from 11 bytes, while the player
  // needs a twelfth before its extra members are set.
  Case const cases[] = {
      {"02 02 02", status("player", 2, true, true, false)},
      {"02 02 02 00 00 00 00 04 00 02 05 08", player},
      {"02 02 02 00 00 00 00 04 00 02 05", status("player", 2, true, true, false)},  // 11 bytes: no player members
      {"02 05 05 00 00 00 00 00 00 01 1E", recorder},
      {"02 06 01", status("bluetooth", 1, false, false, false)},
      {"02 0A 03", status("coax", 3, true, false, false)},
      {"02 05 03", status("recorder", 3, true, false, false)},
      {"02 02 04", std::nullopt},  // unknown state
      {"02 03 02", std::nullopt},  // unknown source
      {"02 08 03", std::nullopt},  // USB audio reports a code of its own
      {"02 02", std::nullopt},
      {"80 02 02", std::nullopt},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(parse_media_status(hex(c.payload)), c.expected);
  }
}

TEST(decode_library_name, tells_utf16_from_utf8_by_the_zero_high_bytes) {
  struct Case {
    char const* raw;
    char const* name;
  };
  // A zero at an odd offset does not settle the encoding: Oceanos has one at offset 7 and still
  // reads as UTF-8. Expected literals are split after \xBD because a following B would be taken as
  // another hex digit.
  Case const cases[] = {
      {"41 00 42 00 00 00 43 00", "AB"},           // cut at the zero pair
      {"00 41 00 42 00 00 00", "AB"},              // one byte out of line
      {"20 00 E9 00 3D D8 00 DE 20 00 00 00", "é\xF0\x9F\x98\x80"},  // surrogate pair, blanks trimmed
      {"41 00 00 D8 42 00", "A\xEF\xBF\xBD" "B"},  // lone surrogate
      {"4F 63 65 61 6E 6F 73 00 FF FF", "Oceanos"},
      {"20 C3 A9 20 63 61 66 65 20 00", "\xC3\xA9 cafe"},
      {"41 FF 42 43 44 45 46 47 00", "A\xEF\xBF\xBD" "BCDEFG"},
      {"43 C3 A9 00", "\xEC\x8D\x83\xC2\xA9"},  // short UTF-8 with its zero at an odd offset reads as UTF-16LE
      {"41", "A"},
      {"", ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(decode_library_name(hex(c.raw)), c.name);
  }
}

TEST(LibraryRecordBuffer, joins_chunks_into_one_record_body) {
  LibraryRecordBuffer buffer;
  // AA opens a record and 00 0B announces 11 body bytes. The later chunks bring 5 and then 6 of
  // them, so the order of these calls matters.
  EXPECT_EQ(buffer.add(hex("82 03 AA 00 0B")), std::nullopt);
  EXPECT_EQ(buffer.add(hex("71 02 01 02")), std::nullopt);  // not a chunk: ignored
  EXPECT_EQ(buffer.add(hex("82 05 01 00 02 01 00")), std::nullopt);
  // Byte 1 says 9 but only 7 follow; the byte past the body is dropped.
  EXPECT_EQ(buffer.add(hex("82 09 00 00 02 03 41 EE FF")), hex("01 00 02 01 00 00 00 02 03 41 EE"));
  // Data that cannot start a record is dropped, and the next record starts clean.
  EXPECT_EQ(buffer.add(hex("82 03 55 00 01")), std::nullopt);
  EXPECT_EQ(buffer.add(hex("82 04 AA 00 01 7F")), hex("7F"));
}

TEST(parse_library_body, reads_an_entry_from_nine_bytes_on) {
  // Bytes 7 and 8 hold the id, high byte first, and the name starts at byte 9, so the nine-byte
  // folder body below has an empty name.
  auto const entry = parse_library_body(hex("01 00 03 01 00 00 00 02 0A 41 00 00 00"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->id, 0x020A);
  EXPECT_EQ(entry->name, "A");
  EXPECT_TRUE(entry->track);
  EXPECT_EQ(entry->flags, 1);
  EXPECT_EQ(entry->position, 3);
  auto const folder = parse_library_body(hex("01 00 01 00 00 00 00 01 01"));
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->track);
  EXPECT_EQ(folder->name, "");
  EXPECT_EQ(parse_library_body(hex("00 00 00")), std::nullopt);
}

TEST(media_payloads, build_the_console_frames) {
  // The second byte counts what follows it, CRC included: 72 00 00 A0 DB 8C is 6. Numbers go out
  // low byte first, 0x1234 as 34 12, unlike the ids read from incoming records.
  EXPECT_EQ(raw_command(0x72, std::span<const std::uint8_t>(media_payload::PLAYER_PLAY)), hex("80 06 72 00 00 A0 DB 8C"));
  EXPECT_EQ(raw_command(0x72, open_library_folder_payload(0)), hex("80 0C 72 00 00 D1 00 00 D2 02 00 D0 E4 A2"));
  EXPECT_EQ(raw_command(0x72, select_player_file_payload(0x1234)), hex("80 0C 72 00 00 D1 34 12 D2 01 00 D0 93 EE"));
  EXPECT_EQ(library_entry_payload(7), hex("07 00 D1 08 00 D0"));
  EXPECT_EQ(select_player_entry_payload(255), hex("FF 00 D0"));
  struct Case {
    char const* source;
    std::optional<Bytes> payload;
  };
  Case const cases[] = {{"player", hex("00 00 A8")},    {"recorder", hex("00 00 C8")}, {"bluetooth", hex("00 00 C7")},
                        {"usb_audio", hex("00 00 B5")}, {"optical", hex("01 00 C3")},  {"coax", hex("03 00 C3")},
                        {"usb", std::nullopt}};
  for (auto const& c : cases) EXPECT_EQ(select_source_payload(c.source), c.payload) << c.source;
}

}  // namespace
}  // namespace qelvo::console
