/*
 * Checks that mime_type_for picks a content type from a path's extension, case-insensitively. It
 * falls back to application/octet-stream when the extension is unknown, the path is empty, or the
 * only dot is in a folder name.
 */
#include "shell/mime.hpp"

#include <gtest/gtest.h>

namespace vz::shell {
namespace {

TEST(Mime, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/main-k8bjmI_r.js", "text/javascript"},
      {"/assets/useTranslation-BX4oTv26.css", "text/css"},
      {"/icon.SVG", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/assets.d/noext", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  // The path is streamed into the failure message, so a mismatch names its row.
  for (const auto& [key, type] : cases) EXPECT_EQ(mime_type_for(key), type) << key;
}

}  // namespace
}  // namespace vz::shell
