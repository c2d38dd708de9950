// A bearer token leaves no copy behind in the header lists handed to libcurl: every list is seen
// as it is freed, and none may still hold the token then.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string_view>

#include "common/http.hpp"
#include "loopback_server.hpp"

namespace {

constexpr std::string_view kToken = "tok-5f1c2a9e7b";
std::atomic<int> lists_freed{0};
std::atomic<int> lists_with_token{0};

}  // namespace

// Takes the place of libcurl's for this program; the list is read as the client leaves it.
extern "C" void curl_slist_free_all(curl_slist* list) {
  using Free = void (*)(curl_slist*);
  static const auto real = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "curl_slist_free_all"));
  if (list) ++lists_freed;
  for (curl_slist* node = list; node; node = node->next)
    if (std::string_view(node->data).find(kToken) != std::string_view::npos) ++lists_with_token;
  real(list);
}

namespace {

TEST(HttpToken, NoHeaderListOutlivesTheRequestWithTheToken) {
  vz::testing::LoopbackServer lb;
  std::mutex m;
  std::string seen;
  const auto answer = [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    seen = req.get_header_value("Authorization");
    res.set_content("ok", "text/plain");
  };
  lb.http.Get("/s", answer);
  lb.http.Post("/s", answer);
  ASSERT_TRUE(lb.start());

  const vz::SecretBytes token{kToken};
  const vz::http::StreamHandlers ignore{.on_body = [](std::string_view) { return true; }};
  const std::pair<const char*, std::function<bool(const vz::http::Request&)>> calls[] = {
      {"get", [&](const auto& r) { return vz::http::get(r).has_value(); }},
      {"post", [&](const auto& r) { return vz::http::post(r, "x").has_value(); }},
      {"post_json", [&](const auto& r) { return vz::http::post_json(r, vz::Json::object()).has_value(); }},
      {"get_streamed", [&](const auto& r) { return vz::http::get_streamed(r, ignore).has_value(); }},
      {"post_streamed", [&](const auto& r) { return vz::http::post_streamed(r, "x", ignore).has_value(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    vz::http::Request request{.url = lb.url("/s")};
    vz::http::add_bearer(request, token);
    lists_freed = 0;
    lists_with_token = 0;
    ASSERT_TRUE(call(request));
    vz::http::wipe_headers(request);
    {
      std::lock_guard lock(m);
      EXPECT_EQ(seen, "Bearer " + std::string(kToken)) << "the token must still be sent";
      seen.clear();
    }
    EXPECT_GE(lists_freed.load(), 1) << "no header list was freed";
    EXPECT_EQ(lists_with_token.load(), 0) << "header lists freed with the token still in them";
  }
}

}  // namespace
