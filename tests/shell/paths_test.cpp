#include "shell/paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vz::shell {
namespace {

TEST(GpuRenderNode, FoundOnlyAsARenderNodeEntry) {
  const auto root = std::filesystem::temp_directory_path() / ("vz-dri-" + std::to_string(getpid()));
  struct Case {
    std::vector<std::string> entries;  // empty: the folder is missing
    bool expected;
  };
  const Case cases[] = {
      {{}, false},                             // no /dev/dri at all (a container, Xvfb)
      {{"card0", "by-path"}, false},           // a display device without a render node
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(root);
    if (!c.entries.empty()) std::filesystem::create_directories(root);
    for (const auto& entry : c.entries) std::ofstream(root / entry).put('\n');
    EXPECT_EQ(has_gpu_render_node(root), c.expected) << (c.entries.empty() ? "missing" : c.entries.back());
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vz::shell
