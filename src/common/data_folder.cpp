#include "common/data_folder.hpp"

#include "common/files.hpp"

namespace vz::files {

std::filesystem::path data_folder(const std::filesystem::path& home) { return home / ".vevozodid"; }

std::expected<std::filesystem::path, std::string> ensure_data_folder(const std::filesystem::path& home,
                                                                     std::string* mode_kept) {
  if (home.empty()) return std::unexpected(std::string("no home directory"));
  std::filesystem::path dir = data_folder(home);
  if (auto made = ensure_dir(dir, /*private_mode=*/true, mode_kept); !made) return std::unexpected(std::move(made).error());
  return dir;
}

std::expected<std::filesystem::path, std::string> ensure_data_folder() { return ensure_data_folder(home_dir()); }

}  // namespace vz::files
