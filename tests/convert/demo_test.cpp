// The demo track: sealed once, reused untouched, resealed when what is there is not a container.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "convert/commands.hpp"
#include "demo/commands.hpp"
#include "support.hpp"

using namespace vz;
using namespace vz::convert::testing;

namespace {

class Demo : public TempDir {
 protected:
  // Resources come from the source tree, so the real demo resource is sealed.
  const fs::path resources = VEVOZODID_SOURCE_DIR;
  // A home under the temporary directory keeps the user's real home untouched.
  fs::path home() const { return dir_ / "home"; }
  files::DataFolder data() const { return files::DataFolder::under(home()); }
  fs::path container() const { return home() / ".vevozodid" / "demo" / "demo-track.wxk"; }
  // The stat result is zero-initialised and its return is not checked, so a failed stat reads as
  // time zero.
  struct timespec mtime() const {
    struct stat st{};
    ::stat(container().c_str(), &st);
    return st.st_mtim;
  }
};

}  // namespace

TEST_F(Demo, SealedOnceThenLeftAlone) {
  auto first = demo::prepare_demo_track(resources, data());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->path, container().string());
  EXPECT_EQ(first->title, "Glass Orchard");
  EXPECT_EQ(first->artist, "VevoZodid Studio");
  EXPECT_TRUE(first->artwork && first->artwork->starts_with("data:image/png;base64,"));
  EXPECT_TRUE(first->lyrics && first->lyrics->find("orchard") != std::string::npos);
  EXPECT_NEAR(first->duration_seconds, 32, 1.5);
  // The data folder is created with owner-only permissions and no access for group or others.
  EXPECT_EQ((fs::status(home() / ".vevozodid").permissions() & fs::perms::all), fs::perms::owner_all);

  // The container holds the resource itself, sealed open.
  auto plaintext = convert::playable_open_wxk(first->path);
  ASSERT_TRUE(plaintext) << plaintext.error();
  // The sealed open container decrypts to the resource file byte for byte.
  EXPECT_EQ(std::string((*plaintext)->begin(), (*plaintext)->end()), slurp(resources / demo::kDemoResource));

  const std::string bytes = slurp(container());
  const auto stamp = mtime();
  // A second call must not rewrite a good container: bytes and modification time, to the
  // nanosecond, stay the same.
  ASSERT_TRUE(demo::prepare_demo_track(resources, data()));
  EXPECT_EQ(slurp(container()), bytes);
  EXPECT_EQ(mtime().tv_sec, stamp.tv_sec);
  EXPECT_EQ(mtime().tv_nsec, stamp.tv_nsec);
}

TEST_F(Demo, AHalfWrittenContainerIsSealedAgain) {
  ASSERT_TRUE(demo::prepare_demo_track(resources, data()));
  const std::string whole = slurp(container());
  // Cutting the container in half leaves something that does not decode, so the next call seals it
  // again to full size and it plays.
  spill(container(), whole.substr(0, whole.size() / 2));
  ASSERT_TRUE(demo::prepare_demo_track(resources, data()));
  EXPECT_TRUE(convert::playable_open_wxk(container().string()));
  EXPECT_EQ(slurp(container()).size(), whole.size());
}

TEST_F(Demo, WithoutTheResource) {
  const fs::path no_resources = dir_ / "empty";
  // With neither resource nor container there is nothing to offer, so the read error is returned.
  auto missing = demo::prepare_demo_track(no_resources, data());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("read demo mp3: No such file")) << missing.error();

  // An existing container is answered with the fixed texts.
  ASSERT_TRUE(demo::prepare_demo_track(resources, data()));
  // With a container in place but no resource, the answer uses the fixed title and artist, a zero
  // duration and no artwork or lyrics, since no tags are read.
  auto kept = demo::prepare_demo_track(no_resources, data());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->title, demo::kDemoTitle);
  EXPECT_EQ(kept->artist, demo::demo_artist());
  EXPECT_EQ(kept->duration_seconds, 0);
  EXPECT_FALSE(kept->artwork || kept->lyrics);
}

TEST_F(Demo, AnUnreadableResourceNeverWaitsAndLeavesADamagedContainerAsItIs) {
  // The resource is a FIFO nobody writes to: reading it must not wait.
  const fs::path fifo_resources = dir_ / "fifo";
  fs::create_directories((fifo_resources / demo::kDemoResource).parent_path());
  // A FIFO with no writer would block an ordinary open or read, so the call must check for a
  // regular file first and return "not a regular file".
  ASSERT_EQ(::mkfifo((fifo_resources / demo::kDemoResource).c_str(), 0600), 0);
  auto refused = demo::prepare_demo_track(fifo_resources, data());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "read demo mp3: not a regular file");

  // A container that does not decode is used as it is when there is nothing to seal again.
  spill(container(), "damaged");
  // With the resource unusable, as a FIFO or as missing, the damaged container is returned as it
  // stands and its bytes stay "damaged".
  for (const fs::path& resources : {fifo_resources, dir_ / "empty"}) {
    auto kept = demo::prepare_demo_track(resources, data());
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->path, container().string());
    EXPECT_EQ(kept->title, demo::kDemoTitle);
    EXPECT_EQ(slurp(container()), "damaged");
  }
}

TEST_F(Demo, AFolderAtThePathCountsAsThereAndNoHomeIsAnError) {
  // A directory at the container path counts as an existing container and is left as a directory.
  fs::create_directories(container());
  auto answered = demo::prepare_demo_track(resources, data());
  ASSERT_TRUE(answered);
  EXPECT_TRUE(fs::is_directory(container()));
  // A default DataFolder has no home, which is refused before anything is sealed.
  EXPECT_EQ(demo::prepare_demo_track(resources, files::DataFolder()).error(), "no home directory");
}
