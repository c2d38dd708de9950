#include "library/folder_picker.hpp"

#include "common/text.hpp"

namespace vz::library {

std::expected<std::optional<std::string>, std::string> cmd_pick_folder(shell::AppHandle& app) {
  auto answer = shell::ask_dialog(app, shell::DialogRequest{.kind = shell::DialogRequest::Kind::folder});
  if (answer && *answer) return text::lossy_utf8(**answer);
  return answer;
}

}  // namespace vz::library
