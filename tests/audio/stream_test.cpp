// Stream playback against a loopback server that can break, stall, refuse, answer 404 or ignore
// "Range".
#include <httplib.h>

extern "C" {
#include <libavutil/error.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "../common/loopback_server.hpp"
#include "audio/decoder.hpp"
#include "audio/download_window.hpp"
#include "log_capture.hpp"
#include "wav_bytes.hpp"

using namespace std::chrono_literals;

namespace vz::audio {
namespace {

// Five seconds of 16-bit stereo at 44.1 kHz as a WAV file: 882,044 bytes.
std::string make_wav() {
  return testing::wav16_stereo(44100, 44100 * 5, [](uint32_t i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(i * 0.05));
    return std::pair<int16_t, int16_t>{s, static_cast<int16_t>(-s)};
  });
}

const std::string kWav = make_wav();

struct Server : vz::testing::LoopbackServer {
  std::mutex mutex;
  std::vector<std::string> ranges, auths;
  std::atomic<int> requests{0};
  std::atomic<size_t> sent{0};

  ~Server() override { stop(); }  // the handlers use the members above
  std::string url(const std::string& path = "/track") const { return LoopbackServer::url(path); }
  // Notes the request and answers the offset it asks for.
  size_t note(const httplib::Request& req) {
    std::lock_guard l(mutex);
    ++requests;
    ranges.push_back(req.get_header_value("Range"));
    auths.push_back(req.get_header_value("Authorization"));
    const std::string r = req.get_header_value("Range");
    // The handlers answer ranges themselves (or ignore them on purpose): httplib must not slice again.
    const_cast<httplib::Request&>(req).ranges.clear();
    return r.empty() ? 0 : std::stoul(r.substr(6));
  }
  // Serves kWav from `from`, with its length; `cut` ends the connection after that many body bytes,
  // `gate` holds the rest back after `first` bytes until it opens.
  void serve(httplib::Response& res, size_t from, int status, size_t cut = SIZE_MAX,
             std::function<bool(size_t)> hold = nullptr) {
    res.status = status;
    const size_t len = kWav.size() - from;
    res.set_content_provider(len, "audio/wav", [this, from, cut, hold](size_t offset, size_t length, httplib::DataSink& sink) {
      if (offset >= cut) return false;
      if (hold && !hold(offset)) return false;
      const size_t n = std::min({length, size_t{16384}, cut - offset});
      sink.write(kWav.data() + from + offset, n);
      sent += n;
      return true;
    });
  }
};

void expect_whole_file(const std::string& got) {
  EXPECT_EQ(got.size(), kWav.size());
  const auto diff = std::mismatch(got.begin(), got.end(), kWav.begin(), kWav.end());
  EXPECT_TRUE(diff.first == got.end() && diff.second == kWav.end())
      << "first difference at byte " << (diff.first - got.begin());
}

struct Download {
  std::shared_ptr<StreamBuffer> buffer;
  std::thread thread;
  Download(const std::string& url, std::optional<std::string> bearer = std::nullopt, std::string origin = "",
           FetchSettings settings = {std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::milliseconds(20)},
           StreamWindow window = {})
      : buffer(std::make_shared<StreamBuffer>(window)) {
    std::optional<SecretBytes> token;
    if (bearer) token = SecretBytes(std::string_view(*bearer));
    thread = std::thread(run_stream_fetch, url, token, origin, buffer, settings);
  }
  ~Download() {
    if (thread.joinable()) thread.join();
  }
  std::string bytes() {
    std::lock_guard l(buffer->mutex);
    return {buffer->bytes.begin(), buffer->bytes.end()};
  }
  size_t held() {
    std::lock_guard l(buffer->mutex);
    return buffer->bytes.size();
  }
};

// Up to `n` bytes from the reader, fewer at the end; `each` runs after every read.
std::string read_up_to(MediaSource& reader, size_t n, const std::function<void()>& each = [] {}) {
  std::string out;
  uint8_t buf[4096];
  while (out.size() < n) {
    const int got = reader.read(buf, static_cast<int>(std::min(sizeof buf, n - out.size())));
    if (got <= 0) break;
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(got));
    each();
  }
  return out;
}

double resident_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

TEST(Stream, PlaybackStartsBeforeTheDownloadEnds) {
  Server s;
  std::atomic<bool> open{false};
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
    s.serve(res, s.note(req), 200, SIZE_MAX, [&](size_t offset) {
      while (offset >= 300000 && !open) std::this_thread::sleep_for(5ms);
      return true;
    });
  });
  s.start();
  Download d(s.url());
  auto reader = stream_reader(d.buffer);
  bool first_before_end = false;
  size_t samples = 0;
  auto r = decode_loop(std::move(reader), [&](DecodedChunk&& c) {
    if (samples == 0) {
      first_before_end = !d.buffer->done.load();
      open = true;
    }
    samples += c.samples.size();
    return true;
  }, new_decode_control());
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(first_before_end);
  EXPECT_EQ(samples, 44100u * 5 * 2);
  d.thread.join();
  EXPECT_EQ(d.buffer->total_len.load(), kWav.size());
}

TEST(Stream, ABrokenResponseResumesAtTheRightByte) {
  testing::LogCapture log;
  Server s;
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
    const size_t from = s.note(req);
    if (from == 0) s.serve(res, 0, 200, 400000);  // breaks off after 400,000 bytes
    else s.serve(res, from, 206);
  });
  s.start();
  Download d(s.url());
  d.thread.join();
  expect_whole_file(d.bytes());
  ASSERT_EQ(s.ranges.size(), 2u);
  EXPECT_EQ(s.ranges[0], "");
  EXPECT_EQ(s.ranges[1], "bytes=400000-");
  EXPECT_EQ(d.buffer->total_len.load(), kWav.size());
  EXPECT_NE(log.text().find("read interrupted, will retry: "), std::string::npos) << log.text();
}

TEST(Stream, AWholeAnswerToARangeRequestStartsOverWithoutCorruption) {
  Server s;
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
    const bool first = s.note(req) == 0;
    s.serve(res, 0, 200, first ? 300000 : SIZE_MAX);  // the resumed request gets the whole body
  });
  s.start();
  Download d(s.url());
  d.thread.join();
  EXPECT_EQ(s.requests.load(), 2);
  expect_whole_file(d.bytes());
  EXPECT_EQ(d.buffer->total_len.load(), kWav.size());
}

// The server sends the first 100,000 bytes and then nothing, holding the connection open until the
// client has asked again: only the client's stall time-out can end that response.
TEST(Stream, AStalledResponseTimesOutAndResumes) {
  Server s;
  std::mutex m;
  std::condition_variable asked_again;
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
    const size_t from = s.note(req);
    { std::lock_guard l(m); }  // a holder between its check and its wait sees this wake-up
    asked_again.notify_all();
    if (from == 0)
      s.serve(res, 0, 200, SIZE_MAX, [&](size_t offset) {
        if (offset < 100000) return true;
        std::unique_lock l(m);
        asked_again.wait_for(l, 60s, [&] { return s.requests.load() > 1; });
        return false;
      });
    else s.serve(res, from, 206);
  });
  s.start();
  Download d(s.url(), std::nullopt, "", {std::chrono::seconds(2), std::chrono::seconds(1), std::chrono::milliseconds(20)});
  d.thread.join();
  expect_whole_file(d.bytes());
  ASSERT_EQ(s.requests.load(), 2);
  EXPECT_EQ(s.ranges[1].substr(0, 6), "bytes=");
}

// A stream that takes longer to serve than the stall time-out, sent at a steady rate that never
// stalls, arrives whole in the one request: the time-out ends a silent response, not a long one.
TEST(Stream, AStreamSlowerThanTheStallTimeOutArrivesInOneRequest) {
  Server s;
  const auto begin = std::chrono::steady_clock::now();
  const FetchSettings settings{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::milliseconds(20)};
  const auto serving = 5s;  // a piece about every 90 ms
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
    const size_t from = s.note(req);
    s.serve(res, from, from > 0 ? 206 : 200, SIZE_MAX, [&, from](size_t offset) {
      std::this_thread::sleep_until(begin + serving * static_cast<double>(from + offset) / static_cast<double>(kWav.size()));
      return true;
    });
  });
  s.start();
  Download d(s.url(), std::nullopt, "", settings);
  d.thread.join();
  expect_whole_file(d.bytes());
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 2 * settings.stall_timeout);
  EXPECT_EQ(s.requests.load(), 1);
}

TEST(Stream, RefusedAnd404EndTheDownloadWithTheirTexts) {
  testing::LogCapture log;
  {
    const auto begin = std::chrono::steady_clock::now();
    Download d("http://127.0.0.1:1/track");  // nothing listens there
    d.thread.join();
    EXPECT_TRUE(d.buffer->done.load());
    // Pauses of 20, 40, 80 and 160 ms between the five attempts.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
    EXPECT_NE(log.text().find("stream fetch ended: "), std::string::npos);
  }
  Server s;
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
    s.note(req);
    res.status = 404;
  });
  s.start();
  Download d(s.url());
  d.thread.join();
  EXPECT_EQ(s.requests.load(), 1);
  EXPECT_TRUE(d.bytes().empty());
  EXPECT_NE(log.text().find("stream fetch ended: stream status 404 Not Found"), std::string::npos) << log.text();
  // The decoder then fails to probe the empty stream.
  EXPECT_FALSE(decode_loop(stream_reader(d.buffer), [](DecodedChunk&&) { return true; }, new_decode_control()));
}

TEST(Stream, AReplacedStreamsDownloadStopsOnceItsReaderIsGone) {
  Server s;
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
    s.serve(res, s.note(req), 200, SIZE_MAX, [](size_t) {
      std::this_thread::sleep_for(50ms);  // about 0.3 MB/s: some seconds for the whole file
      return true;
    });
  });
  s.start();
  Download d(s.url());
  {
    auto reader = stream_reader(d.buffer);
    // The reader goes while the download runs: once its first bytes have come.
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         d.held() == 0 && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(5ms);
    ASSERT_GT(d.held(), 0u) << "no byte came";
  }
  d.thread.join();
  // A download that went on would have sent the whole file.
  EXPECT_LT(s.sent.load(), kWav.size() / 2);
}

TEST(Stream, TheTokenGoesOnlyToHttpsUrlsOfTheServiceOrigin) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : {Case{"https://api.example.com/s/1.mp3", true}, Case{"https://API.example.com:443/s", true},
                        Case{"http://api.example.com/s/1.mp3", false}, Case{"https://cdn.example.com/s", false},
                        Case{"https://api.example.com:8443/s", false}, Case{"https://api.example.com.evil.net/s", false},
                        Case{"not a url", false}})
    EXPECT_EQ(bearer_allowed(c.url, "https://api.example.com"), c.allowed) << c.url;
  EXPECT_FALSE(bearer_allowed("https://api.example.com/s", ""));

  // Over plain http the token is never sent, even to the service's own host.
  Server s;
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) { s.serve(res, s.note(req), 200); });
  s.start();
  Download d(s.url(), "secret-token", s.origin());
  d.thread.join();
  ASSERT_EQ(s.auths.size(), 1u);
  EXPECT_EQ(s.auths[0], "");
}

TEST(StreamReader, SeeksAndReadsAsTheDownloadGrows) {
  auto b = std::make_shared<StreamBuffer>();
  auto reader = stream_reader(b);
  EXPECT_FALSE(reader->seekable());
  EXPECT_LT(reader->seek(-10, SEEK_END), 0);  // length unknown
  EXPECT_EQ(reader->seek(-5, SEEK_CUR), 0);
  // Each step of the download comes once the reader has asked for what it waits on (it may or may
  // not be waiting yet: either way the answer is the same).
  std::atomic<int> asked{0};
  std::thread writer([&] {
    while (asked.load() < 1) std::this_thread::yield();
    {
      std::lock_guard l(b->mutex);
      b->bytes.assign(100, 7);
    }
    b->condition.notify_all();
    while (asked.load() < 2) std::this_thread::yield();
    {
      std::lock_guard l(b->mutex);
      b->done = true;
    }
    b->condition.notify_all();
  });
  uint8_t buf[64];
  asked = 1;
  EXPECT_EQ(reader->read(buf, 64), 64);  // waits for the first piece
  asked = 2;
  EXPECT_EQ(reader->seek(500, SEEK_SET), 500);  // waits for the end, which falls short
  EXPECT_EQ(reader->read(buf, 64), AVERROR_EOF);
  writer.join();
  b->total_len = 100;
  EXPECT_TRUE(reader->seekable());
  EXPECT_EQ(reader->seek(-10, SEEK_END), 90);
  EXPECT_EQ(reader->read(buf, 64), 10);
}

TEST(StreamWindow, HoldsABoundedWindowAndRefetchesSeeksOutsideIt) {
  constexpr StreamWindow kWindow{64 * 1024, 128 * 1024};
  constexpr size_t kPiece = 16384;  // libcurl hands the body over in pieces of at most this
  for (const bool honours_range : {true, false}) {
    SCOPED_TRACE(honours_range ? "206 for a range" : "the whole body for a range");
    Server s;
    s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
      const size_t from = s.note(req);
      if (honours_range) s.serve(res, from, from > 0 ? 206 : 200);
      else s.serve(res, 0, 200);
    });
    s.start();
    Download d(s.url(), std::nullopt, "", {std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::milliseconds(20)},
               kWindow);
    auto reader = stream_reader(d.buffer);
    const auto last_range = [&] {
      std::lock_guard l(s.mutex);
      return s.ranges.back();
    };

    // With nobody reading, the download pauses once the read-ahead is full.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (d.held() < kWindow.read_ahead && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(d.buffer->done.load());
    EXPECT_LE(d.held(), kWindow.read_ahead + kPiece);

    size_t most = 0;
    EXPECT_EQ(read_up_to(*reader, 400000, [&] { most = std::max(most, d.held()); }), kWav.substr(0, 400000));
    EXPECT_LE(most, kWindow.keep_behind + kWindow.read_ahead + kPiece);

    // A step back within the window is served from it.
    EXPECT_EQ(reader->seek(-32768, SEEK_CUR), 400000 - 32768);
    EXPECT_EQ(read_up_to(*reader, 1000), kWav.substr(400000 - 32768, 1000));
    EXPECT_EQ(s.requests.load(), 1);

    // Behind the window, and far ahead of it: a new request from there.
    EXPECT_EQ(reader->seek(100000, SEEK_SET), 100000);
    EXPECT_EQ(read_up_to(*reader, 1000), kWav.substr(100000, 1000));
    EXPECT_EQ(s.requests.load(), 2);
    EXPECT_EQ(last_range(), "bytes=100000-");
    EXPECT_EQ(reader->seek(800000, SEEK_SET), 800000);
    EXPECT_EQ(read_up_to(*reader, SIZE_MAX), kWav.substr(800000));
    EXPECT_EQ(last_range(), "bytes=800000-");

    // Once the download has ended, a seek back to what was dropped still refetches.
    EXPECT_EQ(reader->seek(10, SEEK_SET), 10);
    EXPECT_EQ(read_up_to(*reader, 1000), kWav.substr(10, 1000));
    EXPECT_EQ(last_range(), "bytes=10-");
  }
}

TEST(StreamWindow, TheDecoderStartsPastTheWindow) {
  Server s;
  s.http.Get("/track", [&](const httplib::Request& req, httplib::Response& res) {
    const size_t from = s.note(req);
    s.serve(res, from, from > 0 ? 206 : 200);
  });
  s.start();
  Download d(s.url(), std::nullopt, "", {std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::milliseconds(20)},
             {64 * 1024, 128 * 1024});
  auto control = new_decode_control();
  control.start_at = 4.0;  // of five seconds: far beyond the read-ahead
  size_t samples = 0;
  auto r = decode_loop(stream_reader(d.buffer), [&](DecodedChunk&& c) {
    samples += c.samples.size();
    return true;
  }, control);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(samples, 44100u * 2);
  EXPECT_GE(s.requests.load(), 2);
}

// An endless WAV stream without a length, served as fast as it is read and played through the
// decoder: resident memory stays flat while far more than the window goes through.
TEST(StreamWindow, AnEndlessStreamPlaysInBoundedMemory) {
  constexpr uint64_t kStreamed = 500ull * 1024 * 1024;
  constexpr double kBoundMib = 64;
  std::string header = testing::wav16_stereo(44100, 0, [](uint32_t) { return std::pair<int16_t, int16_t>{}; });
  for (const size_t at : {size_t{4}, size_t{40}}) std::memset(header.data() + at, 0xff, 4);  // sizes: unbounded
  Server s;
  s.http.Get("/endless", [&](const httplib::Request& req, httplib::Response& res) {
    const size_t from = s.note(req);
    res.status = from > 0 ? 206 : 200;
    res.set_chunked_content_provider("audio/wav", [&header, from](size_t offset, httplib::DataSink& sink) {
      char block[65536];
      for (size_t i = 0; i < sizeof block; ++i) {
        const uint64_t at = from + offset + i;
        block[i] = at < header.size() ? header[at] : static_cast<char>((at * 2654435761u) >> 24);
      }
      return sink.write(block, sizeof block);
    });
  });
  s.start();
  Download d(s.url("/endless"));
  const double before = resident_mib();
  double most = before;
  uint64_t played = 0, next_sample = 0;
  auto r = decode_loop(stream_reader(d.buffer), [&](DecodedChunk&& c) {
    played += c.samples.size() * sizeof(int16_t);
    if (played >= next_sample) {
      most = std::max(most, resident_mib());
      next_sample += 4 * 1024 * 1024;
    }
    return played < kStreamed;
  }, new_decode_control());
  ASSERT_TRUE(r) << r.error();
  EXPECT_GE(played, kStreamed);
  EXPECT_LT(most - before, kBoundMib) << "resident " << before << " MiB before, at most " << most << " MiB while playing";
  std::cout << "resident memory: " << before << " MiB before, at most " << most << " MiB over " << (played >> 20)
            << " MiB of stream\n";
}

}  // namespace
}  // namespace vz::audio
