#pragma once
// A file written as given, created or truncated: what a test lays out for the program to read.
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vz::testing {

inline std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return std::unexpected("cannot write " + path.string());
  return {};
}

}  // namespace vz::testing
