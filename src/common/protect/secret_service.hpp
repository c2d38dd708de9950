#pragma once
// The Secret Service's side of the per-user key: looking it up, storing it, and running those
// calls against a deadline.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/secret.hpp"

namespace vz::protect {

// What the service said about the key.
enum class Said {
  found,      // the key, unlocked
  absent,     // the service answers and holds no key of ours, locked or not
  locked,     // it holds one but it stays locked (the unlock prompt was dismissed or failed)
  none,       // there is no Secret Service on this session (no bus, nothing provides the name)
  unusable,   // something under our attributes that is no key of ours
  failed,     // any other error: whether it holds a key is not known
};

struct Answer {
  Said said = Said::failed;
  SecretBytes key;
  bool stored = false;  // for a store: the service took the key
};

// The key under our attributes: searched without prompting; a locked one is unlocked only when
// `may_unlock` (that shows the desktop's unlock prompt), and then searched again, as a locked
// item tells neither its schema nor its secret.
Answer look_up(bool may_unlock);

// Hands the key to the service's default collection; without a keyring to keep it in, the service
// asks the user to make one.
Answer store(const SecretBytes& key);

// How long a caller waits for the service's answer.
inline constexpr auto kServiceDeadline = std::chrono::seconds(4);

// Service calls run on a thread of their own, one call at a time, and the caller waits for the
// answer until a deadline. A call that misses it goes on: an unlock prompt the user has not
// answered yet stays on screen, and whatever the user does there is what the next call finds.
// While a call is overdue no other call starts, so an unanswered prompt costs one thread and never
// a second prompt.
class ServiceCalls {
 public:
  // The call's answer, or nothing when it did not come by the deadline (or a call before it is
  // still overdue).
  std::optional<Answer> run(std::function<Answer()> call, std::chrono::steady_clock::time_point deadline);

 private:
  struct Pending {
    std::chrono::steady_clock::time_point deadline;  // its caller's: once past, it is overdue
    bool done = false;
    Answer answer;
  };
  // Shared with the call's thread, which may outlive this object.
  struct Channel {
    std::mutex mutex;
    std::condition_variable done;
    std::shared_ptr<Pending> current;
  };
  std::shared_ptr<Channel> channel_ = std::make_shared<Channel>();
};

}  // namespace vz::protect
