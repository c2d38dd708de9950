#include "shell/drops.hpp"

#include <gtest/gtest.h>

#include "shell/bridge.hpp"
#include "shell/bridge_scripts.hpp"

namespace vz::shell {
namespace {

TEST(Drops, ReadsLocalFilesOfAUriList) {
  struct Case {
    const char* list;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"file:///music/a.mp3\r\nfile:///music/b.flac\r\n", {"/music/a.mp3", "/music/b.flac"}},
      {"file:///music/a.mp3", {"/music/a.mp3"}},  // no line end after the last item
      {"file:///music/My%20Song%20%C3%A9t%C3%A9.MP3\n", {"/music/My Song été.MP3"}},
      {"# a comment\r\n\r\nfile:///x.wav\r\n", {"/x.wav"}},
      {"file://localhost/x.wav\r\n", {"/x.wav"}},
      // Not files here: a web link, a file on another host, something that is no URI at all.
      {"https://example.com/a.mp3\r\nfile://otherhost/x.wav\r\n/plain/path\r\nfile:///kept.ogg\r\n", {"/kept.ogg"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dropped_paths(c.list), c.paths) << c.list;
}

TEST(Drops, PayloadsAndThePageHook) {
  EXPECT_EQ(to_compact(drag_drop_payload(DragPhase::enter)), R"({"type":"enter","paths":[]})");
  EXPECT_EQ(to_compact(drag_drop_payload(DragPhase::leave)), R"({"type":"leave","paths":[]})");
  EXPECT_EQ(to_compact(drag_drop_payload(DragPhase::drop, {"/a b.mp3", "/c.wxk"})),
            R"({"type":"drop","paths":["/a b.mp3","/c.wxk"]})");
  // The page's onDragDrop listens to the event the shell sends.
  EXPECT_NE(bridge_script("0123").find("\"" + std::string(kDragDropEvent) + "\""), std::string_view::npos);
  // The shell's own drag-region script posts to the handler the shell registers in its world.
  EXPECT_NE(drag_region_script().find("\"" + std::string(kDragRegionHandler) + "\""), std::string_view::npos);
}

}  // namespace
}  // namespace vz::shell
