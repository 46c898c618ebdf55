// The media unit: the status exchange, transport and source commands, and the USB library.
#include <gtest/gtest.h>

#include "console/protocol/commands.hpp"
#include "console/protocol/text.hpp"
#include "media_library.hpp"
#include "sim_fixture.hpp"

namespace qelvo::testing {
namespace {

using namespace console;
using console::sim::MediaSource;

// Command 03 writes 1 to parameter 0x0C75, which is 3189; the length byte 07 counts everything
// after itself, the two checksum bytes included.
Bytes const STATUS_REQUEST_WRITE = hex("80 07 03 0C 75 00 01 35 0C");
std::vector<std::int64_t> const STATUS_READ = {3190, 3178, 3179, 3180, 3181, 3182, 3183,
                                              3184, 3185, 3186, 3187, 3188, 3189, 3191};

class MediaTest : public SimTest {
 protected:
  // The client's status read: names once, the request write, the read; then the first status.
  std::optional<Bytes> read_status(RawWsClient& client, bool names = false) {
    if (names)
      for (int i = 0; i < 60; ++i) client.send(request_object_name(i));
    client.send(STATUS_REQUEST_WRITE);
    client.send(read_parameters(STATUS_READ));
    // One deadline covers the whole exchange, so skipping name answers and the read's own answer
    // doesn't extend the 1.5 seconds. The loop looks for a status that starts with 0x02, which
    // passes over 0x80 details and 0x82 library chunks.
    auto const end = std::chrono::steady_clock::now() + 1500ms;
    while (auto bytes = client.receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()))) {
      auto frame = parse_frame(*bytes);
      if (frame.command == command::MEDIA_STATUS && !frame.payload.empty() && frame.payload[0] == 0x02) return frame.payload;
    }
    return std::nullopt;
  }
  // The next 0x71 player detail frame, skipping echoes.
  Bytes next_detail(RawWsClient& client) {
    // Ends with a detail frame or with the exception from expect(), so a missing detail fails the
    // test.
    for (;;) {
      auto frame = next(client);
      if (frame.command == command::MEDIA_STATUS && frame.payload[0] == 0x80) return frame.payload;
    }
  }
};

TEST_F(MediaTest, answers_the_status_exchange_after_the_read) {
  start({.model = "vantrel16"});
  auto client = connect();
  auto const status = read_status(*client, true);
  ASSERT_TRUE(status);
  EXPECT_EQ(to_hex(*status), "02 02 03 00 00 00 00 00 00 00 00 00");  // player, ready, track 0
  auto const traffic = sim->traffic();
  // 60 name requests, the request write and the read make 62 messages, which puts the write at
  // index 60.
  ASSERT_EQ(traffic.size(), 62u);
  EXPECT_EQ(traffic[60].bytes, STATUS_REQUEST_WRITE);

  // Without the request write a read of the same words gives no status.
  client->send(read_parameters(STATUS_READ));
  // One read answer and then silence also shows that the first read's answer came before its
  // status, where read_status skipped it.
  EXPECT_EQ(next(*client).command, command::READ);
  EXPECT_FALSE(client->receive(150ms));
}

TEST_F(MediaTest, transport_commands_change_the_units_state) {
  start({.model = "krovel20"});
  auto client = connect();
  client->send(hex("80 06 72 00 00 A0 DB 8C"));  // play
  // Byte 2 is the state: 2 while playing, 3 when ready or paused.
  EXPECT_EQ(read_status(*client)->at(2), 2);
  client->send(raw_command(command::MEDIA_CONTROL, {0, 0, 0xAA}));  // repeat one
  // Next moves on even with repeat one set. In the detail frame, 08 36 is 8 minutes and 54
  // seconds, and 02 02 is the file id.
  client->send(raw_command(command::MEDIA_CONTROL, {0, 0, 0xA6}));  // next
  // Track 1 is "Oceanos (Ao Vivo).mp3", id 0x0202, 8:54.
  EXPECT_EQ(to_hex(next_detail(*client)), "80 00 08 36 00 00 02 02 00 00");
  auto const status = read_status(*client);
  EXPECT_EQ(to_hex(*status), "02 02 02 00 00 00 00 01 00 00 00 08");
  client->send(raw_command(command::MEDIA_CONTROL, {0, 0, 0xA1}));  // pause
  EXPECT_EQ(read_status(*client)->at(2), 3);

  // The id goes out low byte first after 0xD1, so 0x0203 is sent as 03 02, while the detail frame
  // returns it high byte first. 0xD2 with 1 plays a file; list_folder sends 2 there to open a
  // folder.
  client->send(raw_command(command::MEDIA_CONTROL, {0, 0, 0xD1, 0x03, 0x02, 0xD2, 0x01, 0x00, 0xD0}));  // file 0x0203
  EXPECT_EQ(to_hex(next_detail(*client)), "80 00 05 01 00 00 02 03 00 00");
  client->send(hex("80 0C 72 00 00 D1 34 12 D2 01 00 D0 93 EE"));  // file 0x1234 is not on the stick
  EXPECT_FALSE(client->receive(150ms));
  // Without a 0xD1 id the first byte picks the entry, counted from 0 like track_index. Byte 7 of
  // the detail is the low byte of the file id.
  client->send(raw_command(command::MEDIA_CONTROL, {4, 0, 0xD0}));  // entry 4 of the play order
  EXPECT_EQ(next_detail(*client)[7], 0x05);
  EXPECT_EQ(sim->media().track_index, 4);
}

TEST_F(MediaTest, selects_sources_and_records) {
  struct Case { Bytes command; std::string status; };
  start({.model = "vantrel24"});
  auto client = connect();
  // The rows must stay in order on one connection: the same 0xC7 first selects bluetooth and then
  // pairs it, and 0xE0 follows the 0xC8 that selects the recorder. Whole payloads are compared, so
  // their length counts too: 3 bytes for bluetooth, 11 for the recorder.
  Case const cases[] = {
      {{0, 0, 0xC7}, "02 06 01"},                          // bluetooth, not paired
      {{0, 0, 0xC7}, "02 06 03"},                          // the same bytes pair it
      {{0, 0, 0xA2}, "02 06 02"},                          // play on the phone
      {{3, 0, 0xC3}, "02 0A 03"},                          // coax
      {{0, 0, 0xC8}, "02 05 03 00 00 00 00 00 00 00 00"},  // recorder, ready
      {{0, 0, 0xE0}, "02 05 05 00 00 00 00 00 00 00 00"},  // recording
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.status);
    client->send(raw_command(command::MEDIA_CONTROL, c.command));
    EXPECT_EQ(to_hex(*read_status(*client)), c.status);
  }
  // 0xE0 toggles: the last row started the recording and this ends it, without a frame to the
  // client.
  client->send(raw_command(command::MEDIA_CONTROL, {0, 0, 0xE0}));  // stop: a new REC_ file
  EXPECT_FALSE(client->receive(100ms));
  EXPECT_EQ(sim->media().recordings, 3);
  EXPECT_EQ(sim->media().source, MediaSource::recorder);
}

// The client's library walk, enough to check what the console sends.
struct Entry {
  // position counts from 1 within a folder; bit 0 of flags is set for a file and clear for a
  // folder.
  int id = 0, position = 0, flags = 0;
  std::string name;
  std::vector<Entry> children;
  int chunks = 0;
};

std::string decode_name(Bytes const& raw) {
  // Share of zero bytes at odd offsets, where UTF-16LE keeps its high bytes: 56 00 69 00 gives 1,
  // while plain UTF-8 text gives about 0. The divisor is at least 1, so a name shorter than two
  // bytes doesn't divide by zero.
  auto ratio = [](Bytes const& b) {
    int zeros = 0;
    for (std::size_t i = 1; i < b.size(); i += 2) zeros += b[i] == 0;
    return zeros / double(std::max<std::size_t>(1, b.size() / 2));
  };
  Bytes candidate = raw;
  // A stray leading byte moves the high bytes to even offsets. For example 01 56 00 69 00 scores 0
  // as it stands and 1 without its first byte.
  if (raw.size() > 1 && ratio(Bytes(raw.begin() + 1, raw.end())) > ratio(raw)) candidate.assign(raw.begin() + 1, raw.end());
  if (ratio(candidate) >= 0.3) {
    std::string out;  // the library's names stay in the Basic Multilingual Plane
    for (std::size_t i = 0; i + 1 < candidate.size(); i += 2) {
      unsigned const u = candidate[i] | (candidate[i + 1] << 8);
      if (u == 0) break;
      if (u < 0x80) out += char(u);
      else if (u < 0x800) out += char(0xC0 | (u >> 6)), out += char(0x80 | (u & 0x3F));
      else out += char(0xE0 | (u >> 12)), out += char(0x80 | ((u >> 6) & 0x3F)), out += char(0x80 | (u & 0x3F));
    }
    return out;
  }
  auto const end = std::find(raw.begin(), raw.end(), 0);
  return decode_utf8_lossy(Bytes(raw.begin(), end));
}

std::optional<Entry> receive_entry(RawWsClient& client, std::chrono::milliseconds limit) {
  Bytes buffer;
  int chunks = 0;
  auto const end = std::chrono::steady_clock::now() + limit;
  while (auto bytes = client.receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()))) {
    auto const frame = parse_frame(*bytes);
    if (frame.command != command::MEDIA_STATUS || frame.payload.size() < 3 || frame.payload[0] != 0x82) continue;
    ++chunks;
    std::size_t const n = std::min<std::size_t>(frame.payload[1], frame.payload.size() - 2);
    buffer.insert(buffer.end(), frame.payload.begin() + 2, frame.payload.begin() + 2 + static_cast<std::ptrdiff_t>(n));
    // A record starts with AA 00 and its body length, and the first chunk must hold all three
    // bytes. Anything else, such as the tail of an earlier record, is dropped until a header
    // arrives.
    if (buffer.size() < 3 || buffer[0] != 0xAA || buffer[1] != 0x00) {
      buffer.clear();
      continue;
    }
    if (buffer.size() < 3u + buffer[2]) continue;
    Bytes const body(buffer.begin() + 3, buffer.begin() + 3 + buffer[2]);
    // Nine fixed bytes come before the name; a shorter body gives nothing, just as a time-out
    // does.
    if (body.size() < 9) return std::nullopt;
    return Entry{(body[7] << 8) | body[8], body[2], body[3], decode_name(Bytes(body.begin() + 9, body.end())), {}, chunks};
  }
  return std::nullopt;
}

// Opens folder id, collects its entries, then walks its subfolders. Opening brings the entry at
// position 1 and index n the one at n + 1; silence or another position ends the folder. The index
// must fit one byte, hence 255. If opening brings nothing, as with an empty folder, no index is
// requested.
std::vector<Entry> list_folder(RawWsClient& client, int id, int& most_chunks) {
  client.send(raw_command(command::MEDIA_CONTROL, {0, 0, 0xD1, std::uint8_t(id & 0xFF), std::uint8_t(id >> 8), 0xD2, 0x02, 0, 0xD0}));
  std::vector<Entry> entries;
  if (auto first = receive_entry(client, 800ms)) entries.push_back(*first);
  for (int index = 1; index <= 255 && !entries.empty(); ++index) {
    client.send(raw_command(command::MEDIA_CONTROL, {std::uint8_t(index), 0, 0xD1, 0x08, 0, 0xD0}));
    auto entry = receive_entry(client, 350ms);
    if (!entry || entry->position != index + 1) break;
    entries.push_back(*entry);
  }
  // Subfolders wait until this folder is fully listed: the index request has the same bytes for
  // every folder, so the console has to answer from the one opened last.
  for (auto& e : entries) {
    most_chunks = std::max(most_chunks, e.chunks);
    if (!(e.flags & 1)) e.children = list_folder(client, e.id, most_chunks);
  }
  return entries;
}

TEST_F(MediaTest, answers_the_library_walk_with_chunked_records) {
  start({.model = "vantrel16"});
  auto client = connect();
  client->send(hex("80 0C 72 00 00 D1 00 00 D2 02 00 D0 E4 A2"));  // open the root
  auto const first = receive_entry(*client, 800ms);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "Louvor");
  EXPECT_EQ(first->position, 1);

  int most_chunks = 0;
  // Opening the root again starts over at its first entry, so Louvor is in this list too.
  auto const root = list_folder(*client, 0, most_chunks);
  EXPECT_GE(most_chunks, 3);  // long names span several chunk frames
  std::vector<std::string> names;
  for (auto const& e : root) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Louvor", "REC", "System Volume Information", "Vazia",
                                             "Playback Culto.mp3", "Ambiente.mp3"}));
  auto const& louvor = root[0];
  ASSERT_EQ(louvor.children.size(), 4u);
  EXPECT_EQ(louvor.children[0].name, "Abertura - Grande é o Senhor.mp3");  // UTF-16LE
  EXPECT_EQ(louvor.children[1].name, "Oceanos (Ao Vivo).mp3");             // UTF-8
  EXPECT_EQ(louvor.children[1].id, 0x0202);
  EXPECT_EQ(louvor.children[1].flags & 1, 1);
  auto const& live = louvor.children[3];
  EXPECT_EQ(live.name, "Ao Vivo 2023");
  ASSERT_EQ(live.children.size(), 3u);
  EXPECT_EQ(live.children[1].name, "Ensaio Coral.wav");  // one stray byte before the UTF-16LE
  EXPECT_EQ(live.children[2].children.at(0).name, "Vinheta.mp3");
  ASSERT_EQ(root[1].children.size(), 2u);
  EXPECT_EQ(root[1].children[0].name, "REC_0001.WAV");
  EXPECT_TRUE(root[3].children.empty());
}

TEST_F(MediaTest, has_no_media_unit_on_32_channel_models) {
  start({.model = "vantrel32"});
  auto client = connect();
  // The name answers are consumed during this wait, so the silence checked below concerns the two
  // media commands.
  EXPECT_FALSE(read_status(*client, true));
  client->send(hex("80 0C 72 00 00 D1 00 00 D2 02 00 D0 E4 A2"));
  client->send(hex("80 06 72 00 00 A0 DB 8C"));
  EXPECT_FALSE(client->receive(200ms));
}

TEST(MediaLibrary, cuts_records_into_chunks_of_the_given_size) {
  Bytes const record = sim::library_record(sim::default_library().children.at(0), 1);
  auto const frames = sim::library_chunks(record, 4);
  // Rounds up: a 26-byte record takes 7 frames, the last with 2 data bytes.
  ASSERT_EQ(frames.size(), (record.size() + 3) / 4);
  Bytes joined;
  for (auto const& bytes : frames) {
    auto const frame = parse_frame(bytes);
    EXPECT_EQ(frame.payload[0], 0x82);
    EXPECT_LE(frame.payload[1], 4);
    joined.insert(joined.end(), frame.payload.begin() + 2, frame.payload.end());
  }
  EXPECT_EQ(joined, record);
  // 0x17 is a body of 23 bytes: 9 fixed ones and 14 for the name. Record byte 5 is the position,
  // byte 6 the flags, 0 for a folder, and bytes 10 and 11 the id 0x0101.
  EXPECT_EQ(to_hex(Bytes(record.begin(), record.begin() + 12)), "AA 00 17 01 00 01 00 00 00 00 01 01");
}

}  // namespace
}  // namespace qelvo::testing
