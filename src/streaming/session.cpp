/*
 * Keeps the streaming login on disk and in memory. load_session reads session.json under a size
 * cap, parses it strictly, opens the stored token through the data protection and drops a session
 * whose end has come. save_session seals the token and writes the file atomically. SessionCache
 * sits on top of both: it fills its cached copy from the file on demand, and on save and logout it
 * changes the file before the cache.
 */
#include "streaming/session.hpp"

#include <ctime>

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/strict_record.hpp"

namespace vz::streaming {

namespace {

// Far above any token the service hands out; a larger file is no session of ours.
constexpr std::size_t kSessionFileCap = 256 * 1024;

// The file's record: the token as stored, sealed or (older files) clear.
struct SessionFile {
  std::string jwt;
  std::string user_id;
  std::int64_t expires_at = 0;
};

}  // namespace

}  // namespace vz::streaming

template <>
struct vz::strict::Fields<vz::streaming::SessionFile> {
  using T = streaming::SessionFile;
  // The three keys match the ones session_file_text writes, so a saved file reads back through
  // this record.
  static constexpr std::string_view name = "Session";
  static constexpr auto list =
      std::tuple{field<&T::jwt>("jwt"), field<&T::user_id>("user_id"), field<&T::expires_at>("expires_at")};
};

namespace vz::streaming {

std::expected<std::filesystem::path, std::string> session_path(const files::DataFolder& folder) {
  auto dir = folder.ensure_for_session();
  if (!dir) return dir;
  return *dir / "session.json";
}

std::optional<Session> load_session(const files::DataFolder& folder, const protect::DataProtection& protection) {
  const auto path = session_path(folder);
  if (!path) return std::nullopt;
  // A FIFO, a device or an oversized file reads as no session at once, and stays where it is.
  auto text = files::read_regular_file(*path, kSessionFileCap);
  if (!text) return std::nullopt;
  auto file = strict::read_text<SessionFile>(*text);
  // The clear text is zeroed whether or not it parsed, since it holds the stored token.
  memzero(text->data(), text->size());
  if (!file) return std::nullopt;
  auto jwt = protection.open(file->jwt);
  memzero(file->jwt.data(), file->jwt.size());
  if (!jwt) return std::nullopt;
  // The end is exclusive: with expires_at 1000, a clock reading of 999 keeps the session and 1000
  // deletes the file. The text and the stored token were zeroed above, so this path leaves neither
  // behind.
  if (static_cast<std::int64_t>(std::time(nullptr)) >= file->expires_at) {
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
    return std::nullopt;
  }
  return Session{std::move(*jwt), std::move(file->user_id), file->expires_at};
}

std::string session_file_text(std::string_view stored_jwt, const std::string& user_id, std::int64_t expires_at) {
  Json file = Json::object();
  file["jwt"] = stored_jwt;
  file["user_id"] = user_id;
  file["expires_at"] = expires_at;
  return to_pretty(file);
}

std::expected<void, std::string> save_session(const files::DataFolder& folder, const Session& session,
                                              const protect::DataProtection& protection) {
  const auto path = session_path(folder);
  if (!path) return std::unexpected(path.error());
  auto sealed = protection.seal(session.jwt.view());
  if (!sealed) return std::unexpected(sealed.error());
  return files::atomic_write(*path, session_file_text(*sealed, session.user_id, session.expires_at),
                             {.private_mode = true});
}

std::optional<Session> SessionCache::current() {
  // While the cache is empty, each call reads the file again, so a missing or ended session costs
  // one file read every time.
  if (!session_) session_ = load_session(folder(), protection_);
  return session_;
}

std::expected<void, std::string> SessionCache::save(Session session) {
  // The file is written first, and the cache changes only after that write succeeded.
  if (auto saved = save_session(folder(), session, protection_); !saved) return saved;
  session_ = std::move(session);
  return {};
}

void SessionCache::logout() {
  if (const auto path = session_path(folder())) {
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
  }
  // The cache is emptied even when no path could be made and the file was left in place.
  session_.reset();
}

}  // namespace vz::streaming
