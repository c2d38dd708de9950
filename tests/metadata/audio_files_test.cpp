/*
 * Checks audio_file_kind, which sorts a path by the extension of its last component, ignoring
 * case, into convertible, container or other. It also checks that the page's drop list in drops.ts
 * names the same convertible extensions, in the same order, and the same container extension.
 */
#include "metadata/audio_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace vz::metadata;

namespace {

TEST(AudioFiles, KindByTheLastComponentsExtension) {
  struct Case { const char* path; AudioFileKind kind; };
  // Only the final extension counts ("x.wxk.mp3" is convertible). A name that is only an
  // extension, a trailing dot or slash, a non-ASCII extension byte, or an extension on a parent
  // folder all give other.
  const Case cases[] = {
      {"/m/Song.MP3", AudioFileKind::convertible},    {"/m/a.b.flac", AudioFileKind::convertible},
      {"/m/caf\xe9.mp3", AudioFileKind::convertible}, {"relative.Ogg", AudioFileKind::convertible},
      {"/m/x.Wxk", AudioFileKind::container},         {"/m/x.wxk.mp3", AudioFileKind::convertible},
      {"/m/x.mp3.wxk", AudioFileKind::container},     {"/m/x.opus", AudioFileKind::other},
      {"/m/.mp3", AudioFileKind::other},              {"/m/.wxk", AudioFileKind::other},
      {"/m/README", AudioFileKind::other},            {"/m/trail.", AudioFileKind::other},
      {"/m/ok.mp\xe9", AudioFileKind::other},         {"/m.mp3/x", AudioFileKind::other},
      {"/m/..", AudioFileKind::other},                {"/m/x.wxk/", AudioFileKind::other},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_file_kind(c.path), c.kind) << c.path;
  // A container counts as playable but not convertible.
  EXPECT_TRUE(is_playable_file("/m/x.WXK"));
  EXPECT_FALSE(is_convertible_file("/m/x.WXK"));
  EXPECT_TRUE(is_container_file("/m/x.WXK"));
  EXPECT_FALSE(is_playable_file("/m/x.txt"));
}

// The page takes dropped files by its own list: it must name the same audio and container.
TEST(AudioFiles, ThePagesDropListIsTheConvertibleList) {
  const std::string path = std::string(VEVOZODID_SOURCE_DIR) + "/ui/src/app/drops.ts";
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  std::smatch list;
  // The list is taken as the text between the brackets, so it must hold no "]"; each double-quoted
  // item inside is then collected in order and compared as a whole vector.
  ASSERT_TRUE(std::regex_search(source, list, std::regex(R"(export const DROP_EXTENSIONS = \[([^\]]*)\])")))
      << "no DROP_EXTENSIONS list in " << path;
  const std::string items = list[1];
  std::vector<std::string> page;
  const std::regex item(R"re("([^"]*)")re");
  for (std::sregex_iterator it(items.begin(), items.end(), item), last; it != last; ++it) page.push_back((*it)[1]);
  const std::vector<std::string> ours(std::begin(kConvertibleExtensions), std::end(kConvertibleExtensions));
  EXPECT_EQ(page, ours) << "the page's list: " << items;
  std::smatch container;
  ASSERT_TRUE(std::regex_search(source, container, std::regex(R"re(export const CONTAINER_EXTENSION = "([^"]*)")re")))
      << "no CONTAINER_EXTENSION in " << path;
  EXPECT_EQ(container[1].str(), kContainerExtension);
}

}  // namespace
