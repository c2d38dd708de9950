#include "library/walker.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace vz::library {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

struct Name {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN when not known
};

// One folder on the current path: read through its handle, or, once the handle had to be given
// up for a deeper folder, from the list of its remaining entries.
struct Frame {
  std::string path;
  dev_t dev;
  ino_t ino;
  std::unique_ptr<DIR, DirCloser> dir;
  std::deque<Name> rest;

  std::optional<Name> next() {
    if (dir) {
      while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        return Name{std::string(n), e->d_type};
      }
      dir.reset();
      return std::nullopt;
    }
    if (rest.empty()) return std::nullopt;
    Name n = std::move(rest.front());
    rest.pop_front();
    return n;
  }

  void spill() {
    while (auto n = next()) rest.push_back(std::move(*n));
    dir.reset();
  }
};

}  // namespace

void walk(const std::string& root, const std::function<bool(const WalkEntry&)>& visit, size_t max_open) {
  if (max_open == 0) max_open = 1;
  std::vector<Frame> stack;
  size_t open = 0;

  // Reports `path` and, for a folder that is not already on the path, descends into it.
  const auto enter = [&](const std::string& path, const struct stat& st) -> bool {
    if (!S_ISDIR(st.st_mode)) return visit({path, S_ISREG(st.st_mode) ? EntryKind::file : EntryKind::other});
    for (const auto& f : stack)
      if (f.dev == st.st_dev && f.ino == st.st_ino) return visit({path, EntryKind::error});
    if (!visit({path, EntryKind::folder})) return false;
    if (open >= max_open) {
      for (auto& f : stack)
        if (f.dir) {
          f.spill();
          --open;
          break;
        }
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) return visit({path, EntryKind::error});
    ++open;
    stack.push_back(Frame{path, st.st_dev, st.st_ino, std::move(dir), {}});
    return true;
  };

  struct stat st{};
  if (::stat(root.c_str(), &st) != 0) {
    visit({root, EntryKind::error});
    return;
  }
  if (!enter(root, st)) return;

  while (!stack.empty()) {
    Frame& top = stack.back();
    const bool had_handle = static_cast<bool>(top.dir);
    auto name = top.next();
    if (!name) {
      if (had_handle) --open;
      stack.pop_back();
      continue;
    }
    std::string path = top.path;
    if (!path.ends_with('/')) path.push_back('/');
    path += name->name;

    // A plain file listed as such needs no stat: links and folders do.
    if (name->type == DT_REG) {
      if (!visit({path, EntryKind::file})) return;
      continue;
    }
    if (::stat(path.c_str(), &st) != 0) {
      if (!visit({path, EntryKind::error})) return;
      continue;
    }
    if (!enter(path, st)) return;
  }
}

}  // namespace vz::library
