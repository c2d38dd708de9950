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

}  // namespace

std::expected<Keys, std::string> find_keys(const std::shared_ptr<KeyState>& state, bool create, bool hold_back) {
  std::lock_guard lock(state->lookup);
  const std::filesystem::path& data_dir = state->data_dir;
  if (data_dir.empty()) return std::unexpected(std::string("no home directory"));
  if (auto made = files::ensure_dir(data_dir, /*private_mode=*/true); !made) return std::unexpected(made.error());
  const std::filesystem::path file = data_dir / kKeyFile;
  const auto deadline = std::chrono::steady_clock::now() + kServiceDeadline;
  ServiceMemory& memory = state->memory;

  auto file_key = read_key_file(file);
  if (!file_key) return std::unexpected(file_key.error());
  if (memory.key) return with_service_key(SecretBytes(memory.key->span()), std::move(*file_key), file);
  const bool quiet = hold_back && *file_key && dismissed_recently(data_dir);

  const std::optional<Answer> answer = state->calls.run(
      [state, quiet] {
        const bool may_unlock = !state->memory.unlock_refused && !quiet;
        Answer a = look_up(may_unlock);
        if (a.said == Said::locked && may_unlock) {
          state->memory.unlock_refused = true;
          remember_dismissal(state->data_dir);
        }
        return a;
      },
      deadline);
  const Said said = answer ? answer->said : Said::failed;
  switch (said) {
    case Said::found:
      memory.key = SecretBytes(answer->key.span());
      forget_dismissal(data_dir);
      return with_service_key(SecretBytes(answer->key.span()), std::move(*file_key), file);
    case Said::absent: {
      if (!*file_key) {
        if (!create) return std::unexpected(std::string("no data protection key has been made yet"));
        auto made_key = create_key_file(file);
        if (!made_key) return std::unexpected(made_key.error());
        *file_key = std::move(*made_key);
      }
      // Without a keyring to keep it in, the store asks the user to make one.
      if (!memory.store_refused && !quiet) {
        SecretBytes moving((*file_key)->span());
        const auto stored = state->calls.run(
            [moving = std::move(moving), state] {
              Answer a = store(moving);
              if (!a.stored) {
                state->memory.store_refused = true;
                remember_dismissal(state->data_dir);
              }
              return a;
            },
            deadline);
        if (stored && stored->stored) {
          memory.key = SecretBytes((*file_key)->span());
          forget_dismissal(data_dir);
          SecretBytes key((*file_key)->span());
          return with_service_key(std::move(key), std::move(*file_key), file);  // the file goes
        }
        // Not taken in time: the key file holds the key, and if the service takes it later it
        // holds the same key.
        memory.store_refused = true;
      }
      return file_keys(std::move(**file_key));
    }
    case Said::none:
    case Said::unusable:
      if (*file_key) return file_keys(std::move(**file_key));
      if (!create) return std::unexpected(std::string("no data protection key has been made yet"));
      {
        auto made_key = create_key_file(file);
        if (!made_key) return std::unexpected(made_key.error());
        return file_keys(std::move(*made_key));
      }
    case Said::locked:
      if (*file_key) {
        Keys keys = file_keys(std::move(**file_key));
        keys.held_back = quiet;  // the locked key may be the one a value needs
        return keys;
      }
      return std::unexpected(std::string(kKeyringLocked));
    case Said::failed:
      break;
  }
  if (*file_key) return file_keys(std::move(**file_key));
  return std::unexpected(std::string(kKeyringSilent));
}

}  // namespace vz::protect
