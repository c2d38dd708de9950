/*
 * Checks to_shell_context, which turns a generated context into what the shell uses. The main
 * window's size comes out as whole numbers, with the window image carried along. pages resolves a
 * route to its asset, giving HTML pages a policy that carries a script hash and giving scripts
 * none. permit answers grant checks, allowing the main window and returning the ACL text for
 * "mini".
 */
#include <gtest/gtest.h>

#include "config/shell_context.hpp"
#include "shell/bridge.hpp"
#include "shell/origin.hpp"

namespace vz::config {
AssetTable fixture_assets();
}

namespace vz::config {
namespace {

TEST(ShellContext, CarriesTheWindowThePagesAndTheCheck) {
  const shell::ShellContext s = to_shell_context(generate_context(fixture_assets()));
  EXPECT_EQ(s.main_window.label, "main");
  EXPECT_EQ(s.main_window.page, "index.html");
  EXPECT_EQ(s.main_window.title, "VevoZodid");
  EXPECT_EQ(s.main_window.width, 1024);
  EXPECT_EQ(s.main_window.height, 640);
  EXPECT_EQ(s.main_window.min_width, 720);
  EXPECT_EQ(s.main_window.min_height, 480);
  EXPECT_TRUE(s.main_window.centered && s.main_window.visible);
  ASSERT_TRUE(s.window_image);
  EXPECT_EQ(s.window_image->pixels.size(), 1024u);

  // "/mini" resolves to the mini page, whose policy includes a sha256 script hash.
  auto page = s.pages("/mini");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->key, "/mini.html");
  ASSERT_TRUE(page->content_security_policy);
  EXPECT_NE(page->content_security_policy->find("script-src 'self' 'unsafe-inline' 'sha256-"), std::string::npos);
  auto script = s.pages("/assets/main-F1.js");
  ASSERT_TRUE(script);
  // Non-page assets such as scripts are served without a content security policy.
  EXPECT_FALSE(script->content_security_policy);

  EXPECT_TRUE(s.permit(shell::kOpListen, "main", shell::kAppOrigin));
  // The same operation from the mini window is refused with the ACL message.
  EXPECT_EQ(s.permit(shell::kOpListen, "mini", shell::kAppOrigin).error(),
            "Command shell:event|listen not allowed by ACL");
}

}  // namespace
}  // namespace vz::config
