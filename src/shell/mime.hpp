#pragma once
#include <string_view>

namespace vz::shell {

// The content type of a served asset, from the extension of its key. A fixed table rather than
// the desktop's MIME database: module scripts only run when served as JavaScript, whatever the
// machine has installed.
std::string_view mime_type_for(std::string_view key);

}  // namespace vz::shell
