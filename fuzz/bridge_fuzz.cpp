// The page bridge's message reader on arbitrary posted texts. It must read a text as Json::parse
// does, wipe every string it read, and answer a call and its refusal alike: a call it reads is
// refused by name, and a text past the bounds of a call is refused with the bound's text. Two
// differences are the reader's own: it refuses a leading byte order mark, and a NUL byte, which
// Json::parse takes for the end of the text (the shell hands it no NUL: a posted text ends at its
// first).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "shell/bridge.hpp"

namespace {

using vz::Json;

void require(bool held) {
  if (!held) std::abort();
}

bool holds_text(const Json& value) {
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_structured())
    for (const auto& member : value)
      if (holds_text(member)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = vz::shell::read_json(text);
  if (!text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos) {
    const Json expected = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    require(read.has_value() != expected.is_discarded());
    if (read) require(vz::to_compact(*read) == vz::to_compact(expected));
  }
  if (read) {
    vz::shell::wipe_strings(*read);
    require(!holds_text(*read));
  }

  const auto call = vz::shell::parse_call(text);
  const std::string refusal = vz::shell::refusal_text(text);
  if (call) {
    require(call->args->is_object());
    require(refusal == vz::shell::not_allowed_text(call->name));
    // The same call behind a key that is not the page's is refused alike.
    const std::string keyed = std::string(vz::shell::kPageKeyLength, 'f') + std::string(text);
    require(vz::shell::refusal_text(keyed) == refusal);
  } else {
    require(!call.error().text.empty() && !refusal.empty());
    using vz::shell::CallFault;
    if (call.error().code == CallFault::too_large || call.error().code == CallFault::too_many_values)
      require(refusal == call.error().text);
  }
  return 0;
}
