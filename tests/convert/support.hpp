#pragma once
// What the conversion tests share: a throw-away folder, the fixtures, whole-file helpers, a way
// to run a command-line tool and read what it prints, and the program's own sealing, reading and
// encoding gathered into whole values.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../audio/decoded.hpp"
#include "convert/clip.hpp"
#include "convert/containers.hpp"
#include "convert/seal.hpp"
#include "convert/transcode.hpp"

namespace vz::convert::testing {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& name) {
  return fs::path(VEVOZODID_BINARY_DIR) / "fixtures" / "convert" / name;
}

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spill(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// stdout of a shell command line; the exit status must be 0.
inline std::string run_tool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline fs::path make_temp_dir() {
  std::string dir = (fs::temp_directory_path() / "vz-convert-test-XXXXXX").string();
  EXPECT_NE(::mkdtemp(dir.data()), nullptr);
  return dir;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// A container sealed at `path` by the conversion's writer: open, or gated to `recipients`. Its bytes.
inline std::string seal_file(const fs::path& path, std::string_view payload, std::string_view extension,
                             const std::vector<Recipient>& recipients = {}) {
  const bool open = recipients.empty();
  SealingWriter writer(path.string(), extension, open ? zaduzored::AccessPolicy{zaduzored::OpenAccess{}} : gated_access(recipients),
                       open);
  auto sealed = writer.write(payload);
  if (sealed) sealed = writer.finish(recipients);
  EXPECT_TRUE(sealed) << path << ": " << sealed.error();
  return slurp(path);
}

// The reference the opening reader is held to: the file read whole and decoded in one piece, with
// the same error texts.
inline std::expected<zaduzored::WxkFile, std::string> whole_wxk_file(const std::string& path) {
  auto bytes = read_container_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  auto file = zaduzored::decode_wxk_file(zaduzored::as_bytes(*bytes));
  if (!file) return std::unexpected("not a valid .wxk: " + file.error());
  return file;
}

// Everything a clip or an encoding reads from `path`, joined.
inline std::expected<audio::testing::DecodedAudio, std::string> decoded_source(const std::string& path) {
  audio::testing::DecodedAudio audio;
  if (auto decoded = decode_clip_source(path, audio::testing::append_to(audio)); !decoded)
    return std::unexpected(std::move(decoded).error());
  return audio;
}

// The payload a conversion seals, joined.
struct Payload {
  std::string bytes;
  std::string extension;
};
inline std::expected<Payload, std::string> payload_of(const std::string& input, std::string_view quality) {
  auto plan = plan_payload(input, quality);
  if (!plan) return std::unexpected(std::move(plan).error());
  Payload payload{{}, plan->extension};
  auto made = stream_payload(input, *plan, [&](std::string_view bytes) -> std::expected<void, std::string> {
    payload.bytes += bytes;
    return {};
  });
  if (!made) return std::unexpected(std::move(made).error());
  return payload;
}

// A 16-bit WAV file of `samples` written by the clip's writer.
inline void write_wav(const fs::path& path, std::span<const float> samples, uint16_t channels, uint32_t rate) {
  auto writer = WavWriter::create(path.string(), channels, rate);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->write(samples));
  ASSERT_TRUE(writer->commit());
}

}  // namespace vz::convert::testing
