#include "audio/download_window.hpp"

extern "C" {
#include <libavutil/error.h>
}

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/build_info.hpp"
#include "common/http.hpp"
#include "common/log.hpp"
#include "common/url.hpp"

namespace vz::audio {

namespace {

// Drops what lies more than `keep_behind` behind the reader; called with the mutex held.
void drop_behind(StreamBuffer& b) {
  const uint64_t keep_from = b.read_position > b.window.keep_behind ? b.read_position - b.window.keep_behind : 0;
  if (keep_from <= b.first) return;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(keep_from - b.first, b.bytes.size()));
  b.bytes.erase(b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  b.first += n;
}

class StreamReader final : public MediaSource {
 public:
  explicit StreamReader(std::shared_ptr<StreamBuffer> b) : b_(std::move(b)) {}
  ~StreamReader() override {
    {
      std::lock_guard lock(b_->mutex);
      b_->reader_gone = true;
    }
    b_->condition.notify_all();  // a download paused for room, or waiting for a seek, ends
  }

  int read(uint8_t* dst, int size) override {
    StreamBuffer& b = *b_;
    std::unique_lock lock(b.mutex);
    b.condition.wait(lock, [&] { return !b.restart && (b.read_position < b.end() || b.done); });
    if (b.read_position >= b.end() || b.read_position < b.first) return AVERROR_EOF;
    const auto at = static_cast<std::ptrdiff_t>(b.read_position - b.first);
    const size_t n = std::min(static_cast<size_t>(size), b.bytes.size() - static_cast<size_t>(at));
    std::copy_n(b.bytes.begin() + at, n, dst);
    b.read_position += n;
    lock.unlock();
    b.condition.notify_all();  // room for a download paused with a full read-ahead
    return static_cast<int>(n);
  }

  int64_t seek(int64_t offset, int whence) override {
    StreamBuffer& b = *b_;
    std::unique_lock lock(b.mutex);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
      base = static_cast<int64_t>(b.read_position);
    } else if (whence != SEEK_SET) {
      base = static_cast<int64_t>(b.total_len.load());
      if (base == 0) return AVERROR(ENOTSUP);  // seek-from-end before total length is known
    }
    const int64_t t = base + offset;
    const uint64_t target = t < 0 ? 0 : static_cast<uint64_t>(t);
    // Behind the window, or further ahead than downloading through the read-ahead would reach:
    // a new request from there. A finished download has nothing further ahead.
    if (target < b.first || (!b.done && target > b.end() + b.window.read_ahead)) b.restart = true;
    b.read_position = target;
    lock.unlock();
    b.condition.notify_all();
    return static_cast<int64_t>(target);
  }

  std::optional<uint64_t> byte_len() const override {
    const uint64_t total = b_->total_len.load();
    if (total == 0) return std::nullopt;
    return total;
  }
  bool seekable() const override { return b_->total_len.load() != 0; }
  bool grows() const override { return true; }

 private:
  std::shared_ptr<StreamBuffer> b_;
};

}  // namespace

bool bearer_allowed(const std::string& url, const std::string& token_origin) {
  const auto target = vz::url::parse(url);
  return target && target->scheme == "https" && vz::url::same_origin(url, token_origin);
}

namespace {

// What the download carries from one request to the next.
struct FetchState {
  int failures = 0;   // requests in a row that brought nothing
  std::string error;  // why the download ended, once it has
};

// Where the next request starts: the end of the window, which is emptied first when a seek left
// it. None once the reader is gone.
std::optional<uint64_t> next_start(StreamBuffer& b, FetchState& state) {
  std::lock_guard lock(b.mutex);
  if (b.reader_gone) return std::nullopt;
  if (b.restart) {
    b.bytes.clear();
    b.first = b.read_position;
    b.restart = false;
    state = {};
  }
  return b.end();
}

http::Request range_request(const std::string& url, const SecretBytes* token, const FetchSettings& settings,
                            uint64_t from) {
  http::Request request;
  request.url = url;
  request.user_agent = std::string(build_info::kUserAgent);
  request.connect_timeout = settings.connect_timeout;
  request.total_timeout = std::chrono::milliseconds(0);
  request.stall_timeout = settings.stall_timeout;
  if (token) http::add_bearer(request, *token);
  if (from > 0) request.headers.push_back({"Range", "bytes=" + std::to_string(from) + "-"});
  return request;
}

// What one request brought.
struct Attempt {
  std::expected<http::StreamEnd, std::string> end;
  bool responded = false;  // with a 2xx status
  size_t received = 0;     // bytes put into the window
  bool paused = false;     // waited for the reader: a time-out then is no failure of the server
  std::optional<long> bad_status;
};

// One request into the window from `from`: a 2xx answer states the stream's length, its body is
// appended as the read-ahead has room (a resumed request answered with the whole body skips what
// comes before `from`), and it stops once the reader is gone or a seek left the window.
Attempt fetch_into(StreamBuffer& b, http::Request& request, uint64_t from) {
  Attempt attempt;
  uint64_t skip = 0;
  http::StreamHandlers handlers;
  handlers.on_response = [&](long status, const http::Headers& headers) {
    if (status < 200 || status > 299) {
      attempt.bad_status = status;
      return false;
    }
    attempt.responded = true;
    const bool whole = from > 0 && status != 206;
    skip = whole ? from : 0;
    if (const std::string* length = http::find_header(headers, "content-length")) {
      try {
        const uint64_t len = std::stoull(*length);
        b.total_len = whole ? len : len + from;
      } catch (...) {
      }
    }
    return true;
  };
  handlers.on_body = [&](std::string_view piece) {
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(skip, piece.size()));
    skip -= drop;
    piece.remove_prefix(drop);
    {
      std::unique_lock lock(b.mutex);
      const auto room = [&] { return b.reader_gone || b.restart || b.end() < b.read_position + b.window.read_ahead; };
      if (!room()) {
        attempt.paused = true;
        b.condition.wait(lock, room);
      }
      if (b.reader_gone || b.restart) return false;
      if (piece.empty()) return true;
      drop_behind(b);
      b.bytes.insert(b.bytes.end(), piece.begin(), piece.end());
    }
    b.condition.notify_all();
    attempt.received += piece.size();
    return true;
  };
  attempt.end = http::get_streamed(request, handlers);
  http::wipe_headers(request);
  return attempt;
}

// Whether the download ends with this attempt, with its error in `state`. A read that brought
// bytes resumes at once; failures without progress are paced and bounded.
bool attempt_ends(const Attempt& attempt, FetchState& state, const FetchSettings& settings, spdlog::logger& log) {
  if (attempt.bad_status) {
    state.error = "stream status " + http::status_text(*attempt.bad_status);
    return true;
  }
  if (attempt.end) return true;  // complete, or stopped for the reader
  if (attempt.responded) log.warn("read interrupted, will retry: {}", attempt.end.error());
  if (attempt.received > 0) state.failures = 0;
  if (attempt.responded && (attempt.received > 0 || attempt.paused)) return false;
  if (++state.failures > 4) {
    state.error = attempt.end.error();
    return true;
  }
  std::this_thread::sleep_for(settings.first_pause * (1 << (state.failures - 1)));
  return false;
}

enum class AfterEnd { refetch, reader_gone, finished };

// Publishes an end of the download and waits, while bytes behind the window are gone, for a seek
// back that needs a new request.
AfterEnd after_end(StreamBuffer& b, const FetchState& state, spdlog::logger& log) {
  std::unique_lock lock(b.mutex);
  if (b.restart && !b.reader_gone) return AfterEnd::refetch;  // stopped for a seek outside the window
  if (!state.error.empty()) log.warn("stream fetch ended: {}", state.error);
  if (b.reader_gone) return AfterEnd::reader_gone;
  b.done = true;
  b.condition.notify_all();
  if (b.first == 0) return AfterEnd::finished;  // the window holds every byte there is to seek to
  b.condition.wait(lock, [&] { return b.reader_gone || b.restart; });
  if (b.reader_gone) return AfterEnd::reader_gone;
  b.done = false;
  return AfterEnd::refetch;
}

}  // namespace

void run_stream_fetch(std::string url, std::optional<SecretBytes> bearer, std::string token_origin,
                      std::shared_ptr<StreamBuffer> buffer, FetchSettings settings) {
  StreamBuffer& b = *buffer;
  auto log = log::target(log::kDecoder);
  const SecretBytes* token = bearer && bearer_allowed(url, token_origin) ? &*bearer : nullptr;
  FetchState state;
  for (;;) {
    const std::optional<uint64_t> from = next_start(b, state);
    if (!from) break;
    http::Request request = range_request(url, token, settings, *from);
    if (!attempt_ends(fetch_into(b, request, *from), state, settings, *log)) continue;
    const AfterEnd next = after_end(b, state, *log);
    if (next == AfterEnd::finished) return;
    if (next == AfterEnd::reader_gone) break;
  }
  {
    std::lock_guard lock(b.mutex);
    b.done = true;
  }
  b.condition.notify_all();
}

std::unique_ptr<MediaSource> stream_reader(std::shared_ptr<StreamBuffer> buffer) {
  return std::make_unique<StreamReader>(std::move(buffer));
}

}  // namespace vz::audio
