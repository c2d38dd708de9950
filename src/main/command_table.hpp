#pragma once
// The command table: every command a page may call, matched by its exact name, with how it runs
// and how its arguments are read. A name that is not in the table answers "Command {name} not
// found", which the front end takes as "not available yet".
//
// Adding the commands of a subsystem: its folder's commands.hpp declares the bodies, and
// src/main/commands_<folder>.cpp registers them:
//
//   #include "audio/commands.hpp"
//   #include "main/command_table.hpp"
//   namespace vz::app {
//   void register_audio_commands(CommandTable& table, const Endpoints&) {
//     table.sync("cmd_list_presets", audio::cmd_list_presets);
//     table.task("cmd_set_eq_band", args(arg::index("band"), arg::f32("gainDb")), audio::cmd_set_eq_band);
//   }
//   }
//
// with its register function added to the list in commands.cpp and the file to the build's list.
//
// Kinds of row (the body's leading parameters are what it reaches of the program, then come the
// arguments in the order given):
//   sync(name, [args,] body)      answered inside the call, on the main thread
//   task(name, [args,] body)      a task on the runtime's worker threads
//   network(name, [args,] body)   a task on the network executor, whose threads may wait on peers
//                                 for as long as a request's time-outs allow without taking a worker
//   poll(name, [args,] body)      a task of its part's strand that is answered inside the call, on
//                                 the main thread, while the strand has nothing queued or running,
//                                 and else waits its turn there; for a short body the page calls on
//                                 a timer, which then sees the part as the tasks before it left it
// A body's leading parameters, each optional, in this order:
//   T&                  a part of the state (main/app_state.hpp): the task runs on that part's strand
//   Later<T>            a part the body does not hold (common/runtime.hpp): it runs on any worker and
//                       queues a step on the part's strand with `post`, or waits for one's result
//                       with `run_and_wait` (long work off the strand, the part only for the step)
//   const R&            what a part publishes for readers on any thread (R::part_type names the
//                       part, whose readout() gives it): a sync row answers from it while the
//                       call is handled, without waiting for the part's strand
//   shell::AppHandle&   the shell; dialogs::DialogHost& only its dialogs
// A body is a lambda, a function, or a member function of a part (its object is the part):
//   table.task("cmd_pause", &audio::AudioEngine::pause);
// Tasks of one strand run one at a time, in the order they were called; arguments are read in
// order and the first failure rejects the call before the body runs.
//
// Argument readers (main/args.hpp): arg::text, arg::path (text naming a file; every file or
// folder argument uses it), arg::optional_text (std::optional<std::string>),
// arg::secret (SecretBytes), arg::optional_secret (std::optional<SecretBytes>), arg::f32 (float), arg::f64 (double), arg::index (std::size_t),
// arg::u64 (std::uint64_t), arg::boolean (bool), arg::text_list (std::vector<std::string>) and
// arg::text_pair_list<T>(key, "Recipient", "wallet", "pubkey") (std::vector<T>, T{wallet, pubkey}).
//
// A body returns void, a value, or std::expected<value-or-void, std::string>; the error text is
// the rejection the page receives (as a JSON string). A value is anything vz::Json is made from:
// Json, text, numbers, bool, std::optional (none answers null), vectors, records (common/record.hpp).
// Nothing here logs: command names, arguments and results never reach the log.
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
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

// Where a command runs; a task whose body takes a part runs on that part's strand.
enum class Run { sync, task, network, poll };

// What a body may reach besides its arguments.
struct Context {
  shell::AppHandle& app;
  AppState& state;
};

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

template <class... T>
struct Types {
  static constexpr std::size_t size = sizeof...(T);
};

// The parameter types of a body: a lambda or other function object, a function, or a member
// function (whose object comes first).
template <class M>
struct call_operator_params;
template <class R, class C, class... A>
struct call_operator_params<R (C::*)(A...)> {
  using type = Types<A...>;
};
template <class R, class C, class... A>
struct call_operator_params<R (C::*)(A...) const> {
  using type = Types<A...>;
};

template <class F>
struct params_of {
  using type = typename call_operator_params<decltype(&F::operator())>::type;
};
template <class R, class... A>
struct params_of<R (*)(A...)> {
  using type = Types<A...>;
};
template <class R, class C, class... A>
struct params_of<R (C::*)(A...)> {
  using type = Types<C&, A...>;
};
template <class R, class C, class... A>
struct params_of<R (C::*)(A...) const> {
  using type = Types<const C&, A...>;
};

template <class H, class List>
struct prepend;
template <class H, class... T>
struct prepend<H, Types<T...>> {
  using type = Types<H, T...>;
};

// The first N types of a list.
template <class List, std::size_t N>
struct take {
  using type = Types<>;
};
template <class H, class... T, std::size_t N>
  requires(N > 0)
struct take<Types<H, T...>, N> {
  using type = typename prepend<H, typename take<Types<T...>, N - 1>::type>::type;
};

template <class P>
using bare = std::remove_cvref_t<P>;

template <class P>
constexpr bool is_handle = std::is_same_v<bare<P>, shell::AppHandle> || std::is_same_v<bare<P>, dialogs::DialogHost>;
template <class P>
constexpr bool is_part = AppState::has<bare<P>>;
template <class P>
struct is_later_part : std::false_type {};
template <class T>
struct is_later_part<Later<T>> : std::bool_constant<AppState::has<T>> {};
template <class P>
constexpr bool is_later = is_later_part<bare<P>>::value;
// What a part publishes for readers on any thread (its `readout()`, naming the part as part_type).
template <class P>
concept is_readout = requires { typename bare<P>::part_type; } && AppState::has<typename bare<P>::part_type>;

// The state part a body's first parameter names, if any.
template <class Leading>
struct part_of {
  using type = void;
};
template <class H, class... T>
  requires is_part<H>
struct part_of<Types<H, T...>> {
  using type = bare<H>;
};

template <class P>
decltype(auto) inject(Context& context) {
  if constexpr (is_handle<P>) {
    return (context.app);
  } else if constexpr (is_later<P>) {
    auto* part = context.state.template get<typename bare<P>::value_type>();
    if (part == nullptr || !part->value) broken_invariant("a command uses a part of the state that is missing");
    return bare<P>(part->strand, part->value);
  } else if constexpr (is_readout<P>) {
    auto* part = context.state.template get<typename bare<P>::part_type>();
    if (part == nullptr || !part->value) broken_invariant("a command uses a part of the state that is missing");
    return (part->value->readout());
  } else {
    static_assert(is_part<P>, "a body's leading parameters are a part of the state and the shell's handle");
    auto* part = context.state.template get<bare<P>>();
    if (part == nullptr || !part->value) broken_invariant("a command uses a part of the state that is missing");
    return (*part->value);
  }
}

template <class... P>
auto injected(Context& context, Types<P...>) {
  return std::tuple<P...>{inject<P>(context)...};
}

}  // namespace detail

class CommandTable {
 public:
  // Reads the arguments and runs the body; runs on the thread (or strand) the row names.
  using Handler = std::function<Outcome(const Json& args, std::string_view name, Context& context)>;
  struct Command {
    Run run;
    // The strand of the part the body holds; null for a command that holds none.
    Strand* (*strand)(const AppState&);
    Handler handler;
  };

  template <class Body>
  void sync(std::string name, Body body) { sync(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void sync(std::string name, Args<Specs...> a, Body body) {
    static_assert(std::is_void_v<typename Leading<Body, Specs...>::part>, "a sync command holds no part");
    add(std::move(name), Run::sync, std::move(a), std::move(body));
  }

  template <class Body>
  void task(std::string name, Body body) { task(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void task(std::string name, Args<Specs...> a, Body body) {
    add(std::move(name), Run::task, std::move(a), std::move(body));
  }

  template <class Body>
  void poll(std::string name, Body body) { poll(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void poll(std::string name, Args<Specs...> a, Body body) {
    static_assert(!std::is_void_v<typename Leading<Body, Specs...>::part>, "a poll holds a part");
    add(std::move(name), Run::poll, std::move(a), std::move(body));
  }

  template <class Body>
  void network(std::string name, Body body) { network(std::move(name), args(), std::move(body)); }
  template <class... Specs, class Body>
  void network(std::string name, Args<Specs...> a, Body body) {
    static_assert(std::is_void_v<typename Leading<Body, Specs...>::part>,
                  "a network command copies what it needs of a part instead of holding its strand");
    add(std::move(name), Run::network, std::move(a), std::move(body));
  }

  // The row of exactly this name, or none.
  const Command* find(std::string_view name) const;

 private:
  // The body's parameters before its arguments.
  template <class Body, class... Specs>
  struct Leading {
    using params = typename detail::params_of<std::remove_cvref_t<Body>>::type;
    static_assert(params::size >= sizeof...(Specs), "a body takes every argument its row reads");
    using type = typename detail::take<params, params::size - sizeof...(Specs)>::type;
    using part = typename detail::part_of<type>::type;
  };

  template <class... Specs, class Body>
  void add(std::string name, Run run, Args<Specs...> a, Body body) {
    using Lead = Leading<Body, Specs...>;
    Strand* (*strand)(const AppState&) = nullptr;
    if constexpr (!std::is_void_v<typename Lead::part>) {
      strand = [](const AppState& state) -> Strand* {
        auto* part = state.template get<typename Lead::part>();
        return part ? &part->strand : nullptr;
      };
    }
    Handler handler = [specs = std::move(a.specs), body = std::move(body)](const Json& json, std::string_view name,
                                                                           Context& context) -> Outcome {
      auto values = detail::read_all(specs, json, name, std::index_sequence_for<Specs...>{});
      if (!values) return std::unexpected(std::move(values).error());
      return detail::outcome_of([&]() -> decltype(auto) {
        return std::apply([&](auto&&... all) -> decltype(auto) { return std::invoke(body, std::forward<decltype(all)>(all)...); },
                          std::tuple_cat(detail::injected(context, typename Lead::type{}), std::move(*values)));
      });
    };
    add_row(std::move(name), Command{run, strand, std::move(handler)});
  }

  // A second row of one name is a programming error.
  void add_row(std::string name, Command command);

  std::map<std::string, Command, std::less<>> rows_;
};

}  // namespace vz::app
