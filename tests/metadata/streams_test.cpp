#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/streams.hpp"

using namespace vz::metadata;

namespace {

std::string random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

std::string file_of(const std::string& bytes, const std::string& name) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vz-streams-" + std::to_string(::getpid()) + "-" + name)).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string text(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }

// Equal bytes, or where they first differ (the bytes themselves would fill the screen).
testing::AssertionResult same(std::string_view got, std::string_view want) {
  if (got == want) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return testing::AssertionFailure() << got.size() << " bytes against " << want.size() << ", first difference at " << i;
}

// What a stream should answer for n bytes at `at`.
std::string expected(const std::string& bytes, uint64_t at, size_t n) {
  return at >= bytes.size() ? std::string() : bytes.substr(static_cast<size_t>(at), n);
}

}  // namespace

// Reads in any order, of any length (within a page, across windows, larger than a window, past the
// end), answer the file's bytes, from a file on disk as from bytes held; and what TagLib was handed
// earlier keeps its bytes however the windows are loaded later.
TEST(ReadOnlyStreams, AnswerTheBytesInAnyOrderAndKeepWhatWasHandedOut) {
  for (const size_t size : {size_t{20000}, size_t{700000}}) {
    SCOPED_TRACE(size);
    const std::string bytes = random_bytes(size, 7);
    const std::string path = file_of(bytes, std::to_string(size));
    PreadStream file(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
    SpanStream span(bytes);
    ASSERT_EQ(file.length(), static_cast<long>(size));

    std::mt19937 rng(11);
    const auto offset = [&]() -> uint64_t {
      switch (rng() % 4) {
        case 0: return rng() % 4096;                        // the head
        case 1: return size - 1 - rng() % std::min<size_t>(size, 9000);  // the tail
        case 2: return rng() % (size + 100);                // anywhere, past the end too
        default: return size / 2 + rng() % 70000;           // on from the middle
      }
    };
    const auto length = [&]() -> size_t {
      switch (rng() % 4) {
        case 0: return rng() % 16;
        case 1: return rng() % 5000;
        case 2: return rng() % 70000;
        default: return 60000 + rng() % 200000;  // larger than a window
      }
    };
    struct Kept {
      TagLib::ByteVector v;
      std::string want;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < 3000; ++i) {
      const uint64_t at = offset();
      const size_t n = length();
      const std::string want = expected(bytes, at, n);
      SCOPED_TRACE(testing::Message() << "read " << i << " at " << at << ", " << n << " bytes");
      for (ReadOnlyStream* s : {static_cast<ReadOnlyStream*>(&file), static_cast<ReadOnlyStream*>(&span)}) {
        switch (i % 3) {
          case 0: {
            s->seek(static_cast<long>(at));
            TagLib::ByteVector v = s->readBlock(n);
            ASSERT_TRUE(same(text(v), want));
            if (at < size) {
              ASSERT_EQ(s->tell(), static_cast<long>(at + want.size()));
            }
            if (i % 7 == 0) kept.push_back({v, want});
            break;
          }
          case 1: ASSERT_TRUE(same(s->view(at, std::min(n, kViewMax)), expected(bytes, at, std::min(n, kViewMax)))); break;
          default: ASSERT_TRUE(same(s->copy(at, n), want)); break;
        }
      }
    }
    for (const Kept& k : kept) ASSERT_TRUE(same(text(k.v), k.want));
    std::filesystem::remove(path);
  }
}

// Reading on past a window's end and back into it, as a tag and the frames after it are read,
// answers the same bytes as a fresh stream.
TEST(ReadOnlyStreams, AWindowGrownAndMovedAnswersAsAFreshStream) {
  const std::string bytes = random_bytes(300000, 3);
  const std::string path = file_of(bytes, "grow");
  PreadStream file(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
  for (uint64_t at = 10; at < 200000; at += 6000) {
    file.seek(static_cast<long>(at));
    ASSERT_TRUE(same(text(file.readBlock(9000)), bytes.substr(at, 9000))) << at;
    ASSERT_TRUE(same(file.view(at - 10, 20), bytes.substr(at - 10, 20))) << at;
    ASSERT_TRUE(same(file.view(bytes.size() - 128, 128), bytes.substr(bytes.size() - 128))) << at;
  }
  std::filesystem::remove(path);
}
