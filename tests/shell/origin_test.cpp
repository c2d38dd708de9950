#include "shell/origin.hpp"

#include <gtest/gtest.h>

namespace vz::shell {
namespace {

TEST(Origin, PageUrls) {
  EXPECT_EQ(page_url("index.html"), "vevozodid://localhost/index.html");
  EXPECT_EQ(page_url("/mini.html"), "vevozodid://localhost/mini.html");
}

TEST(Origin, AppOriginIsExact) {
  EXPECT_TRUE(is_app_origin("vevozodid://localhost/"));
  EXPECT_TRUE(is_app_origin("vevozodid://localhost/assets/main.js"));
  // A port, a longer host, another host, another scheme or a missing // each fail the match, so
  // this is a whole-origin comparison and not a prefix check.
  EXPECT_FALSE(is_app_origin("vevozodid://localhost:1/"));
  EXPECT_FALSE(is_app_origin("vevozodid://localhost.evil/"));
  EXPECT_FALSE(is_app_origin("vevozodid://evil/"));
  EXPECT_FALSE(is_app_origin("http://localhost/"));
  EXPECT_FALSE(is_app_origin("vevozodid:localhost/"));
}

TEST(Origin, NavigationVerdicts) {
  struct Case {
    const char* uri;
    bool gesture;
    Navigation inside;
    Navigation new_window;
  };
  // Each row gives the verdict inside the window and then for a new window. From inside, only
  // https with a user gesture is sent to the browser. A new window sends any https address there
  // with or without a gesture, and blocks even the app's own pages.
  const Case cases[] = {
      {"vevozodid://localhost/mini.html", false, Navigation::allow, Navigation::block},
      {"https://example.test/pair", true, Navigation::open_in_browser, Navigation::open_in_browser},
      {"https://example.test/pair", false, Navigation::block, Navigation::open_in_browser},
      {"http://example.test/", true, Navigation::block, Navigation::block},
      {"file:///home/user/song.mp3", true, Navigation::block, Navigation::block},
      {"javascript:alert(1)", true, Navigation::block, Navigation::block},
      {"about:blank", false, Navigation::block, Navigation::block},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigation_verdict(c.uri, c.gesture), c.inside) << c.uri << " gesture " << c.gesture;
    EXPECT_EQ(new_window_verdict(c.uri), c.new_window) << c.uri;
  }
}

}  // namespace
}  // namespace vz::shell
