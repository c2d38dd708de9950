#pragma once
// A depth-first directory walk on opendir/readdir that follows symbolic links (the starting path
// too), reports a link back into the current path as an error instead of entering it, crosses
// volumes, and keeps at most `max_open` folder handles open however deep the tree is.
#include <cstddef>
#include <functional>
#include <string>

namespace vz::library {

enum class EntryKind {
  error,   // unreadable folder, broken link, loop, vanished entry, or a starting path that fails
  file,    // a regular file (after following links)
  folder,  // reported before its contents
  other,   // anything else: devices, sockets, pipes
};

struct WalkEntry {
  std::string path;  // the path as the file system spells it (bytes, not necessarily UTF-8)
  EntryKind kind;
};

// Calls `visit` for every entry in walk order, in the order the file system lists them; `visit`
// returning false ends the walk at once.
void walk(const std::string& root, const std::function<bool(const WalkEntry&)>& visit, size_t max_open = 10);

}  // namespace vz::library
