#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/types.hpp"

namespace qelvo::console::sim {

// How the console writes a name into a library record: as UTF-16LE, as UTF-8, or as UTF-16LE
// after one stray byte (seen on sticks formatted by some players).
enum class NameEncoding { utf16le, utf8, utf16le_shifted };

// A file or folder of the USB stick. Ids are stable; the root folder is id 0.
struct LibraryEntry {
  std::uint16_t id = 0;
  std::string name;  // UTF-8
  bool track = false;
  int duration_seconds = 0;  // tracks only
  NameEncoding encoding = NameEncoding::utf16le;
  std::vector<LibraryEntry> children;  // folders only, in console order
  std::optional<int> reported_position;  // a position the console misreports for this entry
};

// A stick with nested folders, a folder of REC_ recordings, a system folder and some tracks at
// the root.
LibraryEntry default_library();

// The record of one entry at its 1-based position: AA 00, body length, body.
Bytes library_record(LibraryEntry const& entry, int position);
// A record too short to hold an entry: the console's answer past the end of a folder.
Bytes end_of_folder_record();
// A record cut into 0x71 frames of kind 0x82 carrying at most `chunk_size` data bytes each.
std::vector<Bytes> library_chunks(Bytes const& record, std::size_t chunk_size);

// The folder with this id, or nothing.
LibraryEntry const* find_folder(LibraryEntry const& root, std::uint16_t id);
LibraryEntry* find_folder(LibraryEntry& root, std::uint16_t id);
// Every track, depth first: the player's play order.
std::vector<LibraryEntry const*> all_tracks(LibraryEntry const& root);

}  // namespace qelvo::console::sim
