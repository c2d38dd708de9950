// The command bridge on arbitrary posted texts: the call is read as the shell reads it, then
// delivered by the dispatcher to a table with one row per argument reader (and one row reading
// several), whose bodies answer what they were given. Every call must be answered once, with an
// envelope that is a JSON text, and what a reader hands a body must keep the reader's promise. A
// text that is no call answers -1 (it never reaches the dispatcher; the bridge harness reads such
// texts).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/runtime.hpp"
#include "common/secret.hpp"
#include "main/app_state.hpp"
#include "main/command_table.hpp"
#include "main/dispatcher.hpp"
#include "shell/bridge.hpp"

namespace {

using namespace vz;
using namespace vz::app;

struct Recipient {
  std::string wallet;
  std::string pubkey;
};

void require(bool held) {
  if (!held) std::abort();
}

CommandTable make_table() {
  CommandTable table;
  table.sync("text", args(arg::text("value")), [](std::string v) { return v; });
  table.sync("path", args(arg::path("path")), [](std::string p) {
    require(p.find('\0') == std::string::npos);
    return p;
  });
  table.sync("optional_text", args(arg::optional_text("value")), [](std::optional<std::string> v) { return v; });
  table.sync("secret", args(arg::secret("password")), [](SecretBytes s) { return s.size(); });
  table.sync("optional_secret", args(arg::optional_secret("password")),
             [](std::optional<SecretBytes> s) { return s ? s->size() : std::size_t{0}; });
  table.sync("f32", args(arg::f32("gainDb")), [](float f) {
    require(!std::isnan(f));
    return f;
  });
  table.sync("f64", args(arg::f64("seconds")), [](double d) {
    require(!std::isnan(d));
    return d;
  });
  table.sync("index", args(arg::index("band")), [](std::size_t i) { return i; });
  table.sync("u64", args(arg::u64("amount")), [](std::uint64_t n) { return n; });
  table.sync("boolean", args(arg::boolean("enabled")), [](bool b) { return b; });
  table.sync("text_list", args(arg::text_list("paths")), [](std::vector<std::string> l) { return l; });
  table.sync("text_pair_list", args(arg::text_pair_list<Recipient>("recipients", "Recipient", "wallet", "pubkey")),
             [](std::vector<Recipient> l) {
               std::vector<std::string> flat;
               for (auto& r : l) {
                 flat.push_back(std::move(r.wallet));
                 flat.push_back(std::move(r.pubkey));
               }
               return flat;
             });
  table.sync("many",
             args(arg::path("input"), arg::index("track"), arg::f32("gainDb"), arg::optional_secret("password"),
                  arg::boolean("enabled"), arg::text_list("tags")),
             [](std::string path, std::size_t track, float gain, std::optional<SecretBytes>, bool enabled,
                std::vector<std::string> tags) {
               Json out = Json::object();
               out["path"] = path;
               out["track"] = track;
               out["gain"] = gain;
               out["enabled"] = enabled;
               out["tags"] = tags;
               return out;
             });
  return table;
}

class QuietApp : public shell::AppHandle {
 public:
  void run_on_main(Task fn) override { fn(); }
  void emit_all(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CommandTable table = make_table();
  static Runtime runtime(1);
  static AppState state;
  static QuietApp app;
  static const Dispatcher dispatcher(table, runtime, runtime, state);

  auto call = shell::parse_call(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!call) {
    require(shell::envelope(false, Json(call.error().text)).size() != 0);
    return -1;  // not a call: the bridge harness reads such texts
  }
  int answers = 0;
  shell::Reply reply([&answers](bool ok, Json value) {
    ++answers;
    require(shell::envelope(ok, value).size() != 0);
  });
  // A name the table lacks is refused as the shell refuses it.
  if (!dispatcher.invoke_handler(Call{call->name, std::move(call->args), reply, app}))
    reply.reject(shell::not_found_text(call->name));
  require(answers == 1);
  return 0;
}
