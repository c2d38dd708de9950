/*
 * Builds the JavaScript the shell puts into its pages. The bridge start-up script is assembled
 * once from a fixed head and tail, with each page's key set between them. Events and deferred
 * answers later reach that script's frozen window object through the short scripts from
 * emit_script and answer_script; each is guarded to do nothing on a page that has no such object.
 * The test-hook fragments are spliced into the tail only when VEVOZODID_TEST_HOOKS is defined, and
 * are empty otherwise.
 */
#include "shell/bridge_scripts.hpp"

#include "shell/bridge.hpp"
#include "shell/drops.hpp"

namespace vz::shell {

namespace {

// The test build's window on the bridge: `observe(handler)` hands the handler every call as it is
// sent ({call: {id, name, args}}) and every answer as the page takes it ({answer: {id, name, ok,
// value}}), however it came, so that tests watch the bridge without replacing anything of the
// page's. Release builds have none of it.
#ifdef VEVOZODID_TEST_HOOKS
constexpr std::string_view kObserverDeclaration = R"JS(  const observers = [];
  const observed = (event) => {
    for (const observer of observers) {
      try {
        observer(event);
      } catch (e) {
        console.error(e);
      }
    }
  };)JS";
// Spliced into settle after the answer is parsed, so it reports only answers the page actually
// took; for a failed answer, value holds the error.
constexpr std::string_view kObserveAnswer =
    "    if (observers.length) observed({ answer: { id, name: call.name, ok: answer.ok === true, "
    "value: answer.ok ? answer.value : answer.error } });";
// Reads the args back out of the posted message, so the observer sees them as sent, with null or
// missing args already turned into {}.
constexpr std::string_view kObserveCall =
    "      if (observers.length) observed({ call: { id, name: String(name), args: JSON.parse(message.slice(key.length)).args } });";
constexpr std::string_view kObserveMember = "\n      observe: (handler) => { observers.push(handler); },";
#else
constexpr std::string_view kObserverDeclaration = "";
constexpr std::string_view kObserveAnswer = "";
constexpr std::string_view kObserveCall = "";
constexpr std::string_view kObserveMember = "";
#endif

// Gives a JSON string literal, so each shell constant lands in the script as a quoted string.
std::string quoted(std::string_view text) { return json_quoted(text); }

// The bridge script around its key: what comes before the key's text and what follows it. The
// names the shell answers to come from the shell's own constants.
struct BridgeScriptParts {
  std::string head;
  std::string tail;
};

const BridgeScriptParts& bridge_script_parts() {
  // Built once, on first use; it holds no key, so every page shares the same head and tail.
  static const BridgeScriptParts parts = [] {
    const std::string object = std::string(kPageObject);
    BridgeScriptParts p;
    // The early return makes a second run of the script in the same document do nothing. The head
    // ends with an open quote and the tail begins by closing it, so the key is inserted as raw
    // text and must not contain a quote, a backslash or a line break.
    p.head = "(() => {\n"
             "  if (window." + object + ") return;\n"
             "  const channel = window.webkit.messageHandlers." + std::string(kMessageHandler) + ";\n"
             "  const key = \"";
    // In the script, the announcement posts the key alone, and its answer sets own. later waits
    // for that announcement before comparing document numbers. Call numbers count from 1 within
    // each document. An empty reply means the answer arrives later through __answer, and a failed
    // post removes the waiting entry. listen stores its handler only after the shell has returned
    // the listener id.
    p.tail = R"JS(";
  // The announcement is answered with this document's number, which every later answer names.
  let own = null;
  const announced = channel.postMessage(key).then((text) => {
    const answer = JSON.parse(text);
    if (answer.ok) own = answer.value;
  }).catch(() => {});
  // A call's answer comes as the reply to its message when it is ready while the message is
  // handled; else the reply is empty and the answer comes later, as a script naming this document
  // and the call's number. A document takes only its own answers, to calls it still waits for.
  const waiting = new Map();
  let calls = 0;
)JS" + std::string(kObserverDeclaration) + R"JS(
  const settle = (id, text) => {
    const call = waiting.get(id);
    if (!call) return;
    waiting.delete(id);
    let answer;
    try {
      answer = JSON.parse(text);
    } catch (error) {
      call.reject(error);
      return;
    }
)JS" + std::string(kObserveAnswer) + R"JS(
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.error);
  };
  const later = (number, id, text) => {
    if (own === null) announced.then(() => { if (number === own) settle(id, text); });
    else if (number === own) settle(id, text);
  };
  const call = (name, args) => {
    const id = ++calls;
    const message = key + JSON.stringify({ id, name: String(name), args: args == null ? {} : args });
    return new Promise((resolve, reject) => {
      waiting.set(id, { name: String(name), resolve, reject });
)JS" + std::string(kObserveCall) + R"JS(
      channel.postMessage(message).then(
        (text) => { if (text !== "") settle(id, text); },
        (error) => { waiting.delete(id); reject(error); });
    });
  };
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
      __answer: later,)JS" + std::string(kObserveMember) + R"JS(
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
  // For example, event "x" with a null payload gives
  // window.__vevozodid&&window.__vevozodid.__emit("x",null);
  return object + "&&" + object + ".__emit(" + json_quoted(event) + "," + to_compact(payload) + ");";
}

WipedText answer_script(uint64_t document, uint64_t id, std::string_view envelope_text) {
  // The script is built piece by piece in a WipedText, so the envelope's text is never held in a
  // plain std::string.
  WipedText script;
  script.append("window.");
  script.append(kPageObject);
  script.append("&&window.");
  script.append(kPageObject);
  script.append(".__answer(");
  script.append(std::to_string(document));
  script.append(",");
  script.append(std::to_string(id));
  script.append(",\"");
  // The text as a string literal: quotes, backslashes and control characters escaped.
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : envelope_text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      const char escaped[2] = {'\\', c};
      script.append({escaped, 2});
    } else if (byte < 0x20) {
      // byte >> 4 selects the high hex digit and byte & 15 the low one.
      const char escaped[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
      script.append({escaped, 6});
    } else {
      script.append({&c, 1});
    }
  }
  script.append("\");");
  return script;
}

std::string bridge_script(std::string_view key) {
  // The page may replace nothing here: the object is frozen and the property is not writable. The
  // key stays inside this closure; the handler is taken before any page script runs.
  const BridgeScriptParts& parts = bridge_script_parts();
  std::string script;
  // The reserve matches the exact final length, so the appends need a single allocation.
  script.reserve(parts.head.size() + key.size() + parts.tail.size());
  script.append(parts.head).append(key).append(parts.tail);
  return script;
}

std::string_view drag_region_script() {
  // closest finds the nearest part carrying either class, so a no-drag part inside a drag region
  // wins. The listener is registered in the capture phase, so it sees the press before handlers on
  // the page can stop it. A detail of 2 or more, counting clicks, is reported as "double".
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
