#pragma once
// The login session with the streaming service: kept in "session.json" in the per-user data
// folder (the token sealed by per-user data protection) and in the cache its commands share.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/data_folder.hpp"
#include "common/protect.hpp"
#include "common/secret.hpp"

namespace vz::streaming {

struct Session {
  SecretBytes jwt;
  std::string user_id;
  std::int64_t expires_at = 0;  // Unix seconds (UTC); the session has ended from this second on
};

// The path of "session.json" in `folder`, creating the folder (0700) on every call.
std::expected<std::filesystem::path, std::string> session_path(const files::DataFolder& folder);

// The saved session when one is there, readable and not ended; an ended one is deleted.
std::optional<Session> load_session(const files::DataFolder& folder, const protect::DataProtection& protection);

// Writes "session.json" (0600, through a temporary file and a rename), the token sealed.
std::expected<void, std::string> save_session(const files::DataFolder& folder, const Session& session,
                                              const protect::DataProtection& protection);

// The file's text for a session whose token is already sealed (or, from older files, clear).
std::string session_file_text(std::string_view stored_jwt, const std::string& user_id, std::int64_t expires_at);

// The streaming service's part of the application state: the cached session, with the data
// folder its file is in and the data protection its token is sealed by (the program's ones, made
// at start-up). Its steps run on the part's strand, one at a time and never across a request, so
// the file and the cache change together: a pairing that completes beside a logout leaves both
// signed in or both signed out. Callers get copies: a request in flight keeps the token it
// started with.
class SessionCache {
 public:
  explicit SessionCache(protect::DataProtection protection) : protection_(std::move(protection)) {}

  // The session file lives in the data folder its protection seals for.
  const files::DataFolder& folder() const { return protection_.folder(); }
  const protect::DataProtection& protection() const { return protection_; }
  // A copy of the cached session, loading the file while the cache is empty.
  std::optional<Session> current();
  // Saves "session.json", then caches the session; a failed save leaves both as they were.
  std::expected<void, std::string> save(Session session);
  // Deletes "session.json" and empties the cache.
  void logout();

 private:
  const protect::DataProtection protection_;
  std::optional<Session> session_;
};

}  // namespace vz::streaming
