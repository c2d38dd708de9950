#pragma once
// File drops on a web view, without GTK: the drag's item list as the desktop hands it over
// ("text/uri-list") read into absolute paths, and the notification a page receives.
//
// The page learns of a file drag through the shell event kDragDropEvent, whose payload is
// {"type": "enter" | "over" | "leave" | "drop", "paths": [...]}; only a drop carries paths.
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace vz::shell {

inline constexpr std::string_view kDragDropEvent = "shell:drag-drop";
inline constexpr std::string_view kUriListType = "text/uri-list";

enum class DragPhase { enter, over, leave, drop };

// The local files of a uri-list, in its order: comment lines and blank lines are skipped, and so
// are items that are not files on this machine (a web link, a file on another host).
std::vector<std::string> dropped_paths(std::string_view uri_list);

Json drag_drop_payload(DragPhase phase, const std::vector<std::string>& paths = {});

}  // namespace vz::shell
