#pragma once
// The folder scan: every audio file under a folder, by extension, with its tags (no cover art),
// sorted for display.
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"

namespace vz::library {

struct LibraryTrack {
  std::string path;
  std::string title;
  std::string artist;
  std::string album;
  double duration_seconds = 0;
};

inline constexpr size_t kMaxFiles = 5000;
inline constexpr size_t kOpenFolderLimit = 10;

VZ_RECORD(LibraryTrack, path, title, artist, album, duration_seconds)

// The file name without its last extension when that is valid UTF-8, else "Unknown".
std::string title_from_file_stem(std::string_view path);

// What the display order compares: artist, album, then title, each fully lower-cased; keys
// compare field by field, byte by byte in UTF-8, a prefix first. The path takes no part.
struct LibrarySortKey {
  std::string artist, album, title;
  auto operator<=>(const LibrarySortKey&) const = default;
};
LibrarySortKey library_sort_key(const LibraryTrack& track);
// Stable sort, ascending by library_sort_key (computed once per track): equal keys keep their order.
void sort_library_tracks(std::vector<LibraryTrack>& tracks);

// Walks the folder (or the single file it names); missing or unreadable folders give an empty list.
// The walk runs on the calling thread; the files it finds are read on up to four threads (one per
// core on a smaller machine) while it goes on, and the answer is the same as reading them one after
// another in walk order. Four already read a tree several times as fast as one thread; more only
// cost more CPU time in all, each thread's reads slowing the others'.
std::vector<LibraryTrack> scan_folder(const std::string& folder);
// The same with at most `readers` threads reading tags (1: the calling thread alone).
std::vector<LibraryTrack> scan_folder_using(const std::string& folder, size_t readers);

}  // namespace vz::library
