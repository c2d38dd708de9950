#include "shell/bridge.hpp"

namespace vz::shell {

std::expected<BridgeCall, std::string> parse_call(std::string_view text) {
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::unexpected("malformed bridge message");
  const auto name = message.find("name");
  if (name == message.end() || !name->is_string()) return std::unexpected("malformed bridge message");
  BridgeCall call{name->get<std::string>(), Json::object()};
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object())
      return std::unexpected("invalid args for command `" + call.name + "`: arguments must be a JSON object");
    call.args = std::move(*args);
  }
  return call;
}

std::string envelope(bool ok, const Json& value) {
  Json out = Json::object();
  out["ok"] = ok;
  out[ok ? "value" : "error"] = value;
  return to_compact(out);
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string not_allowed_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

std::string emit_script(std::string_view event, const Json& payload) {
  return "window.__vevozodid&&window.__vevozodid.__emit(" + to_compact(Json(std::string(event))) + "," +
         to_compact(payload) + ");";
}

std::string_view bridge_script() {
  // The page may replace nothing here: the object is frozen and the property is not writable.
  static constexpr std::string_view kScript = R"JS((() => {
  if (window.__vevozodid) return;
  const channel = window.webkit.messageHandlers.vevozodid;
  const call = (name, args) =>
    channel
      .postMessage(JSON.stringify({ name: String(name), args: args == null ? {} : args }))
      .then((text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
  const listeners = new Map();
  const unlisten = (id) => {
    listeners.delete(id);
    return call("shell:event|unlisten", { id });
  };
  const listen = async (event, handler) => {
    const name = String(event);
    const id = await call("shell:event|listen", { event: name });
    listeners.set(id, { event: name, handler });
    return () => unlisten(id);
  };
  const emit = (event, payload) => {
    for (const [id, l] of listeners) {
      if (l.event !== event) continue;
      try {
        l.handler({ event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  };
  Object.defineProperty(window, "__vevozodid", {
    value: Object.freeze({
      invoke: (name, args) => call(name, args),
      listen,
      startDragging: () => call("shell:window|start_dragging", {}),
      toggleMaximize: () => call("shell:window|toggle_maximize", {}),
      // File drags over the view: the handler receives {type, paths}.
      onDragDrop: (handler) => listen("shell:drag-drop", (e) => handler(e.payload)),
      __emit: emit,
    }),
    writable: false,
    configurable: false,
  });
})();
)JS";
  return kScript;
}

std::string_view drag_region_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  const handler = window.webkit.messageHandlers["vevozodid-drag-region"];
  const inRegion = (target) => {
    const part = target instanceof Element ? target.closest(".titlebar-drag, .titlebar-no-drag") : null;
    return part !== null && part.classList.contains("titlebar-drag");
  };
  document.addEventListener("mousedown", (e) => {
    if (!e.isTrusted || e.button !== 0 || !inRegion(e.target)) return;
    handler.postMessage(e.detail >= 2 ? "double" : "press");
  }, true);
})();
)JS";
  return kScript;
}

}  // namespace vz::shell
