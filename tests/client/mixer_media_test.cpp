// The media handle, the status read and the library walk against the simulator's media unit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/handles/mixer_media.hpp"
#include "handle_fixture.hpp"
#include "media_library.hpp"
#include "support/hex.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using qelvo::testing::hex;
using sim::LibraryEntry;
using sim::NameEncoding;

// The media handle gives this one text for its operations on a 32-channel model; the status and
// library reads have their own.
constexpr char const* VT32_TRANSPORT = "VT32 media transport framing is not confirmed by the protocol source";

// The initialiser is positional, so its order has to follow the fields of LibraryEntry. A track
// has no children; folder() below passes false and hands over its child list.
LibraryEntry track(std::uint16_t id, std::string name, NameEncoding encoding = NameEncoding::utf16le) {
  return {id, std::move(name), true, 60, encoding, {}, {}};
}
LibraryEntry folder(std::uint16_t id, std::string name, std::vector<LibraryEntry> children) {
  return {id, std::move(name), false, 0, NameEncoding::utf16le, std::move(children), {}};
}

class MediaTest : public HandleTest {
 protected:
  // The time limits are set before start(), so that they are in place when the client is brought
  // up.
  void start_media(std::string model = "vantrel16") {
    base_timing.media_status_limit = 300ms;
    base_timing.library_first_entry = 300ms;
    base_timing.library_next_entry = 200ms;
    start(std::move(model));
  }

  // Frames received since the last clear with this command, as whole frames.
  std::vector<Bytes> frames_of(std::uint8_t command) {
    // Settling first lets frames still on their way arrive, so a surplus frame is counted and not
    // missed.
    settle();
    std::vector<Bytes> frames;
    for (auto const& entry : sim->traffic()) {
      // Byte 2 is the command, after the start byte and the length; the size check keeps the index
      // valid for shorter entries.
      if (entry.bytes.size() > 2 && entry.bytes[2] == command) frames.push_back(entry.bytes);
    }
    return frames;
  }

  // The folder ids the walk opened, in order.
  std::vector<int> opened_folders() {
    std::vector<int> ids;
    for (auto const& frame : frames_of(command::MEDIA_CONTROL)) {
      // Opening a folder and selecting a file share the same frame shape and differ in byte 9: 02
      // here, 01 in the frame of select_player_file. The id is sent low byte first, so 34 12 reads
      // as 0x1234.
      if (frame.size() == 14 && frame[5] == 0xD1 && frame[9] == 0x02) ids.push_back(frame[6] | (frame[7] << 8));
    }
    return ids;
  }

  // The replies are handed to the simulator before the read, which then meets them in the order
  // given.
  MediaStatus status_for(std::vector<Bytes> replies) {
    sim->set_media_status_reply(std::move(replies));
    return run(mixer->read_media_status());
  }
};

TEST_F(MediaTest, each_operation_sends_its_one_frame) {
  start_media();
  using Call = std::function<net::awaitable<void>(MixerMedia const&)>;
  struct Case {
    char const* frame;
    Call call;
  };
  // Source names are matched without regard to case or surrounding blanks. Optical and coax share
  // the code C3 and differ only in the first payload byte, 01 and 03. Choosing bluetooth sends the
  // same frame as pairing. A player entry travels in that first byte, which is why 255 is the
  // highest one.
  Case const cases[] = {
      {"80 06 72 00 00 A0 DB 8C", [](auto const& m) { return m.player_play(); }},
      {"72 00 00 A1", [](auto const& m) { return m.player_pause(); }},
      {"72 00 00 A2", [](auto const& m) { return m.play_pause(); }},
      {"72 00 00 A4", [](auto const& m) { return m.previous(); }},
      {"72 00 00 A6", [](auto const& m) { return m.next(); }},
      {"72 00 00 AA", [](auto const& m) { return m.toggle_repeat_one(); }},
      {"72 00 00 E0", [](auto const& m) { return m.toggle_recording(); }},
      {"72 00 00 C7", [](auto const& m) { return m.bluetooth_pair(); }},
      {"72 00 00 C7", [](auto const& m) { return m.select_source("bluetooth"); }},
      {"72 00 00 A8", [](auto const& m) { return m.select_source("  Player\t"); }},
      {"72 00 00 C8", [](auto const& m) { return m.select_source("RECORDER"); }},
      {"72 00 00 B5", [](auto const& m) { return m.select_source("usb_audio"); }},
      {"72 01 00 C3", [](auto const& m) { return m.select_source("optical"); }},
      {"72 03 00 C3", [](auto const& m) { return m.select_source(" coax "); }},
      {"72 00 00 D0", [](auto const& m) { return m.select_player_entry(0); }},
      {"72 FF 00 D0", [](auto const& m) { return m.select_player_entry(255); }},
      {"80 0C 72 00 00 D1 34 12 D2 01 00 D0 93 EE", [](auto const& m) { return m.select_player_file(0x1234); }},
      {"72 00 00 D1 FF FF D2 01 00 D0", [](auto const& m) { return m.select_player_file(65535); }},
  };
  auto const media = mixer->media();
  for (auto const& c : cases) {
    SCOPED_TRACE(c.frame);
    settle();
    sim->clear_traffic();
    // Declared with auto, this is a copy, so the comparison after the call is made against the
    // state before it. Media commands must leave the parameter cache untouched.
    auto const before = mixer->parameter_cache();
    run(c.call(media));
    auto const sent = frames_of(command::MEDIA_CONTROL);
    // This has to be an ASSERT, since sent[0] is read next and an empty vector would make that
    // undefined.
    ASSERT_EQ(sent.size(), 1u);
    // A whole frame when the example gives one, else the command and payload.
    std::string const whole = qelvo::testing::to_hex(sent[0]);
    // The shorter examples leave out the start byte, the length and the last two bytes, and the
    // other branch strips the same four bytes from the frame sent.
    if (std::string_view(c.frame).starts_with("80")) EXPECT_EQ(whole, c.frame);
    else EXPECT_EQ(qelvo::testing::to_hex(Bytes(sent[0].begin() + 2, sent[0].end() - 2)), c.frame);
    EXPECT_EQ(mixer->parameter_cache(), before);
  }
}

TEST_F(MediaTest, refuses_before_sending) {
  start_media("vantrel16");
  auto const media = mixer->media();
  // The values sit directly outside the limits at both ends. The name "usb" shows that a source
  // must match in full: it is not taken as short for usb_audio.
  expect_refusals({
      {"entry below", [&] { return media.select_player_entry(-1); }, "player entry must be between 0 and 255"},
      {"entry above", [&] { return media.select_player_entry(256); }, "player entry must be between 0 and 255"},
      {"file below", [&] { return media.select_player_file(-1); }, "file id must be between 0 and 65535"},
      {"file above", [&] { return media.select_player_file(65536); }, "file id must be between 0 and 65535"},
      {"source", [&] { return media.select_source("usb"); },
       "media source must be player, recorder, bluetooth, usb_audio, optical, or coax"},
  });
  // The handle is taken again because start_media() sets up a different console. From here on the
  // model is checked before the arguments: entry 999 and the unknown source get the transport
  // message, not the range or name message.
  start_media("vantrel32");
  auto const wide = mixer->media();
  expect_refusals({
      {"play", [&] { return wide.player_play(); }, VT32_TRANSPORT},
      {"pair", [&] { return wide.bluetooth_pair(); }, VT32_TRANSPORT},
      {"entry out of range too", [&] { return wide.select_player_entry(999); }, VT32_TRANSPORT},
      {"file", [&] { return wide.select_player_file(1); }, VT32_TRANSPORT},
      {"unknown source too", [&] { return wide.select_source("usb"); }, VT32_TRANSPORT},
  });
  expect_refused([&] { return mixer->read_media_status(); }, "VT32 media transport/status protocol is not confirmed");
  expect_refused([&] { return mixer->read_media_library(); }, "VT32 media library protocol is not confirmed");
}

TEST_F(MediaTest, first_status_read_of_each_connection_asks_for_sixty_names) {
  start_media();
  // Returns every frame a single status read sends, in order and whatever its command. The settle
  // and clear at the top keep frames from an earlier read or from connecting out of the result.
  auto const status_traffic = [&] {
    settle();
    sim->clear_traffic();
    run(mixer->read_media_status());
    settle();
    std::vector<Bytes> sent;
    for (auto const& entry : sim->traffic()) sent.push_back(entry.bytes);
    sent.pop_back();  // the settling read
    return sent;
  };
  std::vector<Bytes> first;
  // The names with index 0 to 59 are asked for first, so the full list holds 62 frames.
  for (int index = 0; index < 60; ++index) first.push_back(request_object_name(index));
  first.push_back(hex("80 07 03 0C 75 00 01 35 0C"));
  // The order of addresses counts, because whole frames are compared: 3190 comes first, ahead of
  // 3178.
  first.push_back(read_parameters({3190, 3178, 3179, 3180, 3181, 3182, 3183, 3184, 3185, 3186, 3187, 3188, 3189, 3191}));
  // A later read on the same connection sends just the last two frames, without the names.
  std::vector<Bytes> const later(first.end() - 2, first.end());

  EXPECT_EQ(status_traffic(), first);
  EXPECT_EQ(status_traffic(), later);
  // Reconnecting the same mixer must bring the name requests back; the record that they were sent
  // belongs to the connection, not to the object.
  run(mixer->close());
  run(mixer->connect());
  EXPECT_EQ(status_traffic(), first);
}

TEST_F(MediaTest, status_takes_the_first_recognised_report_and_the_latest_detail) {
  start_media("krovel20");
  // Before any detail: the player report alone.
  auto plain = status_for({hex("02 02 02")});
  EXPECT_EQ(plain.source, "player");
  EXPECT_TRUE(plain.connected && plain.playing && !plain.recording);
  EXPECT_EQ(plain.track_index, std::nullopt);
  EXPECT_EQ(plain.duration_seconds, std::nullopt);

  // This detail arrives unasked and is kept by the mixer for later reads. 03 2D is 3 minutes 45
  // seconds, or 225, and 01 02 is 0x0102 = 258, high byte first, unlike the ids in commands.
  sim->send_raw(raw_command(command::MEDIA_STATUS, hex("80 00 03 2D 00 00 01 02 00 00")));
  settle();
  EXPECT_EQ(mixer->media_detail(), (PlayerDetail{225, 258}));
  // The report itself is the same three bytes as before; duration and file id now come from the
  // stored detail. Elapsed time and track index stay empty, as neither source supplies them.
  auto const player = status_for({hex("02 02 02")});
  EXPECT_EQ(player.code, 2);
  EXPECT_EQ(player.track_index, std::nullopt);
  EXPECT_EQ(player.elapsed_seconds, std::nullopt);
  EXPECT_EQ(player.duration_seconds, 225);
  EXPECT_EQ(player.file_id, 258);

  // Unknown state and unknown source are skipped; a recorder report carries no detail.
  auto const recorder = status_for({hex("02 02 04"), hex("02 03 02"), hex("02 05 05 00 00 00 00 00 00 01 1E")});
  EXPECT_EQ(recorder.source, "recorder");
  EXPECT_TRUE(recorder.recording);
  EXPECT_EQ(recorder.elapsed_seconds, 90);
  EXPECT_EQ(recorder.duration_seconds, std::nullopt);
  EXPECT_EQ(recorder.file_id, std::nullopt);
}

TEST_F(MediaTest, the_echo_of_the_status_request_is_no_state_change) {
  start_media();
  // Reading the flags also resets them, so this call discards what connecting left behind.
  mixer->consume_state_changes();
  status_for({hex("02 02 02")});
  settle();
  EXPECT_EQ(mixer->consume_state_changes(), std::make_pair(false, false));
  // A real setting's echo still is one.
  run(mixer->write_parameter(76, 1234));
  settle();
  EXPECT_TRUE(mixer->consume_state_changes().first);
}

TEST_F(MediaTest, no_status_in_time_is_a_time_out_that_tells_whether_the_console_answered) {
  start_media();
  // With this source the simulator keeps answering, so the link is fine and only a usable report
  // is lacking. The next part silences the console to get the other kind of time-out.
  run(mixer->media().select_source("usb_audio"));
  // The unit reports a source code this client does not know; the read itself is answered.
  EXPECT_THROW(run(mixer->read_media_status()), NoMediaStatusError);
  EXPECT_TRUE(mixer->connected());

  sim->set_silent(true);
  // Handlers are tried in order, so NoMediaStatusError has to come before TimeoutError; the other
  // way round, the wider handler would also take any type derived from it.
  try {
    run(mixer->read_media_status());
    ADD_FAILURE() << "no time-out";
  } catch (NoMediaStatusError const&) {
    ADD_FAILURE() << "a silent console is a fault of the link";
  } catch (TimeoutError const& error) {
    EXPECT_STREQ(error.what(), "");
  }
}

// Tracks in nested folders, ten deep: the walk opens folders down to depth 8 only.
LibraryEntry deep_chain(int depth, int last) {
  // Folder and track ids follow from the depth: D3 is 0x0503 and T3 is 0x0603. The cast is needed
  // because the sum is an int.
  auto const id = static_cast<std::uint16_t>(0x0500 + depth);
  std::vector<LibraryEntry> children{track(static_cast<std::uint16_t>(0x0600 + depth), "T" + std::to_string(depth))};
  // The subfolder is added after the track and is therefore always children[1], which the descent
  // in the test below relies on. At the last depth nothing is added and the recursion ends.
  if (depth < last) children.push_back(deep_chain(depth + 1, last));
  return folder(id, "D" + std::to_string(depth), std::move(children));
}

TEST_F(MediaTest, library_walk_of_the_default_stick) {
  start_media("vantrel24");
  auto const root = run(mixer->read_media_library());
  std::vector<std::string> names;
  for (auto const& entry : root) names.push_back(entry.name);
  // The system folder is dropped; REC holds only REC_ files; the empty folder keeps its name.
  EXPECT_EQ(names, (std::vector<std::string>{"Louvor", "GRAVAÇÕES", "Vazia", "Playback Culto.mp3", "Ambiente.mp3"}));
  EXPECT_EQ(root[0].id, 0x0101);
  EXPECT_EQ(root[0].position, 1);
  EXPECT_FALSE(root[0].track);
  // Positions are the console's own, counted from 1, and are not renumbered when an entry is
  // dropped: the third entry kept is at position 4 and the fifth at 6.
  EXPECT_EQ(root[2].position, 4);
  EXPECT_TRUE(root[2].children.empty());
  EXPECT_EQ(root[4].position, 6);
  EXPECT_EQ(root[4].flags, 1);
  auto const& live = root[0].children.at(3);
  EXPECT_EQ(live.name, "Ao Vivo 2023");
  ASSERT_EQ(live.children.size(), 3u);
  EXPECT_EQ(live.children[0].name, "Hino 1 - Intro.wav");  // UTF-8
  EXPECT_EQ(live.children[1].name, "Ensaio Coral.wav");    // UTF-16LE after a stray byte
  EXPECT_EQ(live.children[2].children.at(0).name, "Vinheta.mp3");
  EXPECT_EQ(root[0].children[0].name, "Abertura - Grande é o Senhor.mp3");  // UTF-16LE
  // Depth first: each folder's list is complete before its subfolders are opened.
  EXPECT_EQ(opened_folders(), (std::vector<int>{0, 0x0101, 0x0102, 0x0103, 0x0104, 0x0106}));
}

TEST_F(MediaTest, library_walk_stops_a_folder_at_a_wrong_position_and_below_depth_eight) {
  start_media();
  // Index 3 should report position 4. The walk treats the mismatch as the end of that folder, so
  // Cinco is lost as well, although its own answer would be right. The other folders are still
  // read.
  auto misplaced = track(0x0704, "Quarta");
  misplaced.reported_position = 3;  // answered for index 3 with position 3
  sim->set_media_library(folder(0, "", {
      folder(0x0701, "Lista", {track(0x0702, "Um"), track(0x0703, "Dois irmãos.mp3", NameEncoding::utf8), track(0x0708, "Três"),
                               misplaced, track(0x0705, "Cinco")}),
      folder(0x0709, "Gravações do culto", {track(0x070A, "REC_001.WAV", NameEncoding::utf8),
                                            track(0x070B, "rec_002.wav"), folder(0x070C, "Antigas", {})}),
      folder(0x070D, "Só pastas", {folder(0x070E, "Dentro", {})}),
      deep_chain(1, 10),
  }));
  auto const root = run(mixer->read_media_library());
  ASSERT_EQ(root.size(), 4u);
  std::vector<std::string> listed;
  for (auto const& entry : root[0].children) listed.push_back(entry.name);
  EXPECT_EQ(listed, (std::vector<std::string>{"Um", "Dois irmãos.mp3", "Três"}));
  // The folder is renamed because its files all start with REC_, in either case; the subfolder
  // beside them does not count. A folder without files, such as the next one, keeps its name.
  EXPECT_EQ(root[1].name, "GRAVAÇÕES");
  EXPECT_EQ(root[2].name, "Só pastas");

  // D1 is listed at depth 1 ... D8 at depth 8; D9 is an entry of D8 but is never opened.
  MediaEntry const* level = &root[3];
  // Starting at D1, each of the eight rounds finds a track and a subfolder and steps into the
  // latter, so level ends at D9. The simulator does hold entries in D9, but the walk never asked
  // for them.
  for (int depth = 1; depth < 9; ++depth) {
    ASSERT_EQ(level->children.size(), 2u) << depth;
    level = &level->children[1];
  }
  EXPECT_EQ(level->name, "D9");
  EXPECT_TRUE(level->children.empty());
  // The ids are kept in a variable because find() returns an iterator that must stay valid and be
  // compared with the end of the same vector.
  auto const opened = opened_folders();
  EXPECT_NE(std::ranges::find(opened, 0x0508), opened.end());
  EXPECT_EQ(std::ranges::find(opened, 0x0509), opened.end());
}

TEST_F(MediaTest, library_name_one_byte_out_of_line) {
  start_media();
  // Its name bytes are 00 41 00 42 00 00 00.
  sim->set_media_library(folder(0, "", {track(0x0801, "AB", NameEncoding::utf16le_shifted)}));
  // Read from the first byte, the pairs would be 0x4100 and 0x4200. Skipping one byte gives 41 00
  // 42 00, which is AB in UTF-16LE.
  auto const root = run(mixer->read_media_library());
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].name, "AB");
}

TEST_F(MediaTest, a_lost_connection_fails_the_whole_walk) {
  start_media();
  // The delay keeps the walk busy long enough for the connection to be closed in the middle of it.
  sim->set_answer_delay(50ms);
  auto walk = spawn(mixer->read_media_library());
  run_until([&] { return sim->traffic().size() >= 3; });
  sim->close_connections();
  // The walk must throw and not hand back the entries it had gathered so far, since a caller could
  // not tell a partial list from a complete one.
  EXPECT_THROW(finish(walk), ConnectionError);
}

}  // namespace
}  // namespace qelvo::console
