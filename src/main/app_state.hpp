#pragma once
// The one application state, made at start-up and handed to every command that needs it. Each
// part sits behind its own strand of the runtime: the tasks that use a part run one at a time on
// that strand, and a task waiting for it holds no worker thread. Tasks of different parts never
// wait for each other.
#include <memory>

#include "common/runtime.hpp"

namespace vz::audio {
class AudioEngine;
}
namespace vz::wallet {
class WalletState;
}

namespace vz::app {

struct AudioPart {
  Strand strand;
  std::shared_ptr<audio::AudioEngine> engine;
};

struct WalletPart {
  Strand strand;
  std::shared_ptr<wallet::WalletState> state;
};

struct AppState {
  std::shared_ptr<AudioPart> audio;
  std::shared_ptr<WalletPart> wallet;
};

}  // namespace vz::app
