// The program's entry: start-up in its fixed order, then the shell owns the main thread.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/engine.hpp"
#include "common/build_info.hpp"
#include "common/data_folder.hpp"
#include "common/log.hpp"
#include "common/protect.hpp"
#include "common/runtime.hpp"
#include "config/asset_table.hpp"
#include "config/context.hpp"
#include "config/shell_context.hpp"
#include "main/app_state.hpp"
#include "main/commands.hpp"
#include "main/data_folder_lock.hpp"
#include "main/dispatcher.hpp"
#include "main/endpoints.hpp"
#include "main/setup.hpp"
#include "main/stack_thread.hpp"
#include "shell/builder.hpp"
#include "shell/options.hpp"
#include "streaming/session.hpp"
#include "wallet/vault/state.hpp"

namespace {

[[noreturn]] void fatal(std::string_view message, std::string_view error) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(message.size()), message.data(), static_cast<int>(error.size()),
               error.data());
  std::fflush(nullptr);
  std::_Exit(101);
}

// Threads of the network executor: each waits on one peer at a time, for no longer than its
// request's time-outs, so a handful of slow peers cannot hold every command back.
constexpr size_t kNetworkThreads = 16;

struct StartOptions {
  bool fail_audio_engine = false;  // test builds only
};

StartOptions parse_start_options([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  StartOptions options;
#ifdef VEVOZODID_TEST_HOOKS
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--test-fail-audio-engine") options.fail_audio_engine = true;
#endif
  return options;
}

std::expected<std::shared_ptr<vz::audio::AudioEngine>, std::string> create_engine(const StartOptions& options) {
  if (options.fail_audio_engine) return std::unexpected(std::string("engine creation failed (test hook)"));
  return vz::audio::create_audio_engine();
}

// Ends start-up when another process holds the per-user data folder; a folder that cannot be
// locked (no home, or a file system without locks) leaves the program to run as it would alone.
void guard_data_folder(const vz::files::DataFolder& data) {
  std::string mode_kept;
  auto folder = data.ensure(&mode_kept);
  if (!folder) {
    const std::string where = data.path().empty() ? std::string() : data.path().string() + ": ";
    vz::log::target(vz::log::kApp)->warn("the per-user data folder cannot be locked: {}{}", where, folder.error());
    return;
  }
  if (!mode_kept.empty())
    vz::log::target(vz::log::kApp)->warn("the per-user data folder is used as it is, its mode cannot be set: {}",
                                         mode_kept);
  const vz::app::DataFolderLock lock = vz::app::lock_data_folder(*folder);
  if (lock.outcome == vz::app::DataFolderLock::Outcome::in_use)
    fatal(std::string(vz::build_info::kProductName) + " is already running", lock.detail);
  if (lock.outcome == vz::app::DataFolderLock::Outcome::unguarded)
    vz::log::target(vz::log::kApp)->warn("the per-user data folder cannot be locked: {}", lock.detail);
  // A held lock lasts until the process ends: its descriptor is never closed.
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vz;
  const std::string run_failed = "error running " + std::string(build_info::kProductName);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Answered before anything opens the display or the session bus.
  if (auto info = shell::information_request(argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "vevozodid", args)) {
    std::fputs(info->c_str(), stdout);
    std::fflush(nullptr);
    std::_Exit(0);
  }
  const StartOptions options = parse_start_options(argc, argv);
  auto shell_options = shell::parse_command_line(args);

  log::init_from_env();
  if (!shell_options) fatal(run_failed, shell_options.error());
  app::Endpoints endpoints = app::built_in_endpoints();
  // The test build points the outside hosts at loopback fakes.
  if (const auto& test = shell_options->test_config)
    if (auto applied = app::apply_test_config(endpoints, test->others); !applied)
      fatal(run_failed, applied.error());

  // One process of the program reads and writes the per-user files. A second start in the same
  // session presents the first one's window and ends, before it builds anything (the audio engine
  // waits for an output stream); where the session bus cannot tell (none, or another one on the
  // same home), the data folder's lock keeps the second away.
  shell::Builder builder;
  auto registered = builder.register_application();
  if (!registered) fatal(run_failed, registered.error());
  if (*registered == shell::Builder::Registered::unanswered)
    fatal(std::string(build_info::kProductName) + " is already running",
          "it did not answer within " + std::to_string(shell::kRegistrationAnswerSeconds) + " s");
  if (*registered == shell::Builder::Registered::handed_over) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // Found once, and handed to everything that keeps files there. A user without a home folder
  // still starts: each of them answers that it has none when asked to keep something.
  const files::DataFolder data = files::user_data_folder();
  guard_data_folder(data);

  auto engine = create_engine(options);
  if (!engine) fatal("audio engine init", engine.error());

  builder.service(shell::Service::file_system)
      .service(shell::Service::os_info)
      .service(shell::Service::key_value_store)
      .service(shell::Service::window_state)
      .service(shell::Service::dialogs)
      .service(shell::Service::notifications);

  // One data protection for the per-user data folder: the vault and the streaming session seal
  // and open through it, and share what it learns of the Secret Service.
  const protect::DataProtection protection(data);

  // The runtime, the state and the table live until the process ends; nothing tears them down,
  // so a task still running at exit never blocks it.
  auto* runtime = new Runtime();
  auto* network = new Runtime(kNetworkThreads);
  auto* state = new app::AppState(
      app::make_part(*runtime, std::move(*engine)),
      app::make_part(*runtime, std::make_shared<wallet::WalletState>(
                                   wallet::load_wallet_state(data, wallet::user_protection(protection)))),
      app::make_part(*runtime, std::make_shared<streaming::SessionCache>(protection)));

  auto* table = new app::CommandTable(app::build_command_table(endpoints, protection));
  auto* dispatcher = new app::Dispatcher(*table, *runtime, *network, *state);
  builder
      .invoke_handler([dispatcher](std::string name, Json args, shell::Reply reply, shell::AppHandle& handle) {
        return dispatcher->invoke_handler(app::Call{std::move(name), std::move(args), std::move(reply), handle});
      })
      .setup(app::app_setup)
      .options(std::move(*shell_options));

  // A compiled-in constant that does not parse is a broken invariant: the guarded thread writes it
  // to standard error and ends without a context.
  std::optional<config::AppContext> context;
  auto started = app::run_on_stack_thread(app::kConfigStackBytes, [&] {
    context = config::generate_context(config::embedded_assets(), endpoints.service);
  });
  if (!started) fatal("unable to create thread with 8MiB stack", started.error());
  if (!context) {
    std::fprintf(stderr, "building the application configuration failed\n");
    std::fflush(nullptr);
    std::_Exit(101);
  }

  if (auto ran = builder.run(config::to_shell_context(std::move(*context))); !ran)
    fatal(run_failed, ran.error());
  // No clean-up step runs at exit: static destructors must not run under live audio and download
  // threads.
  std::fflush(nullptr);
  std::_Exit(0);
}
