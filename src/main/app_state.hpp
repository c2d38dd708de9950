#pragma once
// The one application state, made at start-up and handed to every command that needs it. Each
// part sits behind its own strand of the runtime: the tasks that use a part run one at a time on
// that strand, and a task waiting for it holds no worker thread. Tasks of different parts never
// wait for each other.
//
// A part is named by its type: a command body whose first parameter is `T&` for a part `T` runs on
// that part's strand. Adding a part is one type in `AppState`'s list (and its value at start-up).
#include <memory>
#include <tuple>
#include <type_traits>

#include "common/runtime.hpp"

namespace vz::audio {
class AudioEngine;
}
namespace vz::wallet {
class WalletState;
}
namespace vz::streaming {
class SessionCache;
}

namespace vz::app {

template <class T>
struct Part {
  Strand strand;
  std::shared_ptr<T> value;
};

template <class... T>
class StateParts {
 public:
  StateParts() = default;
  explicit StateParts(std::shared_ptr<Part<T>>... parts) : parts_(std::move(parts)...) {}

  template <class U>
  static constexpr bool has = (std::is_same_v<U, T> || ...);

  // The part of type U, or null when start-up left it out.
  template <class U>
  Part<U>* get() const {
    return std::get<std::shared_ptr<Part<U>>>(parts_).get();
  }

 private:
  std::tuple<std::shared_ptr<Part<T>>...> parts_;
};

using AppState = StateParts<audio::AudioEngine, wallet::WalletState, streaming::SessionCache>;

template <class T>
std::shared_ptr<Part<T>> make_part(Runtime& runtime, std::shared_ptr<T> value) {
  return std::make_shared<Part<T>>(Part<T>{runtime.make_strand(), std::move(value)});
}

}  // namespace vz::app
