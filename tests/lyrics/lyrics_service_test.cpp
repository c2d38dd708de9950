/*
 * Exercises fetch_synced_lyrics against an HTTP server on loopback. It checks the exact lookup's
 * query encoding, the fall-through to search, the choice among search results, refusal of replies
 * that are too deep or too large, bounded waits on a silent peer, and refusal of a redirect to
 * another origin. FakeService scripts one answer for /api/get and one for /api/search and records
 * each request. fetch_json turns each outcome into compact JSON or "error: " text, so cases
 * compare as strings.
 */
#include "lyrics/lyrics_service.hpp"

#include "../common/loopback_server.hpp"
#include "../common/silent_peer.hpp"
#include "common/http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace vz::lyrics;
using namespace std::chrono_literals;

namespace {

// One recorded request, copied out of the handler so the test can inspect it after the call
// returns.
struct Seen {
  std::string target;  // path and raw query
  std::string user_agent;
  std::vector<std::string> header_names;
};

// A stand-in for the lyrics service on loopback: scripted answers per path, every request recorded.
class FakeService {
 public:
  struct Answer { int status; std::string body; };

  // Each handler holds a reference to get_ or search_. The members are declared before server_, so
  // they exist before it starts, and the destructor stops the server before they go.
  explicit FakeService(Answer get, Answer search = {200, "[]"}) : get_(std::move(get)), search_(std::move(search)) {
    const auto handle = [this](const Answer& answer) {
      return [this, &answer](const httplib::Request& req, httplib::Response& res) {
        Seen s{req.target, req.get_header_value("User-Agent"), {}};
        for (const auto& [name, value] : req.headers) s.header_names.push_back(name);
        {
          // Handlers run on server threads while the test thread reads seen(), so both sides take
          // the mutex.
          std::lock_guard lock(mutex_);
          seen_.push_back(std::move(s));
        }
        res.status = answer.status;
        res.set_content(answer.body, "application/json");
      };
    };
    server_.http.Get("/api/get", handle(get_));
    server_.http.Get("/api/search", handle(search_));
    server_.start();
  }
  ~FakeService() { server_.stop(); }
  // Only the origin is set; the timeouts keep their defaults (30 s total, as checked at the end of
  // the file).
  LyricsService service() const { return {.origin = server_.origin()}; }
  // Returns a copy taken under the lock, so later requests cannot change what the caller holds.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  Answer get_, search_;
  vz::testing::LoopbackServer server_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

std::string fetch_json(const LyricsService& service, const std::string& title, const std::string& artist,
                       const std::optional<std::string>& album, double duration) {
  auto r = fetch_synced_lyrics(service, title, artist, album, duration);
  return r ? vz::to_compact(vz::Json(*r)) : "error: " + r.error();
}

const std::string kFound = R"({"id":1,"syncedLyrics":"[00:01.00]la","plainLyrics":"la"})";

}  // namespace

// Durations round to the nearest second: 212.6 gives 213 and 0.5 gives 1. Results that round to
// zero or below (0.49, 0, -5) and NaN leave the duration out. 1e300 clamps to the 64-bit maximum.
// An empty album is left out, but "   " is kept as "+++". Spaces become "+", reserved characters
// and UTF-8 bytes are percent-encoded.
TEST(LyricsService, ExactLookupQueriesForTrickyInput) {
  struct Case { std::string title, artist; std::optional<std::string> album; double duration; std::string target; };
  const double nan = std::nan("");
  const Case cases[] = {
      {"Song", "Band", "Album", 212.6, "/api/get?track_name=Song&artist_name=Band&album_name=Album&duration=213"},
      {"AC/DC & me?", "Beyoncé", std::nullopt, 0, "/api/get?track_name=AC%2FDC+%26+me%3F&artist_name=Beyonc%C3%A9"},
      {"a+b=c #1", "100%", "", -5, "/api/get?track_name=a%2Bb%3Dc+%231&artist_name=100%25"},
      {"", "x", "   ", nan, "/api/get?track_name=&artist_name=x&album_name=+++"},
      {"t", "a", std::nullopt, 0.5, "/api/get?track_name=t&artist_name=a&duration=1"},
      {"t", "a", std::nullopt, 0.49, "/api/get?track_name=t&artist_name=a"},
      {"t", "a", std::nullopt, 1e300, "/api/get?track_name=t&artist_name=a&duration=9223372036854775807"},
  };
  // A fresh server per case makes the single recorded request belong to that case alone.
  for (const auto& c : cases) {
    FakeService fake({200, kFound});
    EXPECT_EQ(fetch_json(fake.service(), c.title, c.artist, c.album, c.duration),
              R"({"synced":"[00:01.00]la","plain":"la"})");
    const auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 1u) << c.target;
    EXPECT_EQ(seen[0].target, c.target);
    EXPECT_EQ(seen[0].user_agent, lyrics_user_agent());
  }
  EXPECT_TRUE(lyrics_user_agent().starts_with("VevoZodid/0.1 ("));
  EXPECT_TRUE(lyrics_user_agent().ends_with(")"));
}

// A 404, a 500 even with a good body, blank lyrics, a non-JSON body and a JSON array each count as
// no answer, so a search follows. Its query is the title, a space, then the artist.
TEST(LyricsService, FallsThroughToSearchWhenTheLookupGivesNothing) {
  struct Case { FakeService::Answer get; std::string result; };
  const Case cases[] = {
      {{404, R"({"code":404})"}, R"({"synced":"s","plain":null})"},
      {{500, kFound}, R"({"synced":"s","plain":null})"},
      {{200, R"({"syncedLyrics":null,"plainLyrics":" \n\t"})"}, R"({"synced":"s","plain":null})"},
      {{200, "<html>oops</html>"}, R"({"synced":"s","plain":null})"},
      {{200, R"(["syncedLyrics"])"}, R"({"synced":"s","plain":null})"},
  };
  for (const auto& c : cases) {
    FakeService fake(c.get, {200, R"([{"syncedLyrics":"s"}])"});
    EXPECT_EQ(fetch_json(fake.service(), "My Song", "The Band", "LP", 100), c.result) << c.get.body;
    const auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].target, "/api/search?q=My+Song+The+Band");
    EXPECT_EQ(seen[1].user_agent, lyrics_user_agent());
  }

  // Plain lyrics alone are an answer: no search.
  FakeService plain({200, R"({"syncedLyrics":null,"plainLyrics":"  words  "})"});
  // Plain lyrics that are not blank are returned untrimmed, spaces included.
  EXPECT_EQ(fetch_json(plain.service(), "t", "a", std::nullopt, 1), R"({"synced":null,"plain":"  words  "})");
  EXPECT_EQ(plain.seen().size(), 1u);

  // The search query begins with the space when the title is empty.
  FakeService empty({404, ""});
  fetch_json(empty.service(), "", "Artist", std::nullopt, 0);
  EXPECT_EQ(empty.seen().at(1).target, "/api/search?q=+Artist");
}

// The first result with non-blank synced lyrics wins, bringing its own plain lyrics. If no result
// has them, only the first result's plain lyrics count: the fourth case gives nothing although its
// second result has plain lyrics.
TEST(LyricsService, ChoosesAmongSearchResults) {
  struct Case { FakeService::Answer search; std::string result; };
  const Case cases[] = {
      {{200, R"([{"syncedLyrics":null,"plainLyrics":"A"},{"syncedLyrics":"B","plainLyrics":"B plain"}])"},
       R"({"synced":"B","plain":"B plain"})"},
      {{200, R"([{"plainLyrics":"A"},{"syncedLyrics":"B"}])"}, R"({"synced":"B","plain":null})"},
      {{200, R"([{"plainLyrics":"A"}])"}, R"({"synced":null,"plain":"A"})"},
      {{200, R"([{"syncedLyrics":"  "},{"plainLyrics":"second"}])"}, R"({"synced":null,"plain":null})"},
      {{200, R"([])"}, R"({"synced":null,"plain":null})"},
      {{200, R"({"syncedLyrics":"object, not array"})"}, R"({"synced":null,"plain":null})"},
      {{200, R"(null)"}, R"({"synced":null,"plain":null})"},
      // The status of the search is not examined, only its body.
      {{503, R"([{"syncedLyrics":"still read"}])"}, R"({"synced":"still read","plain":null})"},
  };
  for (const auto& c : cases) {
    FakeService fake({404, ""}, c.search);
    EXPECT_EQ(fetch_json(fake.service(), "t", "a", std::nullopt, 0), c.result) << c.search.body;
  }

  FakeService html({404, ""}, {502, "<html><body>Bad gateway</body></html>"});
  // A body that does not parse as JSON fails the whole fetch, even though the lookup had already
  // failed.
  const std::string error = fetch_json(html.service(), "t", "a", std::nullopt, 0);
  EXPECT_TRUE(error.starts_with("error: error decoding response body")) << error;
}

TEST(LyricsService, AReplyNestedTooDeeplyIsRefusedBeforeItIsWalked) {
  // Walking (copying, writing) a value recurses once per level: 200 000 levels would end the process.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  FakeService fake({200, deep}, {200, "[" + deep + "]"});
  // The search body nests one level deeper than the lookup's, and both must be refused.
  const std::string error = fetch_json(fake.service(), "t", "a", std::nullopt, 0);
  EXPECT_TRUE(error.starts_with("error: error decoding response body")) << error.substr(0, 200);

  // A following fetch still works, so the refusal left the process usable.
  FakeService after({200, kFound});
  EXPECT_EQ(fetch_json(after.service(), "t", "a", std::nullopt, 0), R"({"synced":"[00:01.00]la","plain":"la"})");
}

TEST(LyricsService, TransportErrorsAndAStalledServer) {
  // Nothing listens on port 1: both requests fail; the search's error is the answer.
  const std::string refused = fetch_json({.origin = "http://127.0.0.1:1"}, "t", "a", std::nullopt, 0);
  EXPECT_TRUE(refused.starts_with("error: ")) << refused;

  // A service that accepts connections at the kernel level and never answers.
  vz::testing::SilentPeer silent;
  // The total timeout of 300 ms, not the 1 s connect timeout, bounds each request, since the
  // kernel accepts the connection.
  const LyricsService stalled{.origin = silent.origin(), .connect_timeout = 1s, .total_timeout = 300ms};
  const auto start = std::chrono::steady_clock::now();
  const std::string result = fetch_json(stalled, "t", "a", std::nullopt, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(result.starts_with("error: Timeout")) << result;
  // Two requests of 300 ms each stay far below 5 s.
  EXPECT_LT(took, 5s);  // two bounded requests, not an endless wait
}

TEST(LyricsService, RepliesAreBoundedAndStayOnTheServiceOrigin) {
  // The lookup body is one byte over the limit, and the search body of "[" plus kMaxReplyBytes
  // spaces plus "]" is two over. Both are refused, and the second refusal is the reply.
  FakeService huge({200, std::string(kMaxReplyBytes + 1, ' ')}, {200, "[" + std::string(kMaxReplyBytes, ' ') + "]"});
  EXPECT_EQ(fetch_json(huge.service(), "t", "a", std::nullopt, 0),
            "error: " + vz::http::body_too_large_text(kMaxReplyBytes));

  // A reply that sends the client to another host is not followed there.
  std::atomic<bool> reached = false;
  vz::testing::LoopbackServer elsewhere;
  elsewhere.http.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    reached = true;
    res.set_content(kFound, "application/json");
  });
  ASSERT_TRUE(elsewhere.start());
  vz::testing::LoopbackServer service;
  service.http.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    // The redirect keeps the path but points to another loopback port, which is a different
    // origin.
    res.set_redirect(elsewhere.url(req.path));
  });
  ASSERT_TRUE(service.start());
  EXPECT_EQ(fetch_json({.origin = service.origin()}, "t", "a", std::nullopt, 0),
            "error: " + std::string(vz::http::kOtherOriginRedirect));
  // The redirect is refused before any request reaches the second server.
  EXPECT_FALSE(reached);
}

// A field counts only when it is a string that is not blank, and U+3000 counts as blank. The value
// comes back untrimmed. A missing key, a non-string, null or a value that is not an object all
// give nullopt.
TEST(LyricsService, JsonStringField) {
  const auto j = vz::Json::parse(R"({"a":" x ","b":" \u3000","c":5,"d":null})");
  EXPECT_EQ(json_string_field(j, "a"), " x ");
  EXPECT_EQ(json_string_field(j, "b"), std::nullopt);
  EXPECT_EQ(json_string_field(j, "c"), std::nullopt);
  EXPECT_EQ(json_string_field(j, "d"), std::nullopt);
  EXPECT_EQ(json_string_field(j, "e"), std::nullopt);
  EXPECT_EQ(json_string_field(vz::Json::array({j}), "a"), std::nullopt);
  EXPECT_EQ(LyricsService{}.total_timeout, 30s);
}
