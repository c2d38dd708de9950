#include "library/scan.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <asio/post.hpp>

#include "common/log.hpp"
#include "common/runtime.hpp"
#include "common/text.hpp"
#include "common/text_case.hpp"
#include "library/walker.hpp"
#include "metadata/audio_files.hpp"
#include "metadata/reader.hpp"

namespace vz::library {

namespace {

std::string_view file_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the extension starts, as file names are commonly split: after the last ".", where a name
// whose only "." is its first character has none. npos without an extension.
size_t extension_dot(std::string_view name) {
  const size_t dot = name.rfind('.');
  return (dot == 0 || name == "..") ? std::string_view::npos : dot;
}

// `path` as the file system spells it: the tags are read through it, the answer carries its text
// form (a name that is not UTF-8 would name another file, or none, once made text).
LibraryTrack track_for(const std::string& path) {
  LibraryTrack t{text::lossy_utf8(path), title_from_file_stem(path), "Unknown artist", "", 0};
  auto m = metadata::read_track_metadata(path, false);
  if (!m) return t;
  if (m->title && !m->title->empty()) t.title = *m->title;
  if (m->artist && !m->artist->empty()) t.artist = *m->artist;
  if (m->album) t.album = *m->album;
  t.duration_seconds = m->duration_seconds;
  return t;
}

// Reads the tags of the files the walk hands over, each into the slot of its walk position, on
// the calling thread and up to `max_threads - 1` threads of the scan's own pool, started as work
// arrives and ended with the scan, so an idle program keeps none. Slots and
// paths live in deques, whose elements stay where they are while the walk appends more. The
// answer is ready when every slot is filled: a pool thread that comes late finds nothing left
// and leaves, so it holds the shared state, not the scan.
class ParallelReads {
 public:
  explicit ParallelReads(size_t max_threads)
      : state_(std::make_shared<State>()),
        max_helpers_(max_threads > 1 ? max_threads - 1 : 0),
        pool_(std::make_unique<PoolThreads>(max_helpers_)) {}
  ParallelReads(const ParallelReads&) = delete;
  ParallelReads& operator=(const ParallelReads&) = delete;
  ~ParallelReads() {
    // On the way out of a failed walk: reads not yet taken are dropped, those in flight end.
    {
      const std::lock_guard lock(state_->mutex);
      state_->closed = true;
      state_->next = state_->paths.size();
    }
    state_->wake.notify_all();
    pool_->join();
  }

  void add(const std::string& path) {
    State& st = *state_;
    {
      const std::lock_guard lock(st.mutex);
      st.tracks.emplace_back();  // the slot first: a path is never without one
      st.paths.push_back(path);
    }
    st.wake.notify_one();
    if (helpers_ < max_helpers_ && helpers_ < st.paths.size()) {
      ++helpers_;
      pool_->post(pool_->executor(), [state = state_] { state->work(); });
    }
  }

  // Reads what is left (this thread helping), waits for the reads in flight, then answers every
  // track in walk order.
  std::vector<LibraryTrack> finish() {
    State& st = *state_;
    {
      const std::lock_guard lock(st.mutex);
      st.closed = true;
    }
    st.wake.notify_all();
    st.work();
    std::unique_lock lock(st.mutex);
    st.wake.wait(lock, [&] { return st.done == st.paths.size(); });
    if (st.error) std::rethrow_exception(st.error);
    return {std::make_move_iterator(st.tracks.begin()), std::make_move_iterator(st.tracks.end())};
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;  // more work, the walk's end, or the last read done
    std::deque<std::string> paths;
    std::deque<LibraryTrack> tracks;
    size_t next = 0;  // the first path nobody has taken
    size_t done = 0;  // reads finished
    bool closed = false;
    std::exception_ptr error;

    void work() {
      std::unique_lock lock(mutex);
      for (;;) {
        wake.wait(lock, [&] { return next < paths.size() || closed; });
        if (next >= paths.size()) return;
        const size_t i = next++;
        const std::string& path = paths[i];
        LibraryTrack& slot = tracks[i];
        lock.unlock();
        try {
          slot = track_for(path);
        } catch (...) {
          // Kept for the calling thread, which rethrows it once every read has ended.
          lock.lock();
          if (!error) error = std::current_exception();
          lock.unlock();
        }
        lock.lock();
        if (++done == paths.size() && closed) wake.notify_all();
      }
    }
  };

  std::shared_ptr<State> state_;
  size_t max_helpers_;
  size_t helpers_ = 0;
  std::unique_ptr<PoolThreads> pool_;
};

}  // namespace

std::string title_from_file_stem(std::string_view path) {
  const std::string_view name = file_name(path);
  const std::string_view stem = name.substr(0, extension_dot(name));
  if (!text::is_valid_utf8(stem)) return "Unknown";
  return std::string(stem);
}

LibrarySortKey library_sort_key(const LibraryTrack& track) {
  return {text::unicode_lower(track.artist), text::unicode_lower(track.album), text::unicode_lower(track.title)};
}

void sort_library_tracks(std::vector<LibraryTrack>& tracks) {
  struct Keyed {
    LibrarySortKey key;
    size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) keyed.push_back({library_sort_key(tracks[i]), i});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<LibraryTrack> sorted;
  sorted.reserve(tracks.size());
  for (const auto& k : keyed) sorted.push_back(std::move(tracks[k.index]));
  tracks = std::move(sorted);
}

constexpr unsigned kMaxReaders = 4;

std::vector<LibraryTrack> scan_folder(const std::string& folder) {
  return scan_folder_using(folder, std::clamp(std::thread::hardware_concurrency(), 1u, kMaxReaders));
}

std::vector<LibraryTrack> scan_folder_using(const std::string& folder, size_t readers) {
  ParallelReads reads(readers);
  size_t found = 0;
  walk(
      folder,
      [&](const WalkEntry& entry) {
        if (entry.kind != EntryKind::file) return true;
        // The cap is checked before the extension: any regular file met after the last track ends the walk.
        if (found >= kMaxFiles) {
          log::target(log::kLibrary)->warn("library scan hit MAX_FILES ({}); truncating", kMaxFiles);
          return false;
        }
        if (!metadata::is_playable_file(entry.path)) return true;
        reads.add(entry.path);
        ++found;
        return true;
      },
      kOpenFolderLimit);
  std::vector<LibraryTrack> tracks = reads.finish();
  sort_library_tracks(tracks);
  return tracks;
}

}  // namespace vz::library
