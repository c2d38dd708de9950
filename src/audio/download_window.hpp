#pragma once
// Playback of an HTTP stream while it downloads: a download thread fills a bounded window of the
// stream around the reader's position (resuming with "Range" after a broken read, retrying refused
// connections with a growing pause), and a blocking reader over the same window is what the
// decoder reads. The download pauses while the read-ahead is full; bytes far behind the reader are
// dropped, and a seek outside the window restarts the download there with "Range".
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/media_source.hpp"
#include "common/secret.hpp"

namespace vz::audio {

struct StreamWindow {
  size_t keep_behind = 4 * 1024 * 1024;  // held behind the reader, for the decoder's seeks back
  size_t read_ahead = 8 * 1024 * 1024;   // downloaded ahead of the reader before the download pauses
};

struct StreamBuffer {
  std::mutex mutex;
  std::condition_variable condition;  // woken after every append, read, seek and at the end
  std::deque<uint8_t> bytes;          // the window: the stream's bytes from offset `first` on
  uint64_t first = 0;
  uint64_t read_position = 0;  // the reader's; the window follows it
  bool restart = false;        // a seek left the window: the download starts over at the read position
  std::atomic<uint64_t> total_len{0};     // 0: unknown
  std::atomic<bool> done{false};          // nothing more arrives unless a seek restarts the download
  std::atomic<bool> reader_gone{false};
  const StreamWindow window;

  explicit StreamBuffer(StreamWindow w = {}) : window(w) {}
  uint64_t end() const { return first + bytes.size(); }
};

struct FetchSettings {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // A response that brings no byte for about this long is a broken read and resumes. There is no
  // deadline for the whole transfer: a stream takes as long as it plays.
  std::chrono::seconds stall_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds first_pause{500};  // doubled after each failure in a row
};

// Whether a token may go with a request to `url`: https, on exactly the token origin.
bool bearer_allowed(const std::string& url, const std::string& token_origin);

// The body of a stream's download thread. Each end of the download sets `done` and wakes every
// waiter; the thread returns then if the window still starts at offset 0 (every seek is served from
// it), and otherwise waits for a seek back to refetch, until the reader is gone.
void run_stream_fetch(std::string url, std::optional<SecretBytes> bearer, std::string token_origin,
                      std::shared_ptr<StreamBuffer> buffer, FetchSettings settings = {});

// The decoder's source over the buffer; dropping it tells the download to stop.
std::unique_ptr<MediaSource> stream_reader(std::shared_ptr<StreamBuffer> buffer);

}  // namespace vz::audio
