/*
 * Tests of the vz::http client against servers on loopback in this same process: a LoopbackServer
 * whose handlers are registered on `lb.http` before `lb.start()`, and raw peers (SilentPeer,
 * listen_on_loopback) for silence, refusal and hang-ups. A handler may run on another thread than
 * the test, so what it records is kept under a mutex and read only after the client call has
 * returned. The tests cover sent and received headers, JSON bodies, which redirects are followed,
 * body limits and the memory they leave behind, streaming callbacks, timeouts, and whether a
 * failed POST may have reached its peer.
 */
#include "common/http.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "loopback_server.hpp"
#include "silent_peer.hpp"

using namespace std::chrono_literals;

TEST(Http, GetSendsUserAgentAndHeadersAndAnswersAnyStatus) {
  vz::testing::LoopbackServer lb;
  // The handler fills `seen` under this mutex; the test takes the same lock below, after `get` has
  // returned, before reading it.
  std::mutex m;
  httplib::Headers seen;
  lb.http.Get("/thing", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    seen = req.headers;
    res.status = 404;
    res.set_header("X-Answer", "42");
    res.set_content("nope", "text/plain");
  });
  ASSERT_TRUE(lb.start());

  vz::http::Request req{.url = lb.url("/thing"), .user_agent = "VevoZodid/1.0",
                        .headers = {{"Authorization", "Bearer abc"}, {"X-Custom", "a b"}}};
  auto res = vz::http::get(req);
  ASSERT_TRUE(res.has_value()) << res.error();
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->body, "nope");
  // The server set "X-Answer" and the lookup asks for "x-answer", so find_header matches names
  // without regard to case; it answers nullptr for an absent name.
  ASSERT_NE(vz::http::find_header(res->headers, "x-answer"), nullptr);
  EXPECT_EQ(*vz::http::find_header(res->headers, "x-answer"), "42");
  EXPECT_EQ(vz::http::find_header(res->headers, "X-Missing"), nullptr);

  std::lock_guard lock(m);
  EXPECT_EQ(seen.find("User-Agent")->second, "VevoZodid/1.0");
  EXPECT_EQ(seen.find("Authorization")->second, "Bearer abc");
  EXPECT_EQ(seen.find("X-Custom")->second, "a b");
  // The client sends no Accept-Encoding, so the body arrives as the server wrote it.
  EXPECT_EQ(seen.count("Accept-Encoding"), 0u);
}

TEST(Http, PostJsonSendsTheBodyAsJson) {
  vz::testing::LoopbackServer lb;
  std::mutex m;
  std::string body, type, method;
  lb.http.Post("/rpc", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    body = req.body;
    type = req.get_header_value("Content-Type");
    method = req.method;
    res.set_content(R"({"result":"0x1"})", "application/json");
  });
  ASSERT_TRUE(lb.start());

  const vz::Json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "eth_chainId"}, {"params", vz::Json::array()}};
  auto res = vz::http::post_json({.url = lb.url("/rpc")}, call);
  ASSERT_TRUE(res.has_value()) << res.error();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"result":"0x1"})");
  std::lock_guard lock(m);
  EXPECT_EQ(method, "POST");
  EXPECT_EQ(type, "application/json");
  // An exact text comparison: the keys must come out in the order written, with no spaces.
  EXPECT_EQ(body, R"({"jsonrpc":"2.0","id":1,"method":"eth_chainId","params":[]})");
}

TEST(Http, RedirectsAreFollowedOnlyToWebUrls) {
  vz::testing::LoopbackServer lb;
  // httplib's set_redirect answers 302 with a Location header; the status check further down
  // relies on that 302.
  lb.http.Get("/old", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
  lb.http.Get("/new", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Final", "yes");
    res.set_content("moved here", "text/plain");
  });
  lb.http.Get("/to-file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd");
  });
  ASSERT_TRUE(lb.start());

  auto moved = vz::http::get({.url = lb.url("/old")});
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body, "moved here");
  ASSERT_NE(vz::http::find_header(moved->headers, "X-Final"), nullptr);  // headers are those of the final response
  // Location was sent only with the 302, so its absence shows the first response's headers were
  // dropped.
  EXPECT_EQ(vz::http::find_header(moved->headers, "Location"), nullptr);

  // With following turned off, the 302 is the answer itself, not an error.
  auto kept = vz::http::get({.url = lb.url("/old"), .follow_redirects = false});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->status, 302);

  // Each of these three calls fails: the scheme is not http, whether it comes from a Location
  // header or from the request itself.
  EXPECT_FALSE(vz::http::get({.url = lb.url("/to-file")}).has_value());
  EXPECT_FALSE(vz::http::get({.url = "file:///etc/passwd"}).has_value());
  EXPECT_FALSE(vz::http::get({.url = "ftp://127.0.0.1/x"}).has_value());
}

TEST(Http, SameOriginRedirectsStayOnTheFirstOrigin) {
  // A second server on its own port: a different origin from `lb`, although both are on 127.0.0.1.
  vz::testing::LoopbackServer other;
  other.http.Get("/elsewhere", [&](const httplib::Request&, httplib::Response& res) { res.set_content("other", "text/plain"); });
  ASSERT_TRUE(other.start());
  vz::testing::LoopbackServer lb;
  lb.http.Get("/near", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
  lb.http.Get("/new", [&](const httplib::Request&, httplib::Response& res) { res.set_content("same", "text/plain"); });
  lb.http.Get("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.url("/elsewhere")); });
  ASSERT_TRUE(lb.start());

  auto near = vz::http::get({.url = lb.url("/near"), .same_origin_redirects = true});
  ASSERT_TRUE(near.has_value()) << near.error();
  EXPECT_EQ(near->body, "same");
  // The redirect leads to the other port, so with the rule on, the call fails with
  // kOtherOriginRedirect instead of following.
  auto away = vz::http::get({.url = lb.url("/away"), .same_origin_redirects = true});
  ASSERT_FALSE(away.has_value());
  EXPECT_EQ(away.error(), vz::http::kOtherOriginRedirect);
  EXPECT_EQ(vz::http::get({.url = lb.url("/away")})->body, "other");  // without the rule, it follows
}

namespace {

// "/endless": a body that only the client's limit ends.
void serve_endless(httplib::Server& server) {
  // Each call of the provider writes another 64 KiB of spaces and returns what sink.write answers,
  // so the stream ends only once the client stops reading.
  server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      static const std::string block(64 << 10, ' ');
      return sink.write(block.data(), block.size());
    });
  });
}

// This process's resident memory in KiB.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

TEST(Http, AWholeBodyPastItsLimitFailsWithoutBeingHeld) {
  vz::testing::LoopbackServer lb;
  serve_endless(lb.http);
  ASSERT_TRUE(lb.start());
  // 1 << 20 is 1048576 bytes, the number the error text names.
  auto r = vz::http::get({.url = lb.url("/endless"), .max_body_bytes = 1 << 20});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "response body larger than 1048576 bytes");
}

TEST(Http, MemoryOfLargeRepliesGoesBackOnceTheyAreDropped) {
  vz::testing::LoopbackServer lb;
  serve_endless(lb.http);
  ASSERT_TRUE(lb.start());
  (void)vz::http::get({.url = lb.url("/endless"), .max_body_bytes = 1 << 20});
  const long before = resident_kib();
  // Capped at the default 8 MiB on eight threads at once, several rounds: each thread's allocator
  // arena would keep the pages of its largest body.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] { EXPECT_FALSE(vz::http::get({.url = lb.url("/endless")}).has_value()); });
    for (auto& thread : threads) thread.join();
  }
  const long after = resident_kib();
  RecordProperty("resident_growth_kib", std::to_string(after - before));
  // Eight threads each keeping an 8 MiB body would hold 64 MiB; the 48 MiB bound sits below that,
  // yet leaves room for ordinary noise.
  EXPECT_LT(after - before, 48 * 1024) << "resident " << before << " KiB before, " << after << " KiB after";
}

TEST(Http, StreamedBodyArrivesInPiecesAndCanBeStopped) {
  vz::testing::LoopbackServer lb;
  const std::string big(1 << 20, 'z');
  lb.http.Get("/big", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "audio/mpeg"); });
  lb.http.Get("/empty", [&](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  ASSERT_TRUE(lb.start());

  std::string collected;
  long status = 0;
  int responses = 0;
  // on_response comes first, once, with the status and headers; on_body then gets the body in
  // pieces. Returning true from either keeps the transfer going.
  auto whole = vz::http::get_streamed({.url = lb.url("/big")},
                                      {.on_response = [&](long s, const vz::http::Headers&) {
                                         status = s;
                                         ++responses;
                                         return true;
                                       },
                                       .on_body = [&](std::string_view p) {
                                         collected.append(p);
                                         return true;
                                       }});
  ASSERT_TRUE(whole.has_value()) << whole.error();
  EXPECT_EQ(*whole, vz::http::StreamEnd::complete);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(responses, 1);
  EXPECT_EQ(collected, big);

  size_t got = 0;
  // Returning false from the first piece stops the download: the result is StreamEnd::stopped, a
  // value rather than an error, and fewer than 1 MiB bytes were seen.
  auto stopped = vz::http::get_streamed({.url = lb.url("/big")}, {.on_body = [&](std::string_view p) {
                                                                    got += p.size();
                                                                    return false;
                                                                  }});
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(*stopped, vz::http::StreamEnd::stopped);
  EXPECT_LT(got, big.size());

  bool body_seen = false;
  // Refusing in on_response stops the transfer before any piece reaches on_body; the assignment
  // inside its return would set the flag if one did.
  auto refused = vz::http::get_streamed({.url = lb.url("/big")},
                                        {.on_response = [](long, const vz::http::Headers&) { return false; },
                                         .on_body = [&](std::string_view) { return body_seen = true; }});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, vz::http::StreamEnd::stopped);
  EXPECT_FALSE(body_seen);

  long empty_status = 0;
  // A 204 has no body; on_response still sees its status, and the call ends with a value although
  // no on_body is given.
  auto empty = vz::http::get_streamed({.url = lb.url("/empty")}, {.on_response = [&](long s, const vz::http::Headers&) {
                                                                     empty_status = s;
                                                                     return true;
                                                                   }});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty_status, 204);
}

TEST(Http, SilentServerEndsInTimeOutAndRefusedConnectionInError) {
  vz::testing::SilentPeer silent;
  const auto start = std::chrono::steady_clock::now();
  // The 300 ms total timeout is what ends the wait on a peer that never answers; the 5 s bound
  // below only catches a hang.
  auto res = vz::http::get({.url = silent.origin() + "/", .connect_timeout = 1s, .total_timeout = 300ms});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(res.has_value());
  EXPECT_NE(res.error().find("Timeout"), std::string::npos) << res.error();
  EXPECT_LT(took, 5s);

  // Port 1 on loopback has no listener.
  auto refused = vz::http::get({.url = "http://127.0.0.1:1/"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
}

// Whether a failed POST may have reached the peer: only a connection never made says no.
TEST(Http, AFailedPostSaysWhetherThePeerMayHaveIt) {
  const vz::Json body = {{"n", 1}};
  // Closing the listener leaves its port with nobody listening, so a connection there is refused.
  vz::testing::Listener closed = vz::testing::listen_on_loopback(1);
  ::close(closed.fd);
  vz::testing::SilentPeer silent;
  // Takes the request whole, then hangs up without a word.
  vz::testing::Listener hangs_up = vz::testing::listen_on_loopback(4);
  // The reader takes bytes until the body's end, `"n":1}`, has arrived, then closes without a
  // reply: the request was whole at the peer.
  std::thread reader([fd = hangs_up.fd] {
    const int peer = ::accept(fd, nullptr, nullptr);
    std::string got;
    char buf[512];
    // The search comes before each read, so once the body's end is in, the loop stops instead of
    // blocking for more bytes.
    for (ssize_t n; got.find("\"n\":1}") == std::string::npos && (n = ::read(peer, buf, sizeof buf)) > 0;) got.append(buf, n);
    ::close(peer);
  });
  struct Case { std::string name, url; bool may_have_arrived; };
  const std::vector<Case> cases = {
      {"nobody listens", "http://127.0.0.1:" + std::to_string(closed.port) + "/", false},
      {"no answer in time", silent.origin() + "/", true},
      {"hung up after the request", "http://127.0.0.1:" + std::to_string(hangs_up.port) + "/", true},
  };
  for (const auto& c : cases) {
    // The error here is a structure with a text and a may_have_arrived flag; only a refused
    // connection gives false.
    auto res = vz::http::post_json_once({.url = c.url, .connect_timeout = 2s, .total_timeout = 500ms}, body);
    ASSERT_FALSE(res.has_value()) << c.name;
    EXPECT_FALSE(res.error().text.empty()) << c.name;
    EXPECT_EQ(res.error().may_have_arrived, c.may_have_arrived) << c.name << ": " << res.error().text;
  }
  // The third case's request is what lets the reader's accept return, so the join comes after the
  // loop.
  reader.join();
  ::close(hangs_up.fd);
}

TEST(Http, StatusTexts) {
  // The code followed by its reason phrase; a code without one, such as 599, gets "<unknown status
  // code>".
  EXPECT_EQ(vz::http::status_text(404), "404 Not Found");
  EXPECT_EQ(vz::http::status_text(206), "206 Partial Content");
  EXPECT_EQ(vz::http::status_text(599), "599 <unknown status code>");
}

TEST(Http, RedirectsCanBeHeldToHttpsAndAnEmptyPostIsUntyped) {
  vz::testing::LoopbackServer lb;
  std::mutex m;
  std::string type, length;
  lb.http.Get("/old", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
  lb.http.Get("/new", [&](const httplib::Request&, httplib::Response& res) { res.set_content("new", "text/plain"); });
  lb.http.Post("/pair", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    type = req.has_header("Content-Type") ? req.get_header_value("Content-Type") : "(none)";
    length = req.get_header_value("Content-Length");
    res.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(lb.start());

  EXPECT_TRUE(vz::http::get({.url = lb.url("/old")}).has_value());
  // The loopback server speaks plain http, so with https_redirects_only even a same-origin
  // redirect fails the call.
  EXPECT_FALSE(vz::http::get({.url = lb.url("/old"), .https_redirects_only = true}).has_value());

  // An empty body goes out with no Content-Type header and Content-Length "0".
  auto posted = vz::http::post({.url = lb.url("/pair")}, "");
  ASSERT_TRUE(posted.has_value()) << posted.error();
  std::lock_guard lock(m);
  EXPECT_EQ(type, "(none)");
  EXPECT_EQ(length, "0");
}
