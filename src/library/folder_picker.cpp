/*
 * Shows one native folder dialog and answers the chosen path as text.
 */
#include "library/folder_picker.hpp"

#include "common/text.hpp"

namespace vz::library {

std::expected<std::optional<std::string>, std::string> cmd_pick_folder(dialogs::DialogHost& app) {
  auto answer = dialogs::ask_dialog(app, dialogs::DialogRequest{.kind = dialogs::DialogRequest::Kind::folder});
  // A chosen path is made lossy UTF-8; a cancel or a failure passes through as it came.
  if (answer && *answer) return text::lossy_utf8(**answer);
  return answer;
}

}  // namespace vz::library
