/*
 * Reads one call as the page posts it and words the refusals the page is told. parse_call applies
 * the byte bound before reading anything, then reads the JSON under a value bound, and requires an
 * object whose "name" is a string and whose "args", if present and not null, is an object. Each
 * failure carries a CallFault code beside its text. refusal_text runs parse_call over a message
 * that lacks the page's key, so such a caller learns only whether the message names a call or lies
 * past a bound.
 */
#include "shell/bridge.hpp"

#include <cstddef>

namespace vz::shell {

std::string refusal_text(std::string_view posted) {
  // Read once, within the bounds of a call: a refused message costs no more than an admitted one.
  // A text that does not open with an object has something in the key's place.
  const std::size_t first = posted.find_first_not_of(" \t\n\r");
  // A message is taken to have something in the key's place when it is longer than a key and does
  // not open with '{', or is all whitespace. For example, {"name":"x"} opens with '{', so it is
  // read whole and answered "Command x not allowed by ACL".
  const bool keyed = posted.size() > kPageKeyLength && (first == std::string_view::npos || posted[first] != '{');
  const auto call = parse_call(keyed ? posted.substr(kPageKeyLength) : posted);
  if (call) return not_allowed_text(call->name);
  const CallFault fault = call.error().code;
  // Only the two bound faults pass their own text through; a bad-args call is answered here as a
  // malformed message.
  const bool past_bounds = fault == CallFault::too_large || fault == CallFault::too_many_values;
  return past_bounds ? call.error().text : "malformed bridge message";
}

std::expected<BridgeCall, CallError> parse_call(std::string_view text) {
  using Fail = std::unexpected<CallError>;
  const auto malformed = [] { return Fail(CallError{CallFault::malformed, "malformed bridge message"}); };
  // The bounds come first: a message past them is refused without reading it whole.
  if (text.size() > kMaxMessageBytes) return Fail(CallError{CallFault::too_large, too_large_text()});
  auto read = read_json(text, kMaxMessageValues);
  if (read.too_many) return Fail(CallError{CallFault::too_many_values, too_many_values_text()});
  // When the reader gives no value, a null Json stands in, so the object check below refuses it as
  // malformed.
  WipedJson message(read.value ? std::move(*read.value) : Json());
  if (!message->is_object()) return malformed();
  const auto name = message->find("name");
  if (name == message->end() || !name->is_string()) return malformed();
  // args starts as an empty object, so a call without "args" still holds an object.
  BridgeCall call{name->get<std::string>(), Json::object()};
  if (const auto args = message->find("args"); args != message->end() && !args->is_null()) {
    if (!args->is_object())
      return Fail(CallError{CallFault::bad_args,
                            "invalid args for command `" + call.name + "`: arguments must be a JSON object"});
    *call.args = std::move(*args);
  }
  // An id that is negative, fractional or not a number is ignored, and call.id stays empty.
  if (const auto id = message->find("id"); id != message->end() && id->is_number_unsigned()) call.id = id->get<uint64_t>();
  return call;
}

std::string too_large_text() {
  return "bridge message too large: more than " + std::to_string(kMaxMessageBytes) + " bytes";
}

std::string too_many_values_text() {
  return "bridge message too large: more than " + std::to_string(kMaxMessageValues) + " values";
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string no_number_text(std::string_view name) {
  return "invalid bridge call `" + std::string(name) + "`: it carries no call number";
}

std::string not_allowed_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

}  // namespace vz::shell
