// The request procedure through the four request commands, against a raw loopback service.
#include <gtest/gtest.h>

#include "fake_service.hpp"
#include "home.hpp"
#include "streaming/commands.hpp"

using namespace vz::streaming;
using vz::test::FakeService;
using vz::test::Reply;
using vz::test::reply;

namespace {

// Each test gets a fresh home and a session cache built the way start-up builds it. signed_in
// stores a session, so the commands that need a token have one to send.
class Requests : public vz::test::FreshHome {
 protected:
  // A cache holding a session with this token.
  const vz::Later<SessionCache>& signed_in(const std::string& token = "tok.en") {
    // save runs on the cache's strand and the test waits for it. The token becomes the Bearer
    // value that the request heads are compared against.
    EXPECT_TRUE(cache_.run_and_wait(
        [token](SessionCache& cache) { return cache.save(Session{vz::SecretBytes(std::string_view(token)), "u1", 4102444800}); }));
    // Each call saves again into the same cache member, so loops can call it once per row.
    return cache_;
  }
  vz::Later<SessionCache> cache_ = sessions(protection_);
};

// The error text, or "(ok)".
template <class T>
std::string error_of(const std::expected<T, std::string>& outcome) {
  // A success collapses to "(ok)", so every outcome can be compared as one string.
  return outcome ? "(ok)" : outcome.error();
}

// The request head as it left the program, with the fake's port written as PORT.
std::string head(const FakeService& fake, std::string request) {
  const std::string port = std::to_string(fake.port());
  // Every occurrence is replaced, the Host header included, so expected heads need not know the
  // random port. The search restarts from the beginning after each replacement.
  for (auto at = request.find(port); at != std::string::npos; at = request.find(port)) request.replace(at, port.size(), "PORT");
  return request;
}

// A complete track with an extra genre field. The decoded form drops genre, adds artwork_url as
// null and writes the duration as a floating-point number.
const std::string kTrack =
    R"({"track_id":"t1","title":"T","artist":"A","album":"L","duration_seconds":215,"stream_url":"https://s/1","age_rating":"E","genre":"rock"})";

}  // namespace

TEST_F(Requests, EachCommandSendsItsRequestByteForByte) {
  {
    // expiresAt passes through as an empty string and keeps its camel-case key in the result.
    FakeService fake({reply(200, R"({"data":{"code":"AB-12","expiresAt":""}})")});
    auto started = cmd_start_pair({.origin = fake.origin()});
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(vz::to_compact(vz::Json(*started)), R"({"code":"AB-12","expiresAt":""})");
    // Starting a pairing is a POST with no body, hence Content-Length: 0. The header order and the
    // fixed User-Agent are pinned exactly.
    EXPECT_EQ(head(fake, fake.requests().at(0)),
              "POST /api/desktop/pair HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: VevoZodid/1.0\r\n"
              "Accept: */*\r\nContent-Length: 0\r\n\r\n");
  }
  struct Case { std::string code, path; };
  // The pairing code is percent-encoded as a single path segment. Reserved characters /, ? and #
  // are escaped, and a code of just . or .. is escaped entirely so it cannot act as a dot segment,
  // while ... stays. A space becomes %20, ~ stays, é is written as its UTF-8 bytes, and an empty
  // code leaves the path ending in a slash.
  const Case polls[] = {
      {"a/b?c#d", "/api/desktop/pair/a%2Fb%3Fc%23d"},
      {".", "/api/desktop/pair/%2E"},
      {"..", "/api/desktop/pair/%2E%2E"},
      {"...", "/api/desktop/pair/..."},
      {"x y~é", "/api/desktop/pair/x%20y~%C3%A9"},
      {"", "/api/desktop/pair/"},
  };
  for (const auto& c : polls) {
    FakeService fake({reply(200, R"({"data":{"status":"pending"}})")});
    auto cache = sessions(protection_);
    // Each poll gets a cache with no stored session. A pending answer fills jwt, user_id and
    // expires_at with null, and the GET carries no Authorization header.
    auto status = cmd_authenticate({.origin = fake.origin()}, cache, c.code);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(vz::to_compact(vz::Json(*status)), R"({"status":"pending","jwt":null,"user_id":null,"expires_at":null})");
    EXPECT_EQ(head(fake, fake.requests().at(0)),
              "GET " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: VevoZodid/1.0\r\nAccept: */*\r\n\r\n");
  }
  {
    FakeService fake({reply(200, "{\"data\":[" + kTrack + "]}")});
    auto& cache = signed_in();
    // The genres are joined with a comma into one form-encoded query value, so the comma becomes
    // %2C and the space +. exclude_explicit and limit=50 follow, and the stored token is sent as a
    // Bearer header.
    auto tracks = cmd_random_radio({.origin = fake.origin()}, cache, {"rock", "hip hop"}, false);
    ASSERT_TRUE(tracks) << tracks.error();
    EXPECT_EQ(vz::to_compact(vz::Json(*tracks)),
              R"([{"track_id":"t1","title":"T","artist":"A","album":"L","duration_seconds":215.0,"stream_url":"https://s/1","artwork_url":null,"age_rating":"E"}])");
    EXPECT_EQ(head(fake, fake.requests().at(0)),
              "GET /api/desktop/radio?genres=rock%2Chip+hop&exclude_explicit=false&limit=50 HTTP/1.1\r\n"
              "Host: 127.0.0.1:PORT\r\nUser-Agent: VevoZodid/1.0\r\nAccept: */*\r\nAuthorization: Bearer tok.en\r\n\r\n");
    // An empty genre list still sends genres= with no value; this second request is the fake's
    // second connection.
    ASSERT_TRUE(cmd_random_radio({.origin = fake.origin()}, cache, {}, true));
    EXPECT_TRUE(fake.requests().at(1).starts_with("GET /api/desktop/radio?genres=&exclude_explicit=true&limit=50 "));
  }
  {
    // Only data.url is used. The extra field inside data is ignored, and so is the error beside a
    // present data.
    FakeService fake({reply(200, R"({"data":{"url":"https://cdn/x.mp3","more":1},"error":{"code":"c","message":"m"}})")});
    auto& cache = signed_in();
    // The track id is encoded like the pairing code, as one escaped path segment.
    auto url = cmd_track_stream_url({.origin = fake.origin()}, cache, "a/b?c#d");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url, "https://cdn/x.mp3");
    EXPECT_EQ(head(fake, fake.requests().at(0)),
              "GET /api/desktop/stream/a%2Fb%3Fc%23d HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nUser-Agent: VevoZodid/1.0\r\n"
              "Accept: */*\r\nAuthorization: Bearer tok.en\r\n\r\n");
  }
}

TEST_F(Requests, OutcomesComeInTheirOrder) {
  enum Which { start, poll, radio, stream };
  struct Case { Which which; Reply answer; std::string error; };
  const std::string url = "{\"data\":{\"url\":\"u\"}}";
  // The rows fix the order of checks. A 401 to radio or stream becomes AUTH_EXPIRED whatever the
  // body says. Any other non-2xx status gives the command's prefix, the code and its standard
  // reason phrase, or <unknown status code> as for 599. A 2xx reply must then decode as an
  // envelope. An error envelope yields its message. One with neither data nor error, or with keys
  // in another case, fails with empty text.
  const Case cases[] = {
      {radio, reply(401, R"({"error":{"code":"x","message":"no"}})", "Unauthorized"), "AUTH_EXPIRED"},
      {stream, reply(401, "", "Unauthorized"), "AUTH_EXPIRED"},
      {start, reply(401, "", "Unauthorized"), "pair start failed: 401 Unauthorized"},
      {poll, reply(401, "", "Unauthorized"), "pair failed: 401 Unauthorized"},
      {stream, reply(404, url, "Nope"), "stream-url failed: 404 Not Found"},  // the standard phrase, not the peer's
      {radio, reply(418, "", "Teapot"), "radio failed: 418 I'm a teapot"},
      {poll, reply(599, "", "Odd"), "pair failed: 599 <unknown status code>"},
      {start, reply(503, R"({"error":{"code":"x","message":"down"}})", "Service Unavailable"),
       "pair start failed: 503 Service Unavailable"},
      {stream, reply(204, "", "No Content"), "error decoding response body"},
      {stream, reply(200, "<html>"), "error decoding response body"},
      {stream, reply(200, R"({"data":{"url":"u"},"data":{"url":"v"}})"), "error decoding response body"},
      {stream, reply(200, R"({"data":{"url":null}})"), "error decoding response body"},
      {stream, reply(200, R"({"error":{"code":"x"}})"), "error decoding response body"},
      {stream, reply(200, url + " ;"), "error decoding response body"},
      {radio, reply(200, "{\"data\":[" + kTrack + R"(,{"track_id":"t2"}]})"), "error decoding response body"},
      {poll, reply(200, R"({"data":{"status":"paired","expires_at":1.5}})"), "error decoding response body"},
      {stream, reply(200, R"({"error":{"code":"E1","message":"track gone"}})"), "track gone"},
      {radio, reply(200, R"({"data":null,"error":null})"), ""},
      {start, reply(200, R"({"Data":{"code":"c","expiresAt":"e"}})"), ""},
      {stream, reply(200, "{}"), ""},
  };
  // Among 2xx replies, an empty body, non-JSON, a duplicate key, a null or missing field, text
  // after the JSON, a track with fields missing, or a fractional expires_at is each a decoding
  // error.
  for (const auto& c : cases) {
    FakeService fake({c.answer});
    // A new fake per row, so each command gets exactly its one scripted reply.
    const Service service{.origin = fake.origin()};
    auto& cache = signed_in();
    std::string error;
    switch (c.which) {
      case start: error = error_of(cmd_start_pair(service)); break;
      case poll: error = error_of(cmd_authenticate(service, cache, "c")); break;
      case radio: error = error_of(cmd_random_radio(service, cache, {}, false)); break;
      case stream: error = error_of(cmd_track_stream_url(service, cache, "t")); break;
    }
    EXPECT_EQ(error, c.error) << c.answer.bytes;
  }
}

TEST_F(Requests, AcceptedReplyShapes) {
  struct Case { std::string body, url; };
  // The envelope may also be an array of data and error by position, and data may be an array of
  // fields by position. When data is present it wins over error, and whitespace after the JSON is
  // allowed.
  const Case cases[] = {
      {R"([{"url":"a"},null])", "a"},                           // the envelope by position
      {R"({"data":["b"]})", "b"},                               // the payload by position
      {R"({"data":{"url":""},"error":{"code":"c","message":"m"}})", ""},  // data wins; an empty address is a result
      {"{\"data\":{\"url\":\"c\"}} \r\n\t", "c"},
  };
  for (const auto& c : cases) {
    FakeService fake({reply(200, c.body)});
    auto& cache = signed_in();
    auto url = cmd_track_stream_url({.origin = fake.origin()}, cache, "t");
    ASSERT_TRUE(url) << c.body << ": " << url.error();
    EXPECT_EQ(*url, c.url);
  }
  // A track given as a positional array, in the order track_id, title, artist, album, duration,
  // stream_url, artwork_url, age_rating. Its root-relative artwork path is resolved on the service
  // origin.
  FakeService fake({reply(200, R"({"data":[["t","T","A","L",1.25,"s","/art.jpg","R"]]})")});
  auto& cache = signed_in();
  auto tracks = cmd_random_radio({.origin = fake.origin()}, cache, {}, false);
  ASSERT_TRUE(tracks) << tracks.error();
  EXPECT_EQ(vz::to_compact(vz::Json(*tracks)),
            R"([{"track_id":"t","title":"T","artist":"A","album":"L","duration_seconds":1.25,"stream_url":"s","artwork_url":")" +
                fake.origin() + R"(/art.jpg","age_rating":"R"}])");
}

// Artwork addresses are resolved against the service's base address as RFC 3986 resolves a
// reference; only http and https addresses reach the page.
TEST_F(Requests, RadioArtworkAddressesArriveResolvedOnTheServiceAddress) {
  struct Case { std::string sent; std::optional<std::string> answered; };
  // Expected values that start with ORIGIN get the fake's real origin swapped in once the reply is
  // back.
  const std::string origin = "ORIGIN";  // stands for the fake's origin below
  // Relative references resolve on the origin, with .. stopping at the root. A scheme-relative one
  // takes the origin's http scheme. Absolute http and https pass through with their case kept. Any
  // other scheme, https without a host, an empty string or null gives no artwork address.
  const Case cases[] = {
      {R"("art/2.jpg")", "ORIGIN/art/2.jpg"},                          // relative
      {R"("evil.example/x.jpg")", "ORIGIN/evil.example/x.jpg"},        // a path, not a host
      {R"("../../up.jpg?s=1#f")", "ORIGIN/up.jpg?s=1#f"},              // dot segments end at the root
      {R"("/art/1.jpg")", "ORIGIN/art/1.jpg"},                         // root-relative
      {R"("//other.example/x.jpg")", "http://other.example/x.jpg"},    // scheme-relative: the host it names
      {R"("HTTPS://img.example/u.jpg")", "HTTPS://img.example/u.jpg"}, // upper-case scheme, as it came
      {R"("https://img.test/a.png")", "https://img.test/a.png"},       // absolute
      {R"("http://127.0.0.1:9/a.png")", "http://127.0.0.1:9/a.png"},
      {R"("data:image/png;base64,iVBORw0KGgo=")", std::nullopt},
      {R"x("javascript:alert(1)")x", std::nullopt},
      {R"("ftp://files.example/a.jpg")", std::nullopt},
      {R"("https:/no-host.jpg")", std::nullopt},
      {R"("")", std::nullopt},  // empty
      {"null", std::nullopt},
  };
  std::string body = R"({"data":[)";
  // The first track gets no leading comma; comparing &c with cases finds it.
  for (const auto& c : cases)
    body += std::string(&c == cases ? "" : ",") + R"({"track_id":"t","title":"T","artist":"A","album":"L",)" +
            R"("duration_seconds":1,"stream_url":"s","age_rating":"E","artwork_url":)" + c.sent + "}";
  FakeService fake({reply(200, body + "]}")});
  auto tracks = cmd_random_radio({.origin = fake.origin()}, signed_in(), {}, false);
  ASSERT_TRUE(tracks) << tracks.error();
  // A refused artwork address clears only that field, so every row still yields one track, in
  // order.
  ASSERT_EQ(tracks->size(), std::size(cases));
  for (std::size_t i = 0; i < tracks->size(); ++i) {
    std::optional<std::string> expected = cases[i].answered;
    if (expected && expected->starts_with(origin)) expected->replace(0, origin.size(), fake.origin());
    EXPECT_EQ((*tracks)[i].artwork_url, expected) << cases[i].sent;
  }
}

TEST_F(Requests, TransportFailuresNameTheUrl) {
  // Nothing listens on port 1 of loopback.
  auto refused = cmd_start_pair({.origin = "http://127.0.0.1:1"});
  EXPECT_EQ(error_of(refused), "error sending request for url (http://127.0.0.1:1/api/desktop/pair)");

  struct Case { Reply answer; std::string error; };
  const Case cases[] = {
      // The body is cut off: the status was good, reading fails.
      {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":"}, "error reading response body for url (ORIGIN/api/desktop/stream/t)"},
      // The deadline passes before any status, and while the body is still coming.
      {{"", true}, "error sending request for url (ORIGIN/api/desktop/stream/t)"},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", true}, "error reading response body for url (ORIGIN/api/desktop/stream/t)"},
      // A redirect loop ends after ten hops.
      {reply(302, "", "Found", "Location: /api/desktop/stream/t\r\n"), "error sending request for url (ORIGIN/api/desktop/stream/t)"},
  };
  for (const auto& c : cases) {
    FakeService fake({c.answer});
    auto& cache = signed_in();
    std::string expected = c.error;
    // "ORIGIN" is 6 characters long, the span replaced by the fake's origin.
    expected.replace(expected.find("ORIGIN"), 6, fake.origin());
    // A 400 ms deadline makes the stalled rows fail quickly; the fake holds those connections open
    // until the client leaves.
    auto url = cmd_track_stream_url({.origin = fake.origin(), .deadline = std::chrono::milliseconds(400)}, cache, "t");
    EXPECT_EQ(error_of(url), expected) << c.answer.bytes;
  }
  // The target path differs from the request path here, yet the hop count still ends the chain.
  FakeService loop({reply(302, "", "Found", "Location: /again\r\n")});
  auto& cache = signed_in();
  (void)cmd_track_stream_url({.origin = loop.origin()}, cache, "t");
  EXPECT_EQ(loop.requests().size(), 11u);  // the request and ten redirects
}

TEST_F(Requests, AReplyBodyIsCutOffAtItsLimit) {
  // 256 MiB of a body that is no envelope, with a length or chunked: read whole, it would be
  // "error decoding response body" after the process grew by as much.
  constexpr std::size_t kOffered = std::size_t{256} << 20;
  struct Case { std::string name, head; bool chunked; };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kOffered) + "\r\nConnection: close\r\n\r\n", false},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n", true},
  };
  for (const auto& c : cases) {
    // sent is atomic because the fake's server thread adds to it while the test thread reads it
    // before the fake is destroyed.
    std::atomic<std::size_t> sent{0};
    const std::string piece(std::size_t{1} << 20, 'x');
    auto more = [&](int fd) {
      // In chunked mode each frame is one 1 MiB chunk, whose size is 100000 in hex, framed by its
      // CRLFs. sent counts only the payload bytes.
      const std::string frame = c.chunked ? "100000\r\n" + piece + "\r\n" : piece;
      while (sent < kOffered) {
        // A short or failed send means the client has closed, so the writer stops.
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return;
        sent += piece.size();
      }
      if (c.chunked) ::send(fd, "0\r\n\r\n", 5, MSG_NOSIGNAL);
    };
    FakeService fake({Reply{c.head, false, more}});
    auto& cache = signed_in();
    // A 60 s deadline keeps the timeout out of the way, so the failure comes from the body limit.
    auto url = cmd_track_stream_url({.origin = fake.origin(), .deadline = std::chrono::seconds(60)}, cache, "t");
    EXPECT_EQ(error_of(url), "error reading response body for url (" + fake.origin() + "/api/desktop/stream/t)") << c.name;
    // The client left after its limit; what the peer got out is that plus the sockets' buffers.
    EXPECT_LT(sent.load(), std::size_t{64} << 20) << c.name;
  }
  // A reply within the limit still reads.
  FakeService fake({reply(200, R"({"data":{"url":"u"}})")});
  // value_or turns a failure into "(error)", so the comparison shows it.
  EXPECT_EQ(cmd_track_stream_url({.origin = fake.origin()}, signed_in(), "t").value_or("(error)"), "u");
}

TEST_F(Requests, RedirectsKeepTheTokenOnTheOriginAndSendNoCookies) {
  // The first connection gets a redirect that also sets a cookie; the second gets the answer.
  FakeService fake({reply(302, "", "Found", "Location: /api/desktop/stream/next\r\nSet-Cookie: sid=1; Path=/\r\n"),
                    reply(200, R"({"data":{"url":"u"}})")});
  auto& cache = signed_in();
  ASSERT_EQ(cmd_track_stream_url({.origin = fake.origin()}, cache, "t").value_or("(error)"), "u");
  const auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The follow-up goes to the redirected path on the same host and port with the bearer token
  // attached, and no cookie is sent back.
  EXPECT_TRUE(seen[1].starts_with("GET /api/desktop/stream/next HTTP/1.1\r\n"));
  EXPECT_NE(seen[1].find("Authorization: Bearer tok.en\r\n"), std::string::npos);
  EXPECT_EQ(seen[1].find("Cookie"), std::string::npos);

  // Another port on the same host is another origin: the token stays behind.
  FakeService other({reply(200, R"({"data":{"url":"elsewhere"}})")});
  // The redirect names the other fake's full origin, which differs only in port.
  FakeService away({reply(302, "", "Found", "Location: " + other.origin() + "/x\r\n")});
  ASSERT_EQ(cmd_track_stream_url({.origin = away.origin()}, cache, "t").value_or("(error)"), "elsewhere");
  // The other service answers, but its request carries no Authorization header at all.
  EXPECT_EQ(other.requests().at(0).find("Authorization"), std::string::npos);
}
