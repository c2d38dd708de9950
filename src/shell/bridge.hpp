#pragma once
// The page side of the command bridge, without GTK: the form of one call as the page sends it, its
// bounds and refusals, and the names the shell and its scripts share. The keys of a page
// (page_keys.hpp), the wiping JSON reader (json_reader.hpp), the answer's envelope (envelope.hpp)
// and the scripts put into the pages (bridge_scripts.hpp) are modules of their own.
//
// A page calls `window.__vevozodid.invoke(name, args)`. The script posts the page's key followed
// by one JSON text {"id": N, "name": ..., "args": {...}} to the script message handler
// "vevozodid", N being the document's own number for the call (counted from 1); a call without it
// is refused at once. Names beginning "shell:" are the shell's own operations and pass the
// permission check; every other name goes to the dispatcher. The answer, one JSON text
// {"ok": true, "value": V} or {"ok": false, "error": E}, travels one of two ways:
// - settled while the message is handled (the sync commands, the shell's operations, refusals,
//   anything a body answers on the spot): as WebKit's reply to the message, the cheap path;
// - settled later (a task): the reply is the empty text, and once settled the answer is handed to
//   the page on the main thread by the script `__answer(D, N, text)`. D is the number the shell
//   drew for the document that asked, given to it as the answer to its announcement. The shell
//   drops the answer when the view shows another document by then; the page takes it only when D
//   is its own and it still waits for N.
// Either way the promise resolves with V or rejects with E exactly as sent (a string stays a
// string). The views keep no back/forward cache, so no document comes back without running the
// start-up script and announcing itself; a view whose web process ends loads its page again.
//
// Who may call: every frame of a page sees the message handler, so the handler alone says nothing
// of the caller. The start-up script runs in the top frame only and holds a key that the shell put
// into it and that no page script can read; its first message is that key alone (the page
// announces itself), and every call it posts begins with it. A message without the page's key is
// refused whatever it asks for.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/status.hpp"
#include "shell/envelope.hpp"
#include "shell/json_reader.hpp"
#include "shell/page_keys.hpp"

namespace vz::shell {

inline constexpr std::string_view kMessageHandler = "vevozodid";
inline constexpr std::string_view kShellPrefix = "shell:";
// The page's own object, window.__vevozodid.
inline constexpr std::string_view kPageObject = "__vevozodid";

// Drag regions the shell serves itself: a script in a script world of its own (the page can
// neither see nor call its message handler) reports a trusted primary press on a ".titlebar-drag"
// part that no ".titlebar-no-drag" part holds, as "press" or, from a double click, "double".
inline constexpr std::string_view kDragRegionWorld = "vevozodid-shell";
inline constexpr std::string_view kDragRegionHandler = "vevozodid-drag-region";

// The shell's operations that the pages use.
inline constexpr std::string_view kOpListen = "shell:event|listen";
inline constexpr std::string_view kOpUnlisten = "shell:event|unlisten";
inline constexpr std::string_view kOpStartDragging = "shell:window|start_dragging";
inline constexpr std::string_view kOpToggleMaximize = "shell:window|toggle_maximize";

struct BridgeCall {
  std::string name;
  WipedJson args;  // always an object
  std::optional<uint64_t> id;  // the page's number for the call, by which a later answer finds it
};

// The bounds of one posted call. The pages' calls are small (a lyrics text, the longest argument,
// runs to kilobytes); what lies past them is refused before it is read whole, so that no message
// holds the main thread for long.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxMessageValues = 100'000;  // members, elements and the message itself
std::string too_large_text();        // "bridge message too large: more than 4194304 bytes"
std::string too_many_values_text();  // "bridge message too large: more than 100000 values"

// Why a posted text is not a call, beside the text the page is told.
enum class CallFault { too_large, too_many_values, malformed, bad_args };
using CallError = Status<CallFault>;

// Reads one posted call. Missing or null "args" is an empty object; "id" is taken when it is an
// unsigned integer. A text past the bounds is refused with one of the two texts above.
std::expected<BridgeCall, CallError> parse_call(std::string_view text);

inline bool is_shell_operation(std::string_view name) { return name.starts_with(kShellPrefix); }

std::string not_found_text(std::string_view name);    // "Command {name} not found"
// "invalid bridge call `{name}`: it carries no call number"
std::string no_number_text(std::string_view name);
std::string not_allowed_text(std::string_view name);  // "Command {name} not allowed by ACL"

// The answer to a message that does not carry the page's key: "Command {name} not allowed by ACL"
// when it names a call (with or without something in the key's place), the bound's text when it
// lies past the bounds of a call, else "malformed bridge message".
std::string refusal_text(std::string_view posted);

}  // namespace vz::shell
