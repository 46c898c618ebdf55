/*
 * Builds the simulator's media library as a tree of entries and encodes entries for the wire.
 * library_record packs one entry into a length-prefixed record, and library_chunks cuts a record
 * into MEDIA_STATUS frames; end_of_folder_record is a fixed record with the same header.
 * find_folder and all_tracks walk the tree and return pointers into it, so the tree must outlive
 * them, and changing a list of children can invalidate them.
 */
#include "media_library.hpp"

#include <algorithm>

#include "console/protocol/commands.hpp"
#include "console/protocol/media_frames.hpp"

namespace qelvo::console::sim {
namespace {

// UTF-8 to UTF-16LE code units; the names here are well-formed.
Bytes utf16le(std::string const& text) {
  Bytes out;
  for (std::size_t i = 0; i < text.size();) {
    auto const lead = static_cast<unsigned char>(text[i]);
    std::uint32_t code = lead;
    std::size_t length = 1;
    // The lead byte gives the length and the top bits of the code. For "é" (C3 A9), 0xC3 leaves 3,
    // and (3 << 6) | 0x29 is 0xE9, written as E9 00.
    if (lead >= 0xF0) code = lead & 0x07, length = 4;
    else if (lead >= 0xE0) code = lead & 0x0F, length = 3;
    else if (lead >= 0xC0) code = lead & 0x1F, length = 2;
    // The bound on i + k keeps a sequence cut off at the end of the text from being read past it.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    auto unit = [&](std::uint32_t u) {
      out.push_back(static_cast<std::uint8_t>(u & 0xFF));
      out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    if (code >= 0x10000) {
      // Codes above 0xFFFF need two units. U+1F3B8 less 0x10000 is 0xF3B8, which gives 0xD83C and
      // 0xDFB8.
      code -= 0x10000;
      unit(0xD800 + (code >> 10));
      unit(0xDC00 + (code & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out;
}

LibraryEntry track(std::uint16_t id, std::string name, int seconds, NameEncoding encoding = NameEncoding::utf16le) {
  // The values are positional and must follow the field order of LibraryEntry.
  return {id, std::move(name), true, seconds, encoding, {}};
}
LibraryEntry folder(std::uint16_t id, std::string name, std::vector<LibraryEntry> children,
                    NameEncoding encoding = NameEncoding::utf16le) {
  return {id, std::move(name), false, 0, encoding, std::move(children)};
}

}  // namespace

LibraryEntry default_library() {
  using enum NameEncoding;
  // Folder ids start at 0x0101 and track ids at 0x0201, with 0 for the nameless root. Keep them
  // unique, as find_folder stops at the first match. The tree mixes the three name encodings,
  // nested folders and an empty one.
  return folder(0, "", {
      folder(0x0101, "Louvor", {
          track(0x0201, "Abertura - Grande é o Senhor.mp3", 272),
          track(0x0202, "Oceanos (Ao Vivo).mp3", 534, utf8),
          track(0x0203, "Bondade de Deus.wav", 301),
          folder(0x0102, "Ao Vivo 2023", {
              track(0x0204, "Hino 1 - Intro.wav", 95, utf8),
              track(0x0205, "Ensaio Coral.wav", 188, utf16le_shifted),
              folder(0x0103, "Extras", {track(0x0206, "Vinheta.mp3", 14)}),
          }),
      }),
      folder(0x0104, "REC", {
          track(0x0207, "REC_0001.WAV", 1825, utf8),
          track(0x0208, "REC_0002.WAV", 2410, utf8),
      }),
      folder(0x0105, "System Volume Information", {track(0x0209, "IndexerVolumeGuid", 1)}),
      folder(0x0106, "Vazia", {}),
      track(0x020A, "Playback Culto.mp3", 3605, utf8),
      track(0x020B, "Ambiente.mp3", 600),
  });
}

Bytes library_record(LibraryEntry const& entry, int position) {
  // Nine bytes precede the name: the position at offset 2, the track flag at 3, and the id at 7
  // and 8, high byte first. Only the low byte of the position is kept.
  Bytes body{0x01, 0x00, static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(entry.track ? 0x01 : 0x00),
             0x00, 0x00, 0x00, static_cast<std::uint8_t>(entry.id >> 8), static_cast<std::uint8_t>(entry.id & 0xFF)};
  Bytes name;
  switch (entry.encoding) {
    case NameEncoding::utf8:
      name.assign(entry.name.begin(), entry.name.end());
      name.push_back(0);
      break;
    case NameEncoding::utf16le_shifted:
      // One zero byte ahead moves each unit to an odd offset: "A" becomes 00 41 00 instead of 41
      // 00.
      name.push_back(0);
      [[fallthrough]];
    case NameEncoding::utf16le: {
      Bytes const units = utf16le(entry.name);
      name.insert(name.end(), units.begin(), units.end());
      name.insert(name.end(), {0, 0});
      break;
    }
  }
  // The body length is one byte: a name that does not fit is cut.
  name.resize(std::min<std::size_t>(name.size(), 255 - body.size()));
  // After the nine fixed bytes at most 246 of the name remain, so the length written next fits its
  // byte.
  body.insert(body.end(), name.begin(), name.end());
  Bytes record{0xAA, 0x00, static_cast<std::uint8_t>(body.size())};
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// Its first body byte is 0x00 where library_record writes 0x01, which tells the two apart.
Bytes end_of_folder_record() { return {0xAA, 0x00, 0x03, 0x00, 0x00, 0x00}; }

std::vector<Bytes> library_chunks(Bytes const& record, std::size_t chunk_size) {
  // A size of 0 would keep the loop from advancing. The upper limit leaves room for the kind and
  // count bytes in each payload. With a size of 12, a 30-byte record gives chunks of 12, 12 and 6.
  chunk_size = std::clamp<std::size_t>(chunk_size, 1, MAX_PAYLOAD_SIZE - 2);
  std::vector<Bytes> frames;
  for (std::size_t offset = 0; offset < record.size(); offset += chunk_size) {
    std::size_t const n = std::min(chunk_size, record.size() - offset);
    Bytes payload{media_kind::LIBRARY_CHUNK, static_cast<std::uint8_t>(n)};
    payload.insert(payload.end(), record.begin() + static_cast<std::ptrdiff_t>(offset),
                   record.begin() + static_cast<std::ptrdiff_t>(offset + n));
    frames.push_back(build_frame(command::MEDIA_STATUS, payload));
  }
  return frames;
}

LibraryEntry const* find_folder(LibraryEntry const& root, std::uint16_t id) {
  // The root itself can match, but a track never does, even with the same id. The search goes
  // depth first.
  if (!root.track && root.id == id) return &root;
  for (auto const& child : root.children)
    if (auto found = find_folder(child, id)) return found;
  return nullptr;
}

LibraryEntry* find_folder(LibraryEntry& root, std::uint16_t id) {
  // Casting const away is sound because the tree came in as non-const; both overloads share one
  // search.
  return const_cast<LibraryEntry*>(find_folder(static_cast<LibraryEntry const&>(root), id));
}

// Tracks come in tree order, a folder's own at the place where the folder stands; for the default
// library that is 0x0201 to 0x020B. Only children are looked at, so a track passed as root gives
// an empty list.
std::vector<LibraryEntry const*> all_tracks(LibraryEntry const& root) {
  std::vector<LibraryEntry const*> out;
  for (auto const& child : root.children) {
    if (child.track) {
      out.push_back(&child);
    } else {
      auto const inner = all_tracks(child);
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return out;
}

}  // namespace qelvo::console::sim
