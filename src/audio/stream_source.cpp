/*
 * Downloads a stream over HTTP into a shared StreamBuffer while a StreamReader serves its bytes to
 * the decoder. The fetch appends body pieces under the buffer's mutex and notifies its condition
 * variable, on which reads and seeks wait for enough bytes or for done. A dropped connection
 * resumes with a Range request after the bytes held. The reader's destructor sets reader_gone,
 * which ends the fetch, and finish runs last to wake every waiter.
 */
#include "audio/stream_source.hpp"

extern "C" {
#include <libavutil/error.h>
}

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/http.hpp"
#include "common/log.hpp"
#include "common/text.hpp"

namespace vz::audio {

namespace {

// "scheme://host:port" with the scheme and host lower-cased and the default port filled in.
std::optional<std::string> normalized_origin(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
      out = text::ascii_lower(scheme) + "://" + text::ascii_lower(host) + ":" + port;
    // curl_free ignores a null pointer, so all three are released whichever lookup failed.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

// An unknown code gets a fixed placeholder in place of the reason phrase.
std::string status_error(long status) {
  const std::string_view phrase = http::reason_phrase(status);
  return "stream status " + std::to_string(status) + " " +
         (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

// done is set under the mutex so that a waiter cannot check it just before it changes and then
// sleep unnotified.
void finish(StreamBuffer& b) {
  {
    std::lock_guard lock(b.mutex);
    b.done = true;
  }
  b.condition.notify_all();
}

class StreamReader final : public MediaSource {
 public:
  explicit StreamReader(std::shared_ptr<StreamBuffer> b) : b_(std::move(b)) {}
  ~StreamReader() override { b_->reader_gone = true; }

  // Blocks until bytes lie past the position or the fetch is done; answers AVERROR_EOF only when
  // it is done with nothing left, and otherwise up to `size` bytes.
  int read(uint8_t* dst, int size) override {
    std::unique_lock lock(b_->mutex);
    b_->condition.wait(lock, [&] { return position_ < b_->bytes.size() || b_->done; });
    if (position_ >= b_->bytes.size()) return AVERROR_EOF;
    const size_t n = std::min(static_cast<size_t>(size), b_->bytes.size() - static_cast<size_t>(position_));
    std::memcpy(dst, b_->bytes.data() + position_, n);
    position_ += n;
    return static_cast<int>(n);
  }

  int64_t seek(int64_t offset, int whence) override {
    uint64_t target;
    if (whence == SEEK_SET) {
      target = offset < 0 ? 0 : static_cast<uint64_t>(offset);
    } else if (whence == SEEK_CUR) {
      const int64_t t = static_cast<int64_t>(position_) + offset;
      target = t < 0 ? 0 : static_cast<uint64_t>(t);
    } else {
      // Any whence besides SEEK_SET and SEEK_CUR counts from the total length.
      const uint64_t total = b_->total_len.load();
      if (total == 0) return AVERROR(ENOTSUP);  // seek-from-end before total length is known
      const int64_t t = static_cast<int64_t>(total) + offset;
      target = t < 0 ? 0 : static_cast<uint64_t>(t);
    }
    std::unique_lock lock(b_->mutex);
    // Waits until the target is held or the fetch is done, so after an early end the position may
    // lie past the bytes, and reads then answer end of file.
    b_->condition.wait(lock, [&] { return b_->bytes.size() >= target || b_->done; });
    position_ = target;
    return static_cast<int64_t>(target);
  }

  // A declared length of 0 reads as unknown, the same as no length.
  std::optional<uint64_t> byte_len() const override {
    const uint64_t total = b_->total_len.load();
    if (total == 0) return std::nullopt;
    return total;
  }
  bool seekable() const override { return b_->total_len.load() != 0; }
  bool grows() const override { return true; }

 private:
  std::shared_ptr<StreamBuffer> b_;
  uint64_t position_ = 0;
};

}  // namespace

bool bearer_allowed(const std::string& url, const std::string& token_origin) {
  const auto target = normalized_origin(url);
  const auto allowed = normalized_origin(token_origin);
  return target && allowed && target->starts_with("https://") && *target == *allowed;
}

void run_stream_fetch(std::string url, std::optional<SecretBytes> bearer, std::string token_origin,
                      std::shared_ptr<StreamBuffer> buffer, FetchSettings settings) {
  StreamBuffer& b = *buffer;
  auto log = log::target(log::kDecoder);
  const bool send_token = bearer && bearer_allowed(url, token_origin);
  int failures = 0;
  std::string error;

  while (!b.reader_gone) {
    size_t held;
    {
      std::lock_guard lock(b.mutex);
      held = b.bytes.size();
    }
    http::Request request;
    request.url = url;
    request.user_agent = "VevoZodid/1.0";
    request.connect_timeout = settings.connect_timeout;
    request.total_timeout = settings.timeout;
    if (send_token) {
      std::string value = "Bearer " + std::string(bearer->view());
      request.headers.push_back({"Authorization", value});
      // The local copy of the header value is wiped here; the request's copy is wiped after the
      // attempt.
      memzero(value.data(), value.size());
    }
    if (held > 0) request.headers.push_back({"Range", "bytes=" + std::to_string(held) + "-"});

    bool responded = false;
    size_t skip = 0;  // a resumed request answered with the whole body: the bytes already held
    size_t received = 0;
    std::optional<long> bad_status;
    http::StreamHandlers handlers;
    handlers.on_response = [&](long status, const http::Headers& headers) {
      if (status < 200 || status > 299) {
        bad_status = status;
        return false;
      }
      responded = true;
      // A resume answered with anything but 206 resends the whole body. With 1000 bytes held, a
      // 200 of length 5000 skips 1000 bytes and totals 5000, and a 206 of length 4000 also totals
      // 5000.
      const bool whole = held > 0 && status != 206;
      skip = whole ? held : 0;
      for (const auto& h : headers)
        if (text::ascii_lower(h.name) == "content-length") {
          // An unparsable Content-Length leaves the total as it was.
          try {
            const uint64_t len = std::stoull(h.value);
            b.total_len = whole ? len : len + held;
          } catch (...) {
          }
        }
      return true;
    };
    handlers.on_body = [&](std::string_view piece) {
      // Answering false once the reader is gone ends the request.
      if (b.reader_gone) return false;
      const size_t drop = std::min(skip, piece.size());
      skip -= drop;
      piece.remove_prefix(drop);
      if (!piece.empty()) {
        {
          std::lock_guard lock(b.mutex);
          b.bytes.insert(b.bytes.end(), piece.begin(), piece.end());
        }
        b.condition.notify_all();
        received += piece.size();
        // Any new bytes reset the count of failures without progress.
        failures = 0;
      }
      return true;
    };
    auto end = http::get_streamed(request, handlers);
    for (auto& h : request.headers) memzero(h.value.data(), h.value.size());

    // A non-2xx status ends the fetch without a retry.
    if (bad_status) {
      error = status_error(*bad_status);
      break;
    }
    if (end) break;  // complete, or stopped because the reader is gone
    if (responded) log->warn("read interrupted, will retry: {}", end.error());
    // A read that brought bytes resumes at once; failures without progress are paced and bounded.
    if (responded && received > 0) continue;
    // With a first pause p, the waits are p, 2p, 4p and 8p; a fifth failure in a row without bytes
    // ends the fetch with its error.
    if (++failures > 4) {
      error = end.error();
      break;
    }
    std::this_thread::sleep_for(settings.first_pause * (1 << (failures - 1)));
  }
  if (!error.empty()) log->warn("stream fetch ended: {}", error);
  finish(b);
}

std::unique_ptr<MediaSource> stream_reader(std::shared_ptr<StreamBuffer> buffer) {
  return std::make_unique<StreamReader>(std::move(buffer));
}

}  // namespace vz::audio
