#include "common/protect/keys.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <system_error>

#include "common/files.hpp"
#include "common/protect/key_file.hpp"
#include "common/protect/secret_service.hpp"

namespace vz::protect {

namespace {

// ---- A dismissed prompt, remembered across starts -----------------------------------------------
//
// A user who dismissed a keyring prompt (to unlock the keyring, or to create one to keep the key
// in) while the key file serves is not asked again at every start: opening a stored value asks
// the keyring without a prompt for a day after. Sealing a new value is the user's own act (signing
// in, saving a key) and may prompt at once; so may an open that the key file cannot serve.

constexpr std::string_view kDismissedFile = "protect.dismissed";
constexpr auto kAskAgainAfter = std::chrono::hours(24);

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Whether a prompt was dismissed less than a day ago; a time ahead of the clock counts as old.
bool dismissed_recently(const std::filesystem::path& data_dir) {
  auto text = files::read_regular_file(data_dir / kDismissedFile, 32);
  if (!text) return false;
  std::int64_t at = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), at);
  if (ec != std::errc() || end != text->data() + text->size()) return false;
  const std::int64_t age = unix_now() - at;
  return age >= 0 && age < std::chrono::duration_cast<std::chrono::seconds>(kAskAgainAfter).count();
}

void remember_dismissal(const std::filesystem::path& data_dir) {
  (void)files::atomic_write(data_dir / kDismissedFile, std::to_string(unix_now()), {.private_mode = true});
}

void forget_dismissal(const std::filesystem::path& data_dir) {
  std::error_code ignored;
  std::filesystem::remove(data_dir / kDismissedFile, ignored);
}

// The service's key with a key file beside it: one that holds the same key has moved in and goes;
// one that holds another key stays, and both keys open.
Keys with_service_key(SecretBytes key, std::optional<SecretBytes> file_key, const std::filesystem::path& file) {
  Keys keys{std::move(key), std::nullopt, KeyPlace::secret_service};
  if (file_key) {
    if (file_key->view() == keys.seal.view()) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    } else {
      keys.also = std::move(*file_key);
    }
  }
  return keys;
}

Keys file_keys(SecretBytes key) { return Keys{std::move(key), std::nullopt, KeyPlace::key_file}; }

using Deadline = std::chrono::steady_clock::time_point;

// The key file's key; without one a new key is made when asked to, and refused otherwise.
std::expected<SecretBytes, std::string> file_key_or_new(std::optional<SecretBytes> file_key,
                                                        const std::filesystem::path& file, bool create) {
  if (file_key) return std::move(*file_key);
  if (!create) return std::unexpected(std::string("no data protection key has been made yet"));
  return create_key_file(file);
}

// Asks the service for its key, with an unlock prompt unless one was dismissed or `quiet`. The
// dismissal is recorded by the call itself, which may answer after its caller stopped waiting.
std::optional<Answer> ask_service(const std::shared_ptr<KeyState>& state, bool quiet, Deadline deadline) {
  return state->calls.run(
      [state, quiet] {
        const bool may_unlock = !state->memory.unlock_refused && !quiet;
        Answer a = look_up(may_unlock);
        if (a.said == Said::locked && may_unlock) {
          state->memory.unlock_refused = true;
          remember_dismissal(state->folder.path());
        }
        return a;
      },
      deadline);
}

// Whether the service took the key in time; a refusal is remembered so that it is not asked again.
bool offer_to_service(const std::shared_ptr<KeyState>& state, const SecretBytes& key, Deadline deadline) {
  const auto stored = state->calls.run(
      [moving = SecretBytes(key.span()), state] {
        Answer a = store(moving);
        if (!a.stored) {
          state->memory.store_refused = true;
          remember_dismissal(state->folder.path());
        }
        return a;
      },
      deadline);
  return stored && stored->stored;
}

// The service gave its key: it is kept for the next look-up.
Keys on_found(KeyState& state, const SecretBytes& key, std::optional<SecretBytes> file_key,
              const std::filesystem::path& file) {
  state.memory.key = SecretBytes(key.span());
  forget_dismissal(state.folder.path());
  return with_service_key(SecretBytes(key.span()), std::move(file_key), file);
}

// The service runs but holds no key: the key file's (or a new one) is offered to it, which without
// a keyring to keep it in asks the user to make one.
std::expected<Keys, std::string> on_absent(const std::shared_ptr<KeyState>& state, std::optional<SecretBytes> file_key,
                                           const std::filesystem::path& file, bool create, bool quiet,
                                           Deadline deadline) {
  auto key = file_key_or_new(std::move(file_key), file, create);
  if (!key) return std::unexpected(key.error());
  ServiceMemory& memory = state->memory;
  if (memory.store_refused || quiet) return file_keys(std::move(*key));
  if (offer_to_service(state, *key, deadline)) {
    memory.key = SecretBytes(key->span());
    forget_dismissal(state->folder.path());
    SecretBytes sealing(key->span());
    return with_service_key(std::move(sealing), std::move(*key), file);  // the file goes
  }
  // Not taken in time: the key file holds the key, and if the service takes it later it holds the
  // same key.
  memory.store_refused = true;
  return file_keys(std::move(*key));
}

// No service, or one that cannot keep a key: the key file serves alone.
std::expected<Keys, std::string> without_service(std::optional<SecretBytes> file_key, const std::filesystem::path& file,
                                                 bool create) {
  auto key = file_key_or_new(std::move(file_key), file, create);
  if (!key) return std::unexpected(key.error());
  return file_keys(std::move(*key));
}

// The service's key stays locked, or the service did not answer in time: a key file there serves,
// and none is made, as the service may hold the key earlier values are sealed under.
std::expected<Keys, std::string> key_file_only(std::optional<SecretBytes> file_key, std::string_view refusal,
                                               bool held_back) {
  if (!file_key) return std::unexpected(std::string(refusal));
  Keys keys = file_keys(std::move(*file_key));
  keys.held_back = held_back;
  return keys;
}

}  // namespace

std::expected<Keys, std::string> find_keys(const std::shared_ptr<KeyState>& state, bool create, bool hold_back) {
  std::lock_guard lock(state->lookup);
  const auto data_dir = state->folder.ensure();
  if (!data_dir) return std::unexpected(data_dir.error());
  const std::filesystem::path file = *data_dir / kKeyFile;
  const auto deadline = std::chrono::steady_clock::now() + kServiceDeadline;

  auto file_key = read_key_file(file);
  if (!file_key) return std::unexpected(file_key.error());
  if (state->memory.key) return with_service_key(SecretBytes(state->memory.key->span()), std::move(*file_key), file);
  const bool quiet = hold_back && *file_key && dismissed_recently(*data_dir);

  const std::optional<Answer> answer = ask_service(state, quiet, deadline);
  switch (answer ? answer->said : Said::failed) {
    case Said::found:
      return on_found(*state, answer->key, std::move(*file_key), file);
    case Said::absent:
      return on_absent(state, std::move(*file_key), file, create, quiet, deadline);
    case Said::none:
    case Said::unusable:
      return without_service(std::move(*file_key), file, create);
    case Said::locked:
      // The locked key may be the one a value needs.
      return key_file_only(std::move(*file_key), kKeyringLocked, quiet);
    case Said::failed:
      break;
  }
  return key_file_only(std::move(*file_key), kKeyringSilent, false);
}

}  // namespace vz::protect
