#pragma once
// The command table: every command a page may call, matched by its exact name, with how it runs
// and how its arguments are read. A name that is not in the table answers "Command {name} not
// found", which the front end takes as "not available yet".
//
// Adding the commands of a subsystem: write src/main/commands_<subsystem>.cpp with
//
//   #include "main/command_table.hpp"
//   namespace vz::app {
//   void register_audio_commands(CommandTable& table) {
//     table.sync("cmd_list_presets", [] { return audio::list_presets(); });
//     table.task_audio("cmd_set_eq_band", args(arg::index("band"), arg::f32("gainDb")),
//                      [](audio::AudioEngine& engine, std::size_t band, float gain_db) {
//                        return audio::set_eq_band(engine, band, gain_db);
//                      });
//   }
//   }
//
// and add its register function to the list in commands.cpp (the file is picked up by the build).
//
// Kinds of row (the body's parameters come first, then the arguments in the order given):
//   sync(name, [args,] body(args...))                 answered inside the call, on the main thread
//   task(name, [args,] body(args...))                 a task on the runtime's worker threads
//   task_handle(name, [args,] body(AppHandle&, args...))                   a task that needs the shell
//   task_audio(name, [args,] body(audio::AudioEngine&, args...))           a task on the audio strand
//   task_wallet(name, [args,] body(wallet::WalletState&, args...))         a task on the wallet strand
//   task_wallet_handle(name, [args,] body(wallet::WalletState&, AppHandle&, args...))
// Tasks of one strand run one at a time, in the order they were called; arguments are read in
// order and the first failure rejects the call before the body runs.
//
// Argument readers (main/args.hpp): arg::text, arg::optional_text (std::optional<std::string>),
// arg::f32 (float), arg::f64 (double), arg::index (std::size_t), arg::u64 (std::uint64_t),
// arg::boolean (bool), arg::text_list (std::vector<std::string>) and
// arg::text_pair_list<T>(key, "Recipient", "wallet", "pubkey") (std::vector<T>, T{wallet, pubkey}).
//
// A body returns void, a value, or std::expected<value-or-void, std::string>; the error text is
// the rejection the page receives (as a JSON string). A value is anything vz::Json is made from:
// Json, text, numbers, bool, std::optional (none answers null), vectors, records (common/record.hpp).
// Nothing here logs: command names, arguments and results never reach the log.
#include <concepts>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/record.hpp"
#include "common/runtime.hpp"
#include "main/app_state.hpp"
#include "main/args.hpp"
#include "shell/app_handle.hpp"

namespace vz::app {

// What one call answers: the JSON value, or the error text.
using Outcome = std::expected<Json, std::string>;

// Where a command runs.
enum class Run { sync, task, audio, wallet };

// What a body may reach besides its arguments.
struct Context {
  shell::AppHandle& app;
  AppState& state;
};

// The parts of the state a body locks; a missing part is a broken invariant.
audio::AudioEngine& audio_engine(Context& context);
wallet::WalletState& wallet_state(Context& context);

template <class... Specs>
struct Args {
  std::tuple<Specs...> specs;
};

template <class... Specs>
Args<Specs...> args(Specs... specs) {
  return {std::tuple<Specs...>{std::move(specs)...}};
}

namespace detail {

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// Turns whatever a body returned into the call's outcome.
template <class F>
Outcome outcome_of(F&& run) {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    std::forward<F>(run)();
    return Json(nullptr);
  } else if constexpr (is_expected<std::remove_cvref_t<R>>::value) {
    auto result = std::forward<F>(run)();
    if (!result) return std::unexpected(std::string(std::move(result).error()));
    if constexpr (std::is_void_v<typename std::remove_cvref_t<R>::value_type>) return Json(nullptr);
    else return Json(std::move(*result));
  } else {
    return Json(std::forward<F>(run)());
  }
}

// Reads every argument in order, stopping at the first failure.
template <class... Specs, std::size_t... I>
std::expected<std::tuple<typename Specs::type...>, std::string> read_all(
    const std::tuple<Specs...>& specs, const Json& json, std::string_view command, std::index_sequence<I...>) {
  std::tuple<std::optional<typename Specs::type>...> values;
  std::string error;
  [[maybe_unused]] auto one = [&](const auto& reader, auto& slot) {
    auto value = arg::read(reader, json, command);
    if (!value) {
      error = std::move(value).error();
      return false;
    }
    slot = std::move(*value);
    return true;
  };
  if (!(true && ... && one(std::get<I>(specs), std::get<I>(values)))) return std::unexpected(std::move(error));
  return std::tuple<typename Specs::type...>{std::move(*std::get<I>(values))...};
}

}  // namespace detail

class CommandTable {
 public:
  // Reads the arguments and runs the body; runs on the thread (or strand) the row names.
  using Handler = std::function<Outcome(const Json& args, std::string_view name, Context& context)>;
  struct Command {
    Run run;
    Handler handler;
  };

  template <class Body>
  void sync(std::string name, Body body) { sync(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void sync(std::string name, Args<Specs...> a, Body body) {
    add(std::move(name), Run::sync, make(std::move(a), std::move(body), [](Context&) { return std::tuple<>{}; }));
  }

  template <class Body>
  void task(std::string name, Body body) { task(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void task(std::string name, Args<Specs...> a, Body body) {
    add(std::move(name), Run::task, make(std::move(a), std::move(body), [](Context&) { return std::tuple<>{}; }));
  }

  template <class Body>
  void task_handle(std::string name, Body body) { task_handle(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void task_handle(std::string name, Args<Specs...> a, Body body) {
    add(std::move(name), Run::task,
        make(std::move(a), std::move(body), [](Context& c) { return std::tie(c.app); }));
  }

  template <class Body>
  void task_audio(std::string name, Body body) { task_audio(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void task_audio(std::string name, Args<Specs...> a, Body body) {
    add(std::move(name), Run::audio,
        make(std::move(a), std::move(body), [](Context& c) { return std::tie(audio_engine(c)); }));
  }

  template <class Body>
  void task_wallet(std::string name, Body body) { task_wallet(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void task_wallet(std::string name, Args<Specs...> a, Body body) {
    add(std::move(name), Run::wallet,
        make(std::move(a), std::move(body), [](Context& c) { return std::tie(wallet_state(c)); }));
  }

  template <class Body>
  void task_wallet_handle(std::string name, Body body) { task_wallet_handle(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void task_wallet_handle(std::string name, Args<Specs...> a, Body body) {
    add(std::move(name), Run::wallet,
        make(std::move(a), std::move(body), [](Context& c) { return std::tie(wallet_state(c), c.app); }));
  }

  // The row of exactly this name, or none.
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  // A second row of one name is a programming error.
  void add(std::string name, Run run, Handler handler);

  template <class... Specs, class Body, class Prefix>
  static Handler make(Args<Specs...> a, Body body, Prefix prefix) {
    return [specs = std::move(a.specs), body = std::move(body), prefix](const Json& json, std::string_view name,
                                                                          Context& context) -> Outcome {
      auto values = detail::read_all(specs, json, name, std::index_sequence_for<Specs...>{});
      if (!values) return std::unexpected(std::move(values).error());
      return detail::outcome_of([&]() -> decltype(auto) {
        return std::apply(body, std::tuple_cat(prefix(context), std::move(*values)));
      });
    };
  }

  std::map<std::string, Command, std::less<>> rows_;
};

}  // namespace vz::app
