#pragma once
// The scripts the shell puts into its pages: the bridge, the drag regions and the event hand-off.
#include <string>
#include <string_view>

#include <cstdint>

#include "common/json.hpp"
#include "shell/envelope.hpp"

namespace vz::shell {

// The start-up script injected into the top frame of every page before its own scripts run, with
// the key it announces and sends.
std::string bridge_script(std::string_view key);

// The shell's drag-region script, posting to kDragRegionHandler in kDragRegionWorld.
std::string_view drag_region_script();

// The script that hands one event to the page's listeners.
std::string emit_script(std::string_view event, const Json& payload);

// The script that hands the page the answer (an envelope's text) to its call `id`, given after the
// call's message was handled; it names the `document` that asked, the only one that takes it. As
// text that leaves no copy behind.
WipedText answer_script(uint64_t document, uint64_t id, std::string_view envelope_text);

}  // namespace vz::shell
