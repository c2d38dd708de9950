#pragma once
// Playback of an HTTP stream while it downloads: a download thread fills a growing buffer (resuming
// with "Range" after a broken read, retrying refused connections with a growing pause), and a
// blocking reader over the same buffer is what the decoder reads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/media_source.hpp"
#include "common/secret.hpp"

namespace vz::audio {

struct StreamBuffer {
  std::mutex mutex;
  std::condition_variable condition;  // woken after every append and at the end
  std::vector<uint8_t> bytes;         // from offset 0, only appended to
  std::atomic<uint64_t> total_len{0}; // 0: unknown
  std::atomic<bool> done{false};      // set once, under the mutex
  std::atomic<bool> reader_gone{false};
  StreamBuffer() { bytes.reserve(4 * 1024 * 1024); }
};

struct FetchSettings {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds first_pause{500};  // doubled after each failure in a row
};

// Whether a token may go with a request to `url`: https, on exactly the token origin.
bool bearer_allowed(const std::string& url, const std::string& token_origin);

// The body of a stream's download thread; always ends with `done` set and every waiter woken.
void run_stream_fetch(std::string url, std::optional<SecretBytes> bearer, std::string token_origin,
                      std::shared_ptr<StreamBuffer> buffer, FetchSettings settings = {});

// The decoder's source over the buffer; dropping it tells the download to stop.
std::unique_ptr<MediaSource> stream_reader(std::shared_ptr<StreamBuffer> buffer);

}  // namespace vz::audio
