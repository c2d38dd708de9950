#include "common/protect.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/build_info.hpp"
#include "common/files.hpp"
#include "common/random.hpp"

namespace vz::protect {

namespace {

constexpr std::string_view kKeyFile = "protect.key";
constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::string_view kAssociated = "vzp1";

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      build_info::kKeySchemaName,
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}
constexpr const char* kPurpose = "per-user-key";

// The same attributes for searching, without the schema name: a locked login keyring matches only
// the hashed attributes, not the schema, so a search by name would miss a locked key of ours.
const SecretSchema* search_schema() {
  static const SecretSchema schema = [] {
    SecretSchema copy = *key_schema();
    copy.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    return copy;
  }();
  return &schema;
}

bool is_ours(SecretItem* item) {
  gchar* name = secret_item_get_schema_name(item);
  const bool ours = name == nullptr || std::string_view(name) == key_schema()->name;
  g_free(name);
  return ours;
}

std::string to_base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<SecretBytes> from_base64(std::string_view text, std::size_t max_bytes) {
  SecretBytes out(max_bytes);
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  SecretBytes exact(std::span<const std::uint8_t>(out.data(), len));
  return exact;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, GErrorFree>;

// ---- The Secret Service ------------------------------------------------------------------------
//
// Its calls run on a thread of their own, one call at a time, and the caller waits for the answer
// until a deadline. A call that misses it goes on: an unlock prompt the user has not answered yet
// stays on screen, and whatever the user does there is what the next call finds. While a call is
// overdue no other call starts, so an unanswered prompt costs one thread and never a second prompt.

constexpr auto kServiceDeadline = std::chrono::seconds(4);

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

bool means_no_service(const GError* e) {
  if (e->domain == G_IO_ERROR) return e->code != G_IO_ERROR_TIMED_OUT && e->code != G_IO_ERROR_CANCELLED;
  if (e->domain == G_DBUS_ERROR)
    switch (e->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
      case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return true;
      default:
        return false;
    }
  return false;
}

Said said_of(const GError* e) { return means_no_service(e) ? Said::none : Said::failed; }

// The key held by an unlocked item of ours.
Answer load_key(SecretItem* item) {
  GError* raw = nullptr;
  const gboolean loaded = secret_item_load_secret_sync(item, nullptr, &raw);
  Error error(raw);
  if (!loaded) return {error ? said_of(error.get()) : Said::locked};
  SecretValue* value = secret_item_get_secret(item);
  if (value == nullptr) return {Said::locked};
  gsize length = 0;
  const gchar* text = secret_value_get(value, &length);
  auto bytes = from_base64(std::string_view(text, length), kKeyBytes + 3);
  secret_value_unref(value);
  // Something else under our attributes is no key of ours: it is left alone, never overwritten.
  if (!bytes || bytes->size() != kKeyBytes) return {Said::unusable};
  return {Said::found, std::move(*bytes)};
}

// The key under our attributes: searched without prompting; a locked one is unlocked only when
// `may_unlock` (that shows the desktop's unlock prompt), and then searched again, as a locked
// item tells neither its schema nor its secret.
Answer look_up(bool may_unlock) {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
  Error error(raw);
  if (service == nullptr) return {error ? said_of(error.get()) : Said::none};
  std::unique_ptr<SecretService, decltype(&g_object_unref)> service_ref(service, g_object_unref);

  for (int pass = 0;; ++pass) {
    GHashTable* attributes = secret_attributes_build(search_schema(), "purpose", kPurpose, nullptr);
    raw = nullptr;
    GList* items = secret_service_search_sync(service, search_schema(), attributes, SECRET_SEARCH_ALL, nullptr, &raw);
    g_hash_table_unref(attributes);
    error.reset(raw);
    std::unique_ptr<GList, void (*)(GList*)> items_ref(items, [](GList* l) { g_list_free_full(l, g_object_unref); });
    if (error) return {said_of(error.get())};

    SecretItem* item = nullptr;
    SecretItem* locked = nullptr;
    for (GList* l = items; l != nullptr && item == nullptr; l = l->next) {
      SecretItem* candidate = SECRET_ITEM(l->data);
      if (secret_item_get_locked(candidate)) {
        if (locked == nullptr) locked = candidate;
      } else if (is_ours(candidate)) {
        item = candidate;
      }
    }
    if (item != nullptr) return load_key(item);
    if (locked == nullptr) return {Said::absent};
    if (pass > 0 || !may_unlock) return {Said::locked};
    GList* one = g_list_append(nullptr, locked);
    raw = nullptr;
    const gint unlocked = secret_service_unlock_sync(service, one, nullptr, nullptr, &raw);
    g_list_free(one);
    error.reset(raw);
    if (error) return {error->domain == G_DBUS_ERROR ? said_of(error.get()) : Said::locked};
    if (unlocked <= 0) return {Said::locked};
  }
}

Answer store(const SecretBytes& key) {
  std::string text = to_base64(key.span());
  GError* raw = nullptr;
  const std::string label = std::string(build_info::kProductName) + " data protection key";
  const gboolean ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 text.c_str(), nullptr, &raw, "purpose", kPurpose, nullptr);
  memzero(text.data(), text.size());
  Error error(raw);
  Answer answer{ok && !error ? Said::found : Said::failed};
  answer.stored = ok && !error;
  return answer;
}

class ServiceCalls {
 public:
  // The call's answer, or nothing when it did not come by the deadline (or a call before it is
  // still overdue).
  std::optional<Answer> run(std::function<Answer()> call, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (current_ && !current_->done) {
      if (std::chrono::steady_clock::now() >= current_->deadline) return std::nullopt;
      if (!done_.wait_until(lock, deadline, [&] { return current_->done; })) return std::nullopt;
    }
    auto pending = std::make_shared<Pending>();
    pending->deadline = deadline;
    current_ = pending;
    try {
      std::thread([this, pending, call = std::move(call)] {
        Answer answer;
        try {
          answer = call();
        } catch (...) {
          answer = Answer{Said::failed};
        }
        std::lock_guard done_lock(mutex_);
        pending->answer = std::move(answer);
        pending->done = true;
        done_.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      current_.reset();
      return std::nullopt;
    }
    if (!done_.wait_until(lock, deadline, [&] { return pending->done; })) return std::nullopt;
    return std::move(pending->answer);
  }

 private:
  struct Pending {
    std::chrono::steady_clock::time_point deadline;  // its caller's: once past, it is overdue
    bool done = false;
    Answer answer;
  };
  std::mutex mutex_;
  std::condition_variable done_;
  std::shared_ptr<Pending> current_;
};

// Lives as long as the process: a call still running at exit may touch it.
ServiceCalls& service_calls() {
  static auto* calls = new ServiceCalls();
  return *calls;
}

// What this process has learnt of the service. The key is reached under key_mutex(); the flags
// are also set by calls that answer after their caller stopped waiting.
struct ServiceMemory {
  std::optional<SecretBytes> key;           // the key the service gave or took
  std::atomic<bool> unlock_refused = false;  // an unlock prompt was dismissed: do not show another
  std::atomic<bool> store_refused = false;   // the service did not take a key: do not ask again
};

ServiceMemory& service_memory() {
  static auto* memory = new ServiceMemory();
  return *memory;
}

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

// ---- The key file ------------------------------------------------------------------------------

std::expected<std::optional<SecretBytes>, std::string> read_key_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return std::optional<SecretBytes>{};
  auto bytes = files::read_regular_file(path, kKeyBytes);
  if (!bytes) return std::unexpected("read " + path.string() + ": " + bytes.error());
  SecretBytes key{std::string_view(*bytes)};
  memzero(bytes->data(), bytes->size());
  if (key.size() != kKeyBytes) return std::unexpected("the data protection key file " + path.string() + " holds no key");
  return std::optional<SecretBytes>(std::move(key));
}

// Writes a new key file without ever replacing one: another process may have made it meanwhile,
// and then its key is the one to use.
std::expected<SecretBytes, std::string> create_key_file(const std::filesystem::path& path) {
  SecretBytes key(kKeyBytes);
  random_bytes(key.span());
  const std::filesystem::path tmp = path.parent_path() / ("." + path.filename().string() + ".tmp-" + random_hex(6));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("write " + tmp.string() + ": " + files::os_error_text(errno));
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  const int write_error = errno;
  written = (::close(fd) == 0) && written;
  if (!written) {
    ::unlink(tmp.c_str());
    return std::unexpected("write " + tmp.string() + ": " + files::os_error_text(write_error));
  }
  const int linked = ::link(tmp.c_str(), path.c_str());
  const int link_error = errno;
  ::unlink(tmp.c_str());
  if (linked == 0) return key;
  if (link_error != EEXIST) return std::unexpected("write " + path.string() + ": " + files::os_error_text(link_error));
  auto existing = read_key_file(path);
  if (!existing) return std::unexpected(existing.error());
  if (!*existing) return std::unexpected("write " + path.string() + ": " + files::os_error_text(ENOENT));
  return std::move(**existing);
}

// One key look-up at a time in this process, so two first uses never make two keys.
std::mutex& key_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

// The keys of this user: the one to seal under, and one more to try when opening (a key file made
// by a session without a Secret Service, while the service holds another key).
struct Keys {
  SecretBytes seal;
  std::optional<SecretBytes> also;
  KeyPlace place = KeyPlace::key_file;
  bool held_back = false;  // the key file was used without the prompt the service may need
};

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

// Finds the user's keys. With `create` a missing key is made: written to the key file first, then
// handed to the service, so the key file and the service never hold two different new keys.
//
// When the service does not answer in time, or its key stays locked, a key file already there is
// used, and without one nothing is made: the service may hold the key that earlier values are
// sealed under, and a second key would leave them sealed under two.
//
// With `hold_back`, a key file there and a prompt dismissed lately, the service is asked without
// any prompt: no unlock, no store.
std::expected<Keys, std::string> find_keys(const std::filesystem::path& data_dir, bool create, bool hold_back) {
  std::lock_guard lock(key_mutex());
  if (auto made = files::ensure_dir(data_dir, /*private_mode=*/true); !made) return std::unexpected(made.error());
  const std::filesystem::path file = data_dir / kKeyFile;
  const auto deadline = std::chrono::steady_clock::now() + kServiceDeadline;
  ServiceMemory& memory = service_memory();

  auto file_key = read_key_file(file);
  if (!file_key) return std::unexpected(file_key.error());
  if (memory.key) return with_service_key(SecretBytes(memory.key->span()), std::move(*file_key), file);
  const bool quiet = hold_back && *file_key && dismissed_recently(data_dir);

  const std::optional<Answer> answer = service_calls().run(
      [&memory, quiet, data_dir] {
        const bool may_unlock = !memory.unlock_refused && !quiet;
        Answer a = look_up(may_unlock);
        if (a.said == Said::locked && may_unlock) {
          memory.unlock_refused = true;
          remember_dismissal(data_dir);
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
        const auto stored = service_calls().run(
            [moving = std::move(moving), &memory, data_dir] {
              Answer a = store(moving);
              if (!a.stored) {
                memory.store_refused = true;
                remember_dismissal(data_dir);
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

}  // namespace

std::expected<SecretBytes, std::string> user_key(const std::filesystem::path& data_dir, KeyPlace* place) {
  auto keys = find_keys(data_dir, /*create=*/true, /*hold_back=*/false);
  if (!keys) return std::unexpected(keys.error());
  if (place) *place = keys->place;
  return std::move(keys->seal);
}

std::string seal_with(std::span<const std::uint8_t> key, std::string_view clear) {
  std::vector<std::uint8_t> out(kNonce + clear.size() + kTag);
  random_bytes(std::span(out.data(), kNonce));
  unsigned long long sealed_len = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonce, &sealed_len,
                                             reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                                             reinterpret_cast<const unsigned char*>(kAssociated.data()),
                                             kAssociated.size(), nullptr, out.data(), key.data());
  return std::string(kPrefix) + to_base64(out);
}

std::expected<SecretBytes, std::string> open_with(std::span<const std::uint8_t> key, std::string_view stored) {
  if (!stored.starts_with(kPrefix)) return std::unexpected(std::string("not a protected value"));
  stored.remove_prefix(kPrefix.size());
  auto raw = from_base64(stored, stored.size());
  if (!raw || raw->size() < kNonce + kTag) return std::unexpected(std::string("not a protected value"));
  SecretBytes clear(raw->size() - kNonce - kTag);
  unsigned long long clear_len = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(clear.data(), &clear_len, nullptr, raw->data() + kNonce,
                                                 raw->size() - kNonce,
                                                 reinterpret_cast<const unsigned char*>(kAssociated.data()),
                                                 kAssociated.size(), raw->data(), key.data()) != 0)
    return std::unexpected(std::string("the protected value does not open under this user's key"));
  return clear;
}

std::expected<std::string, std::string> seal(std::string_view clear, const std::filesystem::path& data_dir) {
  auto key = user_key(data_dir);
  if (!key) return std::unexpected(key.error());
  return seal_with(key->span(), clear);
}

std::expected<SecretBytes, std::string> open(std::string_view stored, const std::filesystem::path& data_dir) {
  if (!is_sealed(stored)) return SecretBytes(stored);
  // Opening never makes a key: nothing can be sealed under one that does not exist yet.
  auto keys = find_keys(data_dir, /*create=*/false, /*hold_back=*/true);
  if (!keys) return std::unexpected(keys.error());
  auto opened = open_with(keys->seal.span(), stored);
  if (!opened && keys->also) opened = open_with(keys->also->span(), stored);
  // Sealed under a key the key file does not hold: only the keyring can open it, prompt or not.
  if (!opened && keys->held_back) {
    keys = find_keys(data_dir, /*create=*/false, /*hold_back=*/false);
    if (!keys) return std::unexpected(keys.error());
    opened = open_with(keys->seal.span(), stored);
    if (!opened && keys->also) opened = open_with(keys->also->span(), stored);
  }
  return opened;
}

bool is_sealed(std::string_view stored) { return stored.starts_with(kPrefix); }

}  // namespace vz::protect
