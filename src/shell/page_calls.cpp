// The calls of a page and the events sent to it: the start-up script and message handler that make
// up a page's channel to the shell, the checks every call passes (the page's key, the call's form,
// the page's origin), the shell's own operations, and event delivery to a page's listeners.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/secret.hpp"
#include "common/url.hpp"
#include "shell/bridge_scripts.hpp"
#include "shell/gtk_app.hpp"
#include "shell/origin.hpp"

namespace vz::shell {

namespace {

// A page call waiting for its answer, which is given on the main thread. An answer given while the
// call's message is handled goes back as WebKit's reply to the message; a later one is handed to the
// page by a script, the reply having said only that it comes later. So nothing of WebKit's for the
// message (its reply, its JavaScript context) is kept once it is handled: WebKit lets an idle page's
// context go while a call may still wait, and a reply or context kept across that ends the process.
struct PendingAnswer {
  GtkShell* shell;
  std::string label;           // the calling window
  std::string key;             // the key of the document that called
  uint64_t document = 0;       // that document's number
  std::optional<uint64_t> id;  // the page's number for the call
  WebKitScriptMessageReply* reply = nullptr;  // while the message is handled
  JSCContext* context = nullptr;              // the message's, likewise
  ~PendingAnswer() { memzero(key.data(), key.size()); }
};

// Hands the answer's text to the page; the text is zeroed when it is dropped here.
void answer_in_reply(PendingAnswer& pending, WipedText text) {
  text.append(std::string_view("", 1));  // the terminating NUL
  JSCValue* answer = jsc_value_new_string(pending.context, text.data());
  webkit_script_message_reply_return_value(pending.reply, answer);
  g_object_unref(answer);
  pending.reply = nullptr;
  pending.context = nullptr;
}

}  // namespace

void GtkShell::answer_later(const std::string& label, std::string_view key, uint64_t document, uint64_t id,
                            WipedText text) {
  Window* window = find(label);
  // A window closed, or a document replaced, since the call: nobody waits for the answer. The view
  // may still move on before the script runs; the page then refuses an answer not named for it.
  if (!window || !window->keys.admits(key) || window->keys.document() != document) return;
  WipedText script = answer_script(document, id, text.view());
  script.append(std::string_view("", 1));
  webkit_web_view_evaluate_javascript(window->view, script.data(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

void answer_page(PendingAnswer& pending, WipedText text) {
  if (pending.reply) return answer_in_reply(pending, std::move(text));
  if (pending.id) pending.shell->answer_later(pending.label, pending.key, pending.document, *pending.id, std::move(text));
}

// The reply of a message whose call was not answered while it was handled: the answer comes later.
void release_message(PendingAnswer& pending) {
  if (pending.reply) answer_in_reply(pending, WipedText());
}

Reply make_reply(const std::shared_ptr<PendingAnswer>& pending) {
  // `deliver` runs exactly once, on the thread that settles; the answer is given on the main
  // thread, at once when that is where it is settled. The value's strings are zeroed once the text
  // is made.
  return Reply([pending](bool ok, Json value) {
    WipedText text = envelope(ok, value);
    wipe_strings(value);
    if (g_main_context_is_owner(g_main_context_default())) return answer_page(*pending, std::move(text));
    Task answer = [pending, text = std::move(text)]() mutable { answer_page(*pending, std::move(text)); };
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(answer)), free_task);
  });
}

// The text of a posted message for as long as the call is read, zeroed afterwards.
class PostedText {
 public:
  explicit PostedText(JSCValue* message) {
    if (!jsc_value_is_string(message)) return;
    text_ = jsc_value_to_string(message);
    size_ = text_ ? std::strlen(text_) : 0;
  }
  ~PostedText() {
    if (text_ != nullptr) memzero(text_, size_);
    g_free(text_);
  }
  PostedText(const PostedText&) = delete;
  PostedText& operator=(const PostedText&) = delete;

  std::string_view view() const { return {text_ ? text_ : "", size_}; }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
};

std::expected<std::uint64_t, std::string> read_id(const Json& args, std::string_view op) {
  const auto it = args.find("id");
  if (it == args.end() || !it->is_number_unsigned())
    return std::unexpected("invalid args `id` for command `" + std::string(op) + "`: expected an unsigned integer");
  return it->get<std::uint64_t>();
}

}  // namespace

// The top frame's start-up script with the key for the next document, in place of the last one.
void GtkShell::install_bridge(Window& window, WebKitUserContentManager* content) {
  if (window.bridge) {
    webkit_user_content_manager_remove_script(content, window.bridge);
    webkit_user_script_unref(window.bridge);
  }
  const std::string script = bridge_script(window.keys.next());
  window.bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, window.bridge);
}

// A new content manager holding the bridge's start-up script and the handler its calls reach.
WebKitUserContentManager* GtkShell::make_page_channel(Window& window) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(window, content);
  const std::string handler(kMessageHandler);
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message),
                   &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  return content;
}

void GtkShell::emit_to(Window& window, std::string_view event, const Json& payload) {
  if (!events_.listens(window.label, event)) return;
  const std::string script = emit_script(event, payload);
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean GtkShell::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->handle_call(*window, message, reply);
  return TRUE;
}

void GtkShell::handle_call(Window& window, JSCValue* message, WebKitScriptMessageReply* webkit_reply) {
  const PostedText text(message);
  const std::string_view posted = text.view();
  auto pending = std::make_shared<PendingAnswer>(
      PendingAnswer{this, window.label, std::string(posted.substr(0, kPageKeyLength)), window.keys.document(),
                    std::nullopt, webkit_reply, jsc_value_get_context(message)});
  // However the call goes on, its message is done with here.
  struct Released {
    std::shared_ptr<PendingAnswer> pending;
    ~Released() { release_message(*pending); }
  } const released{pending};
  Reply reply = make_reply(pending);
  if (!admits_call(window, posted, reply)) return;
  auto call = parse_call(posted.substr(kPageKeyLength));
  if (!call) {
    reply.reject(call.error().text);
    return;
  }
  // Without its number a call could be answered only while its message is handled: it is refused
  // now, in the reply, rather than left waiting for an answer that cannot find it.
  if (!call->id) {
    reply.reject(no_number_text(call->name));
    return;
  }
  pending->id = call->id;
  // Every call checks the page it comes from: only the application origin reaches the program.
  const std::optional<std::string>& origin = page_origin(window);
  if (!origin || *origin != kAppOrigin) {
    reply.reject(not_allowed_text(call->name));
    return;
  }
  if (is_shell_operation(call->name)) {
    run_shell_operation(window, *call, *origin, reply);
    return;
  }
  dispatch(std::move(*call), reply);
}

// The origin of the address the view shows now. Every call asks, and the address rarely changes:
// it is parsed once for each address met.
const std::optional<std::string>& GtkShell::page_origin(Window& window) {
  const char* uri = webkit_web_view_get_uri(window.view);
  if (uri == nullptr) {
    window.origin_of_uri.clear();
    window.origin.reset();
  } else if (window.origin_of_uri != uri || window.origin_of_uri.empty()) {
    window.origin_of_uri = uri;
    window.origin = url::origin(window.origin_of_uri);
  }
  return window.origin;
}

// Only the top frame's bridge holds the page's key; any other frame of the page (or a page script
// posting to the handler itself) is refused before anything of its call is read. A message that
// is the key alone announces the page and is answered here. True: a call with the page's key.
bool GtkShell::admits_call(Window& window, std::string_view posted, const Reply& reply) {
  if (posted.size() == kPageKeyLength) {
    switch (window.keys.announce(posted)) {
      case PageKeys::Announced::renewed:
        install_bridge(window, webkit_web_view_get_user_content_manager(window.view));
        [[fallthrough]];
      case PageKeys::Announced::kept: reply.resolve(window.keys.document()); return false;
      case PageKeys::Announced::refused: reply.reject(refusal_text(posted)); return false;
    }
  }
  if (!window.keys.admits(posted.substr(0, kPageKeyLength))) {
    reply.reject(refusal_text(posted));
    return false;
  }
  return true;
}

// Hands the call to the program; a name it does not know answers "Command {name} not found".
void GtkShell::dispatch(BridgeCall call, const Reply& reply) {
  bool handled = false;
  // A broken invariant in a body ends this call only; the dropped reply answers the page.
  const std::string name = call.name;
  if (!run_guarded([&] { handled = invoke_(std::move(call.name), std::move(*call.args), reply, *this); })) return;
  if (!handled) reply.reject(not_found_text(name));
}

void GtkShell::run_shell_operation(Window& window, const BridgeCall& call, const std::string& origin, const Reply& reply) {
  if (!context_.permit) {
    reply.reject(not_allowed_text(call.name));
    return;
  }
  if (auto allowed = context_.permit(call.name, window.label, origin); !allowed) {
    reply.reject(allowed.error());
    return;
  }
  // The shell's own operations by name; a new operation is one row.
  static constexpr ShellOperation kOperations[] = {
      {kOpListen, &GtkShell::listen},
      {kOpUnlisten, &GtkShell::unlisten},
      {kOpStartDragging, &GtkShell::start_dragging},
      {kOpToggleMaximize, &GtkShell::toggle_maximized},
  };
  const auto operation = std::ranges::find(kOperations, call.name, &ShellOperation::name);
  if (operation == std::ranges::end(kOperations)) {
    reply.reject(not_found_text(call.name));
    return;
  }
  auto answer = (this->*operation->run)(window, call);
  if (answer) reply.resolve(std::move(*answer));
  else reply.reject(std::move(answer).error());
}

std::expected<Json, std::string> GtkShell::listen(Window& window, const BridgeCall& call) {
  const auto event = call.args->find("event");
  if (event == call.args->end() || !event->is_string() || event->get_ref<const std::string&>().empty())
    return std::unexpected("invalid args `event` for command `" + call.name + "`: expected a non-empty string");
  return events_.subscribe(window.label, event->get<std::string>());
}

std::expected<Json, std::string> GtkShell::unlisten(Window& window, const BridgeCall& call) {
  const auto id = read_id(*call.args, call.name);
  if (!id) return std::unexpected(id.error());
  events_.unsubscribe(window.label, *id);
  return nullptr;
}

std::expected<Json, std::string> GtkShell::start_dragging(Window& window, const BridgeCall&) {
  window.drag->press();
  return nullptr;
}

std::expected<Json, std::string> GtkShell::toggle_maximized(Window& window, const BridgeCall&) {
  toggle_maximize(window.gtk);
  return nullptr;
}

}  // namespace vz::shell
