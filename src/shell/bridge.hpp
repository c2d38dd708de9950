#pragma once
// The page side of the command bridge, without GTK: the injected start-up script, the form of
// one call as the page sends it, and the envelope every answer travels in.
//
// A page calls `window.__vevozodid.invoke(name, args)`. The script posts one JSON text
// {"name": ..., "args": {...}} to the script message handler "vevozodid" and gets back one JSON
// text {"ok": true, "value": V} or {"ok": false, "error": E}; the promise resolves with V or
// rejects with E exactly as sent (a string stays a string). Names beginning "shell:" are the
// shell's own operations and pass the permission check; every other name goes to the dispatcher.
#include <expected>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace vz::shell {

inline constexpr std::string_view kMessageHandler = "vevozodid";
inline constexpr std::string_view kShellPrefix = "shell:";

// The shell's operations that the pages use.
inline constexpr std::string_view kOpListen = "shell:event|listen";
inline constexpr std::string_view kOpUnlisten = "shell:event|unlisten";
inline constexpr std::string_view kOpStartDragging = "shell:window|start_dragging";
inline constexpr std::string_view kOpToggleMaximize = "shell:window|toggle_maximize";

struct BridgeCall {
  std::string name;
  Json args;  // always an object
};

// Reads one posted call. Missing or null "args" is an empty object.
std::expected<BridgeCall, std::string> parse_call(std::string_view text);

inline bool is_shell_operation(std::string_view name) { return name.starts_with(kShellPrefix); }

std::string envelope(bool ok, const Json& value);

std::string not_found_text(std::string_view name);    // "Command {name} not found"
std::string not_allowed_text(std::string_view name);  // "Command {name} not allowed by ACL"

// The start-up script injected into the top frame of every page before its own scripts run.
std::string_view bridge_script();

// Drag regions the shell serves itself: a script in a script world of its own (the page can
// neither see nor call its message handler) reports a trusted primary press on a ".titlebar-drag"
// part that no ".titlebar-no-drag" part holds, as "press" or, from a double click, "double".
inline constexpr std::string_view kDragRegionWorld = "vevozodid-shell";
inline constexpr std::string_view kDragRegionHandler = "vevozodid-drag-region";
std::string_view drag_region_script();

// The script that hands one event to the page's listeners.
std::string emit_script(std::string_view event, const Json& payload);

}  // namespace vz::shell
