#include "shell/bridge_scripts.hpp"

#include "shell/bridge.hpp"
#include "shell/drops.hpp"

namespace vz::shell {

namespace {

std::string quoted(std::string_view text) { return json_quoted(text); }

// The bridge script around its key: what comes before the key's text and what follows it. The
// names the shell answers to come from the shell's own constants.
struct BridgeScriptParts {
  std::string head;
  std::string tail;
};

const BridgeScriptParts& bridge_script_parts() {
  static const BridgeScriptParts parts = [] {
    const std::string object = std::string(kPageObject);
    BridgeScriptParts p;
    p.head = "(() => {\n"
             "  if (window." + object + ") return;\n"
             "  const channel = window.webkit.messageHandlers." + std::string(kMessageHandler) + ";\n"
             "  const key = \"";
    p.tail = R"JS(";
  channel.postMessage(key);
  const call = (name, args) =>
    channel
      .postMessage(key + JSON.stringify({ name: String(name), args: args == null ? {} : args }))
      .then((text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
  const listeners = new Map();
  const unlisten = (id) => {
    listeners.delete(id);
    return call()JS" + quoted(kOpUnlisten) + R"JS(, { id });
  };
  const listen = async (event, handler) => {
    const name = String(event);
    const id = await call()JS" + quoted(kOpListen) + R"JS(, { event: name });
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
  Object.defineProperty(window, )JS" + quoted(kPageObject) + R"JS(, {
    value: Object.freeze({
      invoke: (name, args) => call(name, args),
      listen,
      startDragging: () => call()JS" + quoted(kOpStartDragging) + R"JS(, {}),
      toggleMaximize: () => call()JS" + quoted(kOpToggleMaximize) + R"JS(, {}),
      // File drags over the view: the handler receives {type, paths}.
      onDragDrop: (handler) => listen()JS" + quoted(kDragDropEvent) + R"JS(, (e) => handler(e.payload)),
      __emit: emit,
    }),
    writable: false,
    configurable: false,
  });
})();
)JS";
    return p;
  }();
  return parts;
}

}  // namespace

std::string emit_script(std::string_view event, const Json& payload) {
  const std::string object = "window." + std::string(kPageObject);
  return object + "&&" + object + ".__emit(" + json_quoted(event) + "," + to_compact(payload) + ");";
}

std::string bridge_script(std::string_view key) {
  // The page may replace nothing here: the object is frozen and the property is not writable. The
  // key stays inside this closure; the handler is taken before any page script runs.
  const BridgeScriptParts& parts = bridge_script_parts();
  std::string script;
  script.reserve(parts.head.size() + key.size() + parts.tail.size());
  script.append(parts.head).append(key).append(parts.tail);
  return script;
}

std::string_view drag_region_script() {
  static const std::string script = "(() => {\n  const handler = window.webkit.messageHandlers[" +
                                    quoted(kDragRegionHandler) + R"JS(];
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
  return script;
}

}  // namespace vz::shell
