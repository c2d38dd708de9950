/*
 * Looks up and stores the per-user key through libsecret, and runs such service calls on a
 * detached thread against a deadline. look_up searches with a schema that ignores the schema name,
 * takes the first unlocked item whose schema is ours, and can unlock the first locked match before
 * searching once more. load_key decodes that item's base64 secret. said_of sorts GLib errors into
 * Said values. ServiceCalls::run shares a Channel with its worker thread, so a call past its
 * deadline keeps later calls from starting until it ends.
 */
#include "common/protect/secret_service.hpp"

#include <libsecret/secret.h>

#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/build_info.hpp"
#include "common/protect.hpp"
#include "common/protect/base64.hpp"

namespace vz::protect {

namespace {

// Built once on first use; the attribute list ends at the entry whose name is null.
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

// An item that reports no schema name is counted as ours; any other name must equal our schema's
// name.
bool is_ours(SecretItem* item) {
  gchar* name = secret_item_get_schema_name(item);
  const bool ours = name == nullptr || std::string_view(name) == key_schema()->name;
  g_free(name);
  return ours;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, GErrorFree>;

// Any GIO error except a timeout or a cancel, and the listed D-Bus errors for an unowned name or a
// failed activation, mean there is no service; every other error is left to be read as failed.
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
  // A failed load that set no error is read as a still-locked item.
  if (!loaded) return {error ? said_of(error.get()) : Said::locked};
  SecretValue* value = secret_item_get_secret(item);
  if (value == nullptr) return {Said::locked};
  gsize length = 0;
  const gchar* text = secret_value_get(value, &length);
  // The decoded bytes are copied out before the unref below, since the text belongs to the value.
  auto bytes = from_base64(std::string_view(text, length), kKeyBytes + 3);
  secret_value_unref(value);
  // Something else under our attributes is no key of ours: it is left alone, never overwritten.
  if (!bytes || bytes->size() != kKeyBytes) return {Said::unusable};
  return {Said::found, std::move(*bytes)};
}

}  // namespace

Answer look_up(bool may_unlock) {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
  Error error(raw);
  // No service object and no error is also read as no service.
  if (service == nullptr) return {error ? said_of(error.get()) : Said::none};
  std::unique_ptr<SecretService, decltype(&g_object_unref)> service_ref(service, g_object_unref);

  // At most two passes: the first, then one more after a successful unlock; the locked check below
  // ends the second.
  for (int pass = 0;; ++pass) {
    GHashTable* attributes = secret_attributes_build(search_schema(), "purpose", kPurpose, nullptr);
    raw = nullptr;
    GList* items = secret_service_search_sync(service, search_schema(), attributes, SECRET_SEARCH_ALL, nullptr, &raw);
    g_hash_table_unref(attributes);
    error.reset(raw);
    // Frees the list and unrefs every item on each return, after load_key has used its item.
    std::unique_ptr<GList, void (*)(GList*)> items_ref(items, [](GList* l) { g_list_free_full(l, g_object_unref); });
    if (error) return {said_of(error.get())};

    SecretItem* item = nullptr;
    SecretItem* locked = nullptr;
    // Stops at the first unlocked item of ours and skips unlocked foreign ones, remembering only
    // the first locked one. With [locked A, unlocked foreign B, unlocked ours C], it loads C.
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
    // A one-element list for the unlock call; g_list_free frees only that list, and the item stays
    // owned by items_ref.
    GList* one = g_list_append(nullptr, locked);
    raw = nullptr;
    const gint unlocked = secret_service_unlock_sync(service, one, nullptr, nullptr, &raw);
    g_list_free(one);
    error.reset(raw);
    // Only a D-Bus error is sorted by said_of; any other unlock error counts as locked.
    if (error) return {error->domain == G_DBUS_ERROR ? said_of(error.get()) : Said::locked};
    // Zero items unlocked means the prompt did not unlock it; otherwise the loop searches again.
    if (unlocked <= 0) return {Said::locked};
  }
}

Answer store(const SecretBytes& key) {
  std::string text = to_base64(key.span());
  GError* raw = nullptr;
  const std::string label = std::string(build_info::kProductName) + " data protection key";
  const gboolean ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 text.c_str(), nullptr, &raw, "purpose", kPurpose, nullptr);
  // The base64 text holds the key, so it is zeroed once the service has it.
  memzero(text.data(), text.size());
  Error error(raw);
  // A successful store answers found with no key in it; stored tells the caller the service took
  // it.
  Answer answer{ok && !error ? Said::found : Said::failed};
  answer.stored = ok && !error;
  return answer;
}

std::optional<Answer> ServiceCalls::run(std::function<Answer()> call, std::chrono::steady_clock::time_point deadline) {
  Channel& channel = *channel_;
  std::unique_lock lock(channel.mutex);
  if (channel.current && !channel.current->done) {
    // A previous call already past its own deadline makes this one give up at once, with nothing
    // started.
    if (std::chrono::steady_clock::now() >= channel.current->deadline) return std::nullopt;
    // Waiting for the previous call uses up this caller's own deadline too.
    if (!channel.done.wait_until(lock, deadline, [&] { return channel.current->done; })) return std::nullopt;
  }
  auto pending = std::make_shared<Pending>();
  pending->deadline = deadline;
  channel.current = pending;
  try {
    // The thread holds channel_ and the Pending, so both outlive this object and a caller that
    // stopped waiting.
    std::thread([shared = channel_, pending, call = std::move(call)] {
      Answer answer;
      try {
        answer = call();
      } catch (...) {
        // An exception from the call becomes a failed answer rather than escaping the thread.
        answer = Answer{Said::failed};
      }
      std::lock_guard done_lock(shared->mutex);
      pending->answer = std::move(answer);
      pending->done = true;
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread started, so nothing pending is left to hold back later calls.
    channel.current.reset();
    return std::nullopt;
  }
  // On a timeout the Pending stays current, so the next run sees it still running.
  if (!channel.done.wait_until(lock, deadline, [&] { return pending->done; })) return std::nullopt;
  return std::move(pending->answer);
}

}  // namespace vz::protect
