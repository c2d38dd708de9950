// The dispatcher: the program's own table read as a page calls it, and small tables of rows that
// answer what they were given.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <span>
#include <vector>

#include "../common/silent_peer.hpp"
#include "fixture.hpp"
#include "main/command_table.hpp"

namespace vz::app {
namespace {

using testing::call;
using testing::FakeShell;
using testing::start;

// One call and its expected result. When ok is true, answer is compared with the compact JSON of
// the value; when ok is false, it is compared as a JSON string with the rejection.
struct Case {
  const char* name;
  const char* args;
  bool ok;
  const char* answer;  // the compact JSON of the value, or the rejection text
};

// Each call waits for its answer before the next case starts. Every failure message carries the
// name and raw arguments so the failing row can be found.
void expect_answers(const Dispatcher& dispatcher, shell::AppHandle& app, std::span<const Case> cases) {
  for (const auto& c : cases) {
    // Arguments are parsed from text, so a case can pass non-objects such as null or an array.
    const auto answer = call(dispatcher, app, c.name, Json::parse(c.args));
    EXPECT_EQ(answer.ok, c.ok) << c.name << " " << c.args;
    if (c.ok) EXPECT_EQ(answer.text(), c.answer) << c.name << " " << c.args;
    else EXPECT_EQ(answer.value, Json(c.answer)) << c.name << " " << c.args;
  }
}

using ProgramTable = testing::RealTableTest;

// The program's rows refuse what their arguments cannot read, before their bodies run.
TEST_F(ProgramTable, RefusesArgumentsItCannotRead) {
  // Rejection texts are compared in full, so they pin the argument name in backticks, the command
  // name and the reason wording for each reader. One past the largest 64-bit unsigned value is
  // parsed as a floating point number, so its refusal names a float rather than an overflow.
  // Recipient lists reject arrays of the wrong length and objects lacking a field. In a list, each
  // fault names its element index and, for objects, the field.
  const Case cases[] = {
      // names match exactly, letter case included
      {"cmd_Play_file", R"({"path":"/m/a.mp3"})", false, "Command cmd_Play_file not found"},
      {"CMD_PLAY_FILE", R"({"path":"/m/a.mp3"})", false, "Command CMD_PLAY_FILE not found"},
      {"cmd_play_file ", R"({})", false, "Command cmd_play_file  not found"},
      // missing and mistyped; null is no text
      {"cmd_play_file", R"({})", false,
       "invalid args `path` for command `cmd_play_file`: command cmd_play_file missing required key path"},
      {"cmd_play_file", R"({"path":null})", false,
       "invalid args `path` for command `cmd_play_file`: invalid type: null, expected a string"},
      {"cmd_play_file", R"({"path":5})", false,
       "invalid args `path` for command `cmd_play_file`: invalid type: integer `5`, expected a string"},
      {"cmd_play_file", R"({"Path":"/m/a.mp3"})", false,
       "invalid args `path` for command `cmd_play_file`: command cmd_play_file missing required key path"},
      {"cmd_play_stream", R"({"url":"u","trackId":"t","authBearer":5})", false,
       "invalid args `authBearer` for command `cmd_play_stream`: invalid type: integer `5`, expected a string or null"},
      // arguments are read in order: the first failure is the one reported
      {"cmd_play_stream", R"({"authBearer":5})", false,
       "invalid args `url` for command `cmd_play_stream`: command cmd_play_stream missing required key url"},
      {"cmd_play_stream", R"({"url":"u","authBearer":5})", false,
       "invalid args `trackId` for command `cmd_play_stream`: command cmd_play_stream missing required key trackId"},
      // index refuses fractions and negatives
      {"cmd_set_eq_band", R"({"band":2.0,"gainDb":3})", false,
       "invalid args `band` for command `cmd_set_eq_band`: invalid type: floating point `2.0`, expected an unsigned integer index"},
      {"cmd_set_eq_band", R"({"band":-1,"gainDb":3})", false,
       "invalid args `band` for command `cmd_set_eq_band`: invalid value: integer `-1`, expected an unsigned integer index"},
      {"cmd_set_eq_band", R"({"band":18446744073709551616,"gainDb":3})", false,
       "invalid args `band` for command `cmd_set_eq_band`: invalid type: floating point `1.8446744073709552e+19`, "
       "expected an unsigned integer index"},
      {"cmd_set_eq_band", R"({"band":"2","gainDb":3})", false,
       "invalid args `band` for command `cmd_set_eq_band`: invalid type: a string, expected an unsigned integer index"},
      {"cmd_set_eq_band", R"({"band":2,"gainDb":"3"})", false,
       "invalid args `gainDb` for command `cmd_set_eq_band`: invalid type: a string, expected a 32-bit float"},
      {"cmd_seek_seconds", R"({"seconds":true})", false,
       "invalid args `seconds` for command `cmd_seek_seconds`: invalid type: boolean `true`, expected a 64-bit float"},
      {"cmd_wallet_set_auto_lock", R"({"minutes":5.0})", false,
       "invalid args `minutes` for command `cmd_wallet_set_auto_lock`: invalid type: floating point `5.0`, expected an "
       "unsigned 64-bit integer"},
      {"cmd_wallet_set_auto_lock", R"({"minutes":-5})", false,
       "invalid args `minutes` for command `cmd_wallet_set_auto_lock`: invalid value: integer `-5`, expected an "
       "unsigned 64-bit integer"},
      {"cmd_set_vocal_removal", R"({"enabled":0})", false,
       "invalid args `enabled` for command `cmd_set_vocal_removal`: invalid type: integer `0`, expected a boolean"},
      {"cmd_random_radio", R"({"genres":"pop","excludeExplicit":true})", false,
       "invalid args `genres` for command `cmd_random_radio`: invalid type: a string, expected a sequence of strings"},
      {"cmd_random_radio", R"({"genres":["pop",3],"excludeExplicit":true})", false,
       "invalid args `genres` for command `cmd_random_radio`: element 1: invalid type: integer `3`, expected a string"},
      {"cmd_convert_to_wxk_wallet", R"({"input":"a","output":"b","recipients":[["w"]],"quality":"320"})", false,
       "invalid args `recipients` for command `cmd_convert_to_wxk_wallet`: element 0: invalid length 1, expected struct "
       "Recipient with 2 elements"},
      {"cmd_convert_to_wxk_wallet", R"({"input":"a","output":"b","recipients":[["w","k","z"]]})", false,
       "invalid args `recipients` for command `cmd_convert_to_wxk_wallet`: element 0: invalid length 3, expected struct "
       "Recipient with 2 elements"},
      {"cmd_convert_to_wxk_wallet", R"({"input":"a","output":"b","recipients":["w"]})", false,
       "invalid args `recipients` for command `cmd_convert_to_wxk_wallet`: element 0: invalid type: a string, expected "
       "struct Recipient"},
      {"cmd_convert_to_wxk_wallet", R"({"input":"a","output":"b","recipients":[{"wallet":"w"}]})", false,
       "invalid args `recipients` for command `cmd_convert_to_wxk_wallet`: element 0: missing field `pubkey`"},
      {"cmd_convert_to_wxk_wallet", R"({"input":"a","output":"b","recipients":[{"wallet":"w","pubkey":5}]})", false,
       "invalid args `recipients` for command `cmd_convert_to_wxk_wallet`: element 0: field `pubkey`: invalid type: "
       "integer `5`, expected a string"},
      {"cmd_convert_to_wxk_wallet", R"({"input":"a","output":"b","recipients":{}})", false,
       "invalid args `recipients` for command `cmd_convert_to_wxk_wallet`: invalid type: an object, expected a sequence "
       "of struct Recipient"},
      {"cmd_wallet_qr", R"({"data":[]})", false,
       "invalid args `data` for command `cmd_wallet_qr`: invalid type: an array, expected a string"},
      // arguments that are no object count as empty
      {"cmd_play_file", "null", false,
       "invalid args `path` for command `cmd_play_file`: command cmd_play_file missing required key path"},
      {"cmd_play_file", R"(["/x"])", false,
       "invalid args `path` for command `cmd_play_file`: command cmd_play_file missing required key path"},
  };
  // The table is the program's own, so these cases also fix how its rows read their arguments.
  expect_answers(dispatcher, app, cases);
}

// Recipient is a record, so the echo row can answer its list as objects with wallet and pubkey
// keys.
struct Recipient {
  std::string wallet;
  std::string pubkey;
};
VZ_RECORD(Recipient, wallet, pubkey)

// Rows of every argument kind whose bodies answer what they read.
CommandTable echo_table() {
  // Every row's body returns what its readers produced, so each answer shows the parsed values. A
  // body's first parameters name the state it needs (audio engine, wallet state, shell handle) or
  // none.
  CommandTable t;
  t.task("echo_text", args(arg::text("path")), [](audio::AudioEngine&, std::string path) { return path; });
  t.task("echo_optional", args(arg::text("url"), arg::text("trackId"), arg::optional_text("authBearer")),
         [](audio::AudioEngine&, std::string url, std::string track, std::optional<std::string> bearer) {
           // An empty optional becomes null inside the array.
           return Json::array({url, track, bearer});
         });
  // index reads a size_t and f32 a float. Their answers show how integers and out-of-range numbers
  // were read.
  t.task("echo_numbers", args(arg::index("band"), arg::f32("gainDb")),
         [](audio::AudioEngine&, std::size_t band, float gain) { return Json::array({band, gain}); });
  t.task("echo_f64", args(arg::f64("seconds")), [](audio::AudioEngine&, double s) { return s; });
  t.task("echo_bool", args(arg::boolean("enabled")), [](audio::AudioEngine&, bool on) { return on; });
  // A body returning expected<void, string> answers null on success and its error text as the
  // rejection. 7 is the one value this row refuses.
  t.task("echo_u64", args(arg::u64("minutes")),
         [](wallet::WalletState&, std::uint64_t m) -> std::expected<void, std::string> {
           if (m == 7) return std::unexpected(std::string("LOCKED"));
           return {};
         });
  // This body takes no state part, so the row needs nothing from the app state.
  t.task("echo_text_list", args(arg::text_list("genres"), arg::boolean("excludeExplicit")),
         [](std::vector<std::string> genres, bool explicit_off) { return Json::array({genres, explicit_off}); });
  // text_pair_list gets the struct name used in error texts and the two field names. It accepts
  // each element either as an object with those keys or as a two-string array in that order.
  t.task("echo_recipients",
         args(arg::text("input"), arg::text("output"),
              arg::text_pair_list<Recipient>("recipients", "Recipient", "wallet", "pubkey"), arg::optional_text("quality")),
         [](std::string in, std::string out, std::vector<Recipient> recipients, std::optional<std::string> quality) {
           return Json::array({in, out, recipients, quality});
         });
  // rows that reach the shell's handle
  t.task("echo_shell", [](shell::AppHandle& app) {
    app.emit_all("picked");
    return std::optional<std::string>{};
  });
  // The wallet part and the shell handle come before the read argument, which is passed by const
  // reference.
  t.task("echo_part_and_shell", args(arg::text("password")),
         [](wallet::WalletState&, shell::AppHandle& app, const std::string& password) -> std::expected<std::string, std::string> {
           app.emit_all("saved");
           return password;
         });
  // A sync row answers during the call itself; an empty data string is refused with CANCELLED.
  t.sync("echo_sync", args(arg::text("data")), [](std::string data) -> std::expected<std::string, std::string> {
    if (data.empty()) return std::unexpected(std::string("CANCELLED"));
    return "<svg>" + data + "</svg>";
  });
  return t;
}

// Fixture for the echo rows: a four-worker runtime serves as both the worker and the network
// runtime, with state built on it and a fake shell that records events.
class Dispatch : public ::testing::Test {
 protected:
  Runtime runtime{4};
  AppState state = testing::make_state(runtime);
  FakeShell app;
  CommandTable table = echo_table();
  // Members are constructed in declaration order, so table, runtime and state exist before the
  // dispatcher that refers to them.
  Dispatcher dispatcher{table, runtime, runtime, state};
};

TEST_F(Dispatch, ValuesAsRead) {
  // Cases worth noting: extra keys are ignored, and 18446744073709551615 is accepted as the
  // largest 64-bit index. A gain of 1e300 does not fit a float, so it answers null. An integer
  // read as f64 answers 12.0. A recipient object's extra key is dropped.
  const Case cases[] = {
      // extra keys are ignored
      {"echo_text", R"({"path":"/x","volume":3,"nested":{"a":[1]}})", true, R"("/x")"},
      // optional text: null and absent are none
      {"echo_optional", R"({"url":"http://h/s","trackId":"t1","authBearer":null})", true, R"(["http://h/s","t1",null])"},
      {"echo_optional", R"({"url":"http://h/s","trackId":"t1"})", true, R"(["http://h/s","t1",null])"},
      {"echo_optional", R"({"url":"u","trackId":"t","authBearer":"jwt"})", true, R"(["u","t","jwt"])"},
      // f32 takes integers; out of its range it answers null
      {"echo_numbers", R"({"band":2,"gainDb":3})", true, "[2,3.0]"},
      {"echo_numbers", R"({"band":0,"gainDb":-1.5})", true, "[0,-1.5]"},
      {"echo_numbers", R"({"band":18446744073709551615,"gainDb":0})", true, "[18446744073709551615,0.0]"},
      {"echo_numbers", R"({"band":2,"gainDb":1e300})", true, "[2,null]"},
      // f64 takes integers
      {"echo_f64", R"({"seconds":12})", true, "12.0"},
      {"echo_f64", R"({"seconds":12.25})", true, "12.25"},
      {"echo_u64", R"({"minutes":0})", true, "null"},
      {"echo_u64", R"({"minutes":7})", false, "LOCKED"},
      {"echo_bool", R"({"enabled":false})", true, "false"},
      {"echo_text_list", R"({"genres":["pop","jazz"],"excludeExplicit":true})", true, R"([["pop","jazz"],true])"},
      {"echo_text_list", R"({"genres":[],"excludeExplicit":false})", true, "[[],false]"},
      // list of recipients: objects or two-string arrays
      {"echo_recipients", R"({"input":"a","output":"b","recipients":[{"wallet":"w","pubkey":"0xab","x":1},["w2","cd"]]})",
       true, R"(["a","b",[{"wallet":"w","pubkey":"0xab"},{"wallet":"w2","pubkey":"cd"}],null])"},
      // bodies that use the shell's handle
      {"echo_shell", R"({})", true, "null"},
      {"echo_part_and_shell", R"({"password":"long enough"})", true, R"("long enough")"},
      // sync commands read and answer the same way
      {"echo_sync", R"({"data":"hi"})", true, R"("<svg>hi</svg>")"},
      {"echo_sync", R"({"data":""})", false, "CANCELLED"},
  };
  expect_answers(dispatcher, app, cases);
  // Events appear in call order because expect_answers waits for each answer; the two shell-using
  // rows emitted once each.
  EXPECT_EQ(app.events, (std::vector<std::string>{"picked", "saved"}));
}

TEST_F(Dispatch, UnknownNameIsNotHandled) {
  shell::Reply reply([](bool, Json) {});
  // invoke_handler returns false for a name with no row, leaving the reply untouched.
  EXPECT_FALSE(dispatcher.invoke_handler(Call{"cmd_nothing", Json::object(), reply, app}));
  EXPECT_FALSE(reply.settled()) << "the caller words the refusal";
}

TEST_F(Dispatch, SyncAnswersInTheCallTasksOnTheRuntime) {
  const auto main_thread = std::this_thread::get_id();
  // start begins the call without waiting, so handled shows whether invoke_handler took the name.
  auto sync = start(dispatcher, app, "echo_sync", Json{{"data", "x"}});
  EXPECT_TRUE(sync.handled);
  // Settled before invoke_handler returned, on the calling thread.
  auto sync_answer = sync.wait();
  ASSERT_TRUE(sync_answer);
  // The answer carries the thread it settled on; for a sync row that is the calling thread.
  EXPECT_EQ(sync_answer->thread, main_thread);

  // Task rows, with or without a state part, must answer on a runtime thread instead.
  for (const char* name : {"echo_text", "echo_text_list"}) {
    const Json a = std::string(name) == "echo_text" ? Json{{"path", "p"}}
                                                    : Json{{"genres", Json::array()}, {"excludeExplicit", true}};
    const auto answer = call(dispatcher, app, name, a);
    EXPECT_TRUE(answer.ok);
    EXPECT_NE(answer.thread, main_thread) << name;
  }
}

TEST(DispatchSync, SettledBeforeTheCallReturns) {
  Runtime runtime{2};
  AppState state = testing::make_state(runtime);
  FakeShell app;
  CommandTable table;
  // A sync row that takes neither arguments nor state.
  table.sync("cmd_a", [] { return 1; });
  Dispatcher dispatcher(table, runtime, runtime, state);
  bool settled = false;
  // settled becomes true only if the reply arrives ok with the value 1.
  shell::Reply reply([&](bool ok, Json v) { settled = ok && v == Json(1); });
  // The callback has already run by the time invoke_handler returns, so no waiting is needed.
  ASSERT_TRUE(dispatcher.invoke_handler(Call{"cmd_a", Json::object(), reply, app}));
  EXPECT_TRUE(settled);
  EXPECT_TRUE(reply.settled());
}

// A body that waits until released; counts how many of its kind run at once.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  // open stays true once released, so a body arriving after release passes straight through.
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      // open is set under the mutex before notifying, so a waiter cannot check it and then miss
      // the wakeup.
      open = true;
    }
    cv.notify_all();
  }
};

// Eight audio tasks are started, and the first blocks on the gate. The wallet task must answer
// while that first task is still blocked, so it is not queued behind the audio strand.
TEST(DispatchStrands, AudioTasksRunOneAtATimeInCallOrderAndWalletDoesNotWait) {
  Runtime runtime{8};
  AppState state = testing::make_state(runtime);
  FakeShell app;
  Gate gate;
  // active counts bodies running now, and most keeps the highest count seen.
  std::atomic<int> active{0}, most{0};
  std::mutex order_mutex;
  std::vector<int> order;

  CommandTable table;
  table.task("cmd_step", args(arg::index("n")), [&](audio::AudioEngine&, std::size_t n) {
    const int now = ++active;
    int seen = most.load();
    // The compare-exchange retries while another thread changed most and this count is still
    // larger, so most only ever grows.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    if (n == 0) gate.wait();  // the first holds the audio strand until the wallet answered
    // The short sleep widens the window in which two bodies would overlap if the strand allowed
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
      std::lock_guard lock(order_mutex);
      order.push_back(static_cast<int>(n));
    }
    --active;
  });
  table.task("cmd_wallet_status", [](wallet::WalletState&) { return "wallet"; });
  Dispatcher dispatcher(table, runtime, runtime, state);

  std::vector<testing::Pending> pending;
  // Started without waiting, so calls 0 to 7 are queued in that order before the wallet call.
  for (int n = 0; n < 8; ++n) pending.push_back(start(dispatcher, app, "cmd_step", Json{{"n", n}}));
  const auto wallet = call(dispatcher, app, "cmd_wallet_status", Json::object());
  EXPECT_EQ(wallet.value, Json("wallet"));
  // The gate opens only after the wallet answered, so that answer came while the audio strand was
  // held.
  gate.release();
  for (auto& p : pending) {
    auto answer = p.wait();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
  }
  // most of 1 means no two step bodies overlapped; order 0 to 7 means they ran in call order.
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// True once `ask` answers on this thread, in its call; false at the deadline.
template <class Ask>
bool answers_in_the_call(Ask ask) {
  // Retries until one answer settles on this thread; ten seconds bounds the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline)
    if (ask().thread == std::this_thread::get_id()) return true;
  return false;
}

// A poll is answered in its call while its part's strand is idle; behind a task of the part it
// takes its turn there, after the tasks called before it and before those called after it.
TEST(DispatchPolls, AnsweredInTheCallWhileThePartIsIdleElseInCallOrder) {
  Runtime runtime{4};
  AppState state = testing::make_state(runtime);
  FakeShell app;
  Gate gate;
  int steps = 0;  // the strand's: no task reads it while another writes
  CommandTable table;
  table.task("cmd_step", [&](wallet::WalletState&) {
    gate.wait();
    return ++steps;
  });
  // A poll row reads the same wallet part that the step tasks write.
  table.poll("cmd_poll", [&](wallet::WalletState&) { return steps; });
  Dispatcher dispatcher(table, runtime, runtime, state);
  const auto main_thread = std::this_thread::get_id();

  // With nothing running on the wallet strand, the poll answers on the calling thread and sees 0.
  const auto idle = call(dispatcher, app, "cmd_poll", Json::object());
  EXPECT_EQ(idle.thread, main_thread);
  EXPECT_EQ(idle.value, Json(0));

  auto first = start(dispatcher, app, "cmd_step", Json::object());
  // This poll is called while the first step holds the strand, so it cannot answer in its call and
  // queues between the two steps.
  auto between = start(dispatcher, app, "cmd_poll", Json::object());
  auto second = start(dispatcher, app, "cmd_step", Json::object());
  gate.release();
  // The steps are waited first; the poll's answer is read afterwards from its pending result.
  for (auto* step : {&first, &second}) ASSERT_TRUE(step->wait());
  const auto late = between.wait();
  ASSERT_TRUE(late);
  EXPECT_NE(late->thread, main_thread);
  // It saw 1: after the first step and before the second, answered on a strand thread.
  EXPECT_EQ(late->value, Json(1));

  // Once both steps are done the strand becomes idle again, and a poll answers in the call; it
  // then reads 2.
  EXPECT_TRUE(answers_in_the_call([&] { return call(dispatcher, app, "cmd_poll", Json::object()); }));
  EXPECT_EQ(call(dispatcher, app, "cmd_poll", Json::object()).value, Json(2));
}

// The program's status poll answered in its call runs the idle lock, and never counts as activity.
TEST_F(ProgramTable, WalletStatusInItsCallLocksAnIdleVaultAndKeepsNoneOpen) {
  auto& wallet = *state.get<wallet::WalletState>()->value;
  wallet::Instant now = std::chrono::steady_clock::now();
  // A fixed clock makes the idle time exact for each case.
  wallet.now = [&] { return now; };
  wallet.registry.auto_lock_minutes = 1;
  const uint8_t password[] = {'p', 'w'};
  struct IdleCase {
    std::chrono::seconds idle;
    bool unlocked;
  };
  // With auto_lock_minutes at 1, 59 seconds idle stays unlocked and 60 seconds locks, so the limit
  // is met at exactly one minute.
  for (const IdleCase c : {IdleCase{std::chrono::seconds(59), true}, IdleCase{std::chrono::seconds(60), false}}) {
    // Each case installs the password again so the vault starts unlocked.
    wallet.password = std::make_unique<wallet::LockedBytes>(password);
    const auto last = now - c.idle;
    wallet.last_activity = last;
    const auto status = call(dispatcher, app, "cmd_wallet_status", Json::object());
    // The status poll answers in the call, so the lock has run before call returns.
    EXPECT_EQ(status.thread, std::this_thread::get_id()) << c.idle.count();
    // The answer reflects the state after the idle check, not before it.
    EXPECT_EQ(status.value.at("unlocked"), Json(c.unlocked)) << c.idle.count();
    EXPECT_EQ(wallet.unlocked(), c.unlocked) << c.idle.count();
    if (c.unlocked) EXPECT_EQ(wallet.last_activity, last) << "a poll is no activity";
    else EXPECT_FALSE(wallet.last_activity);
  }
}

// cmd_open can release the gate only if it runs while cmd_wait is still blocked; if plain tasks
// shared one strand, call would never return.
TEST(DispatchStrands, PlainTasksRunSideBySide) {
  Runtime runtime{4};
  AppState state = testing::make_state(runtime);
  FakeShell app;
  Gate gate;
  CommandTable table;
  table.task("cmd_wait", [&] { gate.wait(); });
  table.task("cmd_open", [&] { gate.release(); });
  Dispatcher dispatcher(table, runtime, runtime, state);
  auto waiting = start(dispatcher, app, "cmd_wait", Json::object());
  EXPECT_TRUE(call(dispatcher, app, "cmd_open", Json::object()).ok);
  auto answer = waiting.wait();
  ASSERT_TRUE(answer);
  // A body returning nothing answers null.
  EXPECT_EQ(answer->value, Json(nullptr));
}

// Two workers against eight network threads. All eight fetches block on the peer, yet state and
// plain tasks still answer, so waiting network rows hold no worker.
TEST(DispatchNetwork, WaitsOnPeersTakeNoWorker) {
  Runtime workers{2};
  Runtime network{8};
  AppState state = testing::make_state(workers);
  FakeShell app;
  Gate peer;  // a peer that answers only when released
  CommandTable table;
  table.network("cmd_fetch", [&] { peer.wait(); return "fetched"; });
  table.task("cmd_state", [](audio::AudioEngine&) { return "state"; });
  table.task("cmd_plain", [] { return "plain"; });
  // The second and third arguments are the worker and network runtimes.
  Dispatcher dispatcher(table, workers, network, state);

  std::vector<testing::Pending> fetches;
  for (int i = 0; i < 8; ++i) fetches.push_back(start(dispatcher, app, "cmd_fetch", Json::object()));
  // Every network call is waiting on the peer, and the workers still answer.
  EXPECT_EQ(call(dispatcher, app, "cmd_state", Json::object()).value, Json("state"));
  EXPECT_EQ(call(dispatcher, app, "cmd_plain", Json::object()).value, Json("plain"));
  peer.release();
  for (auto& f : fetches) {
    auto answer = f.wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, Json("fetched"));
    // Fetches settle on network threads, never on the caller's.
    EXPECT_NE(answer->thread, std::this_thread::get_id());
  }
}

// The program's real table, pointed at a lyrics service that never answers. Sixteen lookups occupy
// all sixteen network threads, while pause and state calls must still answer.
TEST(DispatchNetwork, PlaybackCommandsAnswerWhileLyricsLookupsHang) {
  Runtime workers{2};
  Runtime network{16};
  AppState state = testing::make_state(workers);
  FakeShell app;
  vz::testing::SilentPeer silent;  // a lyrics service that never answers
  Endpoints endpoints = built_in_endpoints();
  endpoints.lyrics = silent.origin();
  const CommandTable table = build_command_table(endpoints, testing::data_protection());
  Dispatcher dispatcher(table, workers, network, state);

  // Lookup arguments are title, artist and duration in seconds.
  const Json lookup = {{"title", "t"}, {"artist", "a"}, {"durationSeconds", 180}};
  std::vector<testing::Pending> lookups;
  for (int i = 0; i < 16; ++i) lookups.push_back(start(dispatcher, app, "cmd_fetch_synced_lyrics", lookup));
  EXPECT_TRUE(call(dispatcher, app, "cmd_pause", Json::object()).ok);
  EXPECT_TRUE(call(dispatcher, app, "cmd_get_state", Json::object()).ok);
  // Closing the silent peer ends the hung lookups, which then fail instead of answering.
  silent.close();
  for (auto& l : lookups) {
    auto answer = l.wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);  // the service never answered
  }
}

// broken_invariant in a sync or task body fails only that call, with a fixed text. A later task on
// the same audio strand still answers.
TEST(DispatchFailures, BrokenInvariantEndsOnlyThatCall) {
  Runtime runtime{2};
  AppState state = testing::make_state(runtime);
  FakeShell app;
  CommandTable table;
  table.sync("cmd_sync_broken", []() -> int { broken_invariant("sync body broke"); });
  table.task("cmd_task_broken", [](audio::AudioEngine&) -> int { broken_invariant("task body broke"); });
  table.task("cmd_after", [](audio::AudioEngine&) { return 2; });
  Dispatcher dispatcher(table, runtime, runtime, state);
  for (const char* name : {"cmd_sync_broken", "cmd_task_broken"}) {
    const auto answer = call(dispatcher, app, name, Json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, Json("command ended without an answer")) << name;
  }
  EXPECT_EQ(call(dispatcher, app, "cmd_after", Json::object()).value, Json(2));
}

TEST(CommandTableRows, ANameRegisteredTwiceIsABrokenInvariant) {
  CommandTable table;
  table.sync("cmd_a", [] { return 1; });
  // Registering a name already in the table throws BrokenInvariant, even when the second row is a
  // different kind (a task after a sync).
  EXPECT_THROW(table.task("cmd_a", [] { return 2; }), BrokenInvariant);
}

}  // namespace
}  // namespace vz::app
