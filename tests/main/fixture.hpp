#pragma once
// What the dispatcher tests share: a fake shell handle, a state made the way start-up makes it
// (in a throw-away home folder), a call that waits for its answer, and the program's own table
// behind a dispatcher.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../common/fake_shell.hpp"
#include "audio/engine.hpp"
#include "common/data_folder.hpp"
#include "common/protect.hpp"
#include "common/runtime.hpp"
#include "main/app_state.hpp"
#include "main/commands.hpp"
#include "main/dispatcher.hpp"
#include "streaming/session.hpp"
#include "wallet/vault/state.hpp"

namespace vz::app::testing {

using fakes::FakeShell;

// The data protection of the throw-away home's data folder, made once as start-up makes it.
inline const protect::DataProtection& data_protection() {
  static const protect::DataProtection protection = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "vz-main-test-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) ADD_FAILURE() << "no temporary home";
    setenv("HOME", dir.c_str(), 1);
    return protect::DataProtection(files::DataFolder::under(dir));
  }();
  return protection;
}

inline AppState make_state(Runtime& runtime) {
  const protect::DataProtection& protection = data_protection();
  auto engine = audio::create_audio_engine();
  EXPECT_TRUE(engine.has_value());
  return AppState(make_part(runtime, engine ? *engine : nullptr),
                  make_part(runtime, std::make_shared<wallet::WalletState>(
                                         wallet::load_wallet_state(protection.folder(), wallet::user_protection(protection)))),
                  make_part(runtime, std::make_shared<streaming::SessionCache>(protection)));
}

struct Answer {
  bool ok = false;
  Json value;
  std::thread::id thread;
  std::string text() const { return to_compact(value); }
};

struct Pending {
  bool handled = false;
  OneShot<Answer>::Receiver answer;
  std::optional<Answer> wait() { return answer.wait(); }
};

inline Pending start(const Dispatcher& dispatcher, shell::AppHandle& app, std::string name, Json args) {
  auto [sender, receiver] = OneShot<Answer>::make();
  shell::Reply reply([sender = std::move(sender)](bool ok, Json value) mutable {
    sender.send(Answer{ok, std::move(value), std::this_thread::get_id()});
  });
  const bool handled = dispatcher.invoke_handler(Call{name, std::move(args), reply, app});
  // As the shell does with a name the program does not handle.
  if (!handled) reply.reject(shell::not_found_text(name));
  return Pending{handled, std::move(receiver)};
}

inline Answer call(const Dispatcher& dispatcher, shell::AppHandle& app, std::string name, Json args) {
  auto pending = start(dispatcher, app, std::move(name), std::move(args));
  auto answer = pending.wait();
  EXPECT_TRUE(answer.has_value()) << "no answer";
  return answer.value_or(Answer{});
}

// The program's real command table behind a dispatcher, called as a page calls it.
class RealTableTest : public ::testing::Test {
 protected:
  Runtime runtime{2};
  AppState state = make_state(runtime);
  FakeShell app;
  CommandTable table = build_command_table(built_in_endpoints(), data_protection());
  Dispatcher dispatcher{table, runtime, runtime, state};
};

}  // namespace vz::app::testing
