// A small host of the GTK shell for its own end-to-end tests: a placeholder page, a grant set of
// the pages' four shell operations on "main", and a handful of commands that exercise the bridge
// (sync and task answers, errors, events, a reply dropped unsettled).
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "common/runtime.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/options.hpp"
#include "shell/origin.hpp"

namespace {

using namespace vz;
using namespace vz::shell;

// The page loads its script from /app.js. The CSP below allows only same-origin scripts, so the
// script's data-script mark shows that external scripts run.
constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Fixture</title>
<style>body{font:24px sans-serif;background:#12131a;color:#e8e8f0;margin:40px}</style></head>
<body><h1 id="title">Shell fixture</h1><p id="note">placeholder page</p>
<script src="/app.js"></script></body></html>)";

constexpr std::string_view kScript = R"(document.getElementById("note").dataset.script = "ran";)";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::expected<ServedPage, std::string> serve(std::string_view path) {
  if (path == "/app.js") return ServedPage{"/app.js", bytes(kScript), std::nullopt};
  // Its CSP has no 'unsafe-inline' for scripts, so the inline script is blocked and body's
  // data-inline stays unset.
  if (path == "/inline.html")
    return ServedPage{"/inline.html", bytes("<p id=x>inline</p><script>document.body.dataset.inline='ran'</script>"),
                      "default-src 'self'; script-src 'self'"};
  // Any other path is answered with the index page.
  return ServedPage{"/index.html", bytes(kPage), "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'"};
}

std::expected<void, std::string> permit(std::string_view op, std::string_view window, std::string_view origin) {
  // Only these four operations are granted, and only to the "main" window at the app origin.
  // Anything else is refused with not_allowed_text.
  const bool granted = op == kOpListen || op == kOpUnlisten || op == kOpStartDragging || op == kOpToggleMaximize;
  if (granted && window == "main" && origin == kAppOrigin) return {};
  return std::unexpected(not_allowed_text(op));
}

}  // namespace

int main(int argc, char** argv) {
  log::init_from_env();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = parse_command_line(args);
  if (!options) {
    std::cerr << "fixture: " << options.error() << "\n";
    // Bad options and a failed run both exit with 101.
    return 101;
  }
  Runtime runtime(2);
  ShellContext context{
      .main_window = {.label = "main", .page = "index.html", .title = "Shell fixture", .width = 800, .height = 500,
                      .min_width = 400, .min_height = 300, .centered = true, .visible = true},
      .window_image = std::nullopt,
      .pages = serve,
      .permit = permit,
  };
  // Returns true for a handled name and false for any other.
  auto invoke = [&runtime](std::string name, Json args, Reply reply, AppHandle& app) {
    if (name == "cmd_echo") {
      reply.resolve(args);
    } else if (name == "cmd_fail") {
      reply.reject("CANCELLED");
    } else if (name == "cmd_emit") {
      app.emit_all(args.value("event", ""));
      reply.resolve(nullptr);
    } else if (name == "cmd_slow") {
      // The reply is copied into the worker and resolved after ms milliseconds, 20 by default.
      runtime.spawn([reply, args] {
        std::this_thread::sleep_for(std::chrono::milliseconds(args.value("ms", 20)));
        reply.resolve("slow done");
      });
    } else if (name == "cmd_drop") {
      // Once invoke returns, this lambda holds the last copy of reply, which is destroyed without
      // resolve or reject.
      runtime.spawn([reply] {});  // the last copy goes away unsettled
    } else if (name == "cmd_pick") {
      // A dialog answered on a worker, as the picker commands wait for theirs.
      DialogRequest request;
      const std::string kind = args.value("kind", "open");
      request.kind = kind == "folder" ? DialogRequest::Kind::folder
                     : kind == "save" ? DialogRequest::Kind::save_file
                                      : DialogRequest::Kind::open_file;
      // Any filter value gives the same fixed Audio filter.
      if (args.contains("filter")) request.filter = FileFilter{"Audio", {"mp3", "flac"}};
      request.suggested_name = args.value("suggested", "");
      runtime.spawn([reply, request, &app] {
        auto answer = ask_dialog(app, request);
        // A failed dialog rejects with its text; a dialog closed without a choice resolves to
        // null.
        if (!answer) return reply.reject(answer.error());
        reply.resolve(*answer ? Json(**answer) : Json(nullptr));
      });
    } else if (name == "cmd_resource_folder") {
      auto dir = app.resource_folder();
      if (dir) reply.resolve(dir->string());
      else reply.reject(dir.error());
    } else if (name == "cmd_broken") {
      // Deliberately broken, so tests can see how the shell reports a broken invariant.
      broken_invariant("fixture broken invariant");
    } else {
      return false;
    }
    return true;
  };
  auto setup = [](AppHandle& app) {
    (void)app.center_window("main");
    (void)app.show_window("main");
  };
  auto result = run(std::move(context), invoke, setup, *options, {.window_state = true, .dialogs = true});
  // Joined after run returns, so spawned workers finish before the process exits.
  runtime.join();
  if (!result) {
    std::cerr << "error running the shell fixture: " << result.error() << "\n";
    return 101;
  }
  return 0;
}
