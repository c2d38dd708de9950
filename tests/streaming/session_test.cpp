// The saved session: pairing saves it, the cache serves it, loading drops an ended one, logout
// forgets it; the token never rests in clear.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include <ctime>

#include "common/files.hpp"
#include "fake_service.hpp"
#include "home.hpp"
#include "streaming/commands.hpp"
#include "../common/write_file.hpp"

using namespace vz::streaming;
using vz::test::FakeService;
using vz::test::reply;
namespace fs = std::filesystem;

namespace {

class SavedSession : public vz::test::FreshHome {
 protected:
  fs::path file() const { return data_dir() / "session.json"; }
  std::string file_text() const { return vz::files::read_regular_file(file(), size_t{1} << 32).value_or("(none)"); }
  void write_file(const std::string& text) {
    ASSERT_TRUE(vz::files::ensure_dir(data_dir()));
    ASSERT_TRUE(vz::testing::write_file(file(), text));
  }
  static unsigned mode(const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  vz::Later<SessionCache> cache_ = sessions(protection_);
};

// Saves a session as a completed pairing does.
void put(const vz::Later<SessionCache>& sessions, Session session) {
  ASSERT_TRUE(sessions.run_and_wait([&](SessionCache& cache) { return cache.save(std::move(session)); }));
}
std::optional<std::string> current_jwt(const vz::Later<SessionCache>& sessions) {
  const auto jwt = cmd_current_jwt(sessions);
  EXPECT_TRUE(jwt) << jwt.error();
  return jwt ? *jwt : std::nullopt;
}

const std::string kPaired = R"({"data":{"status":"paired","jwt":"eyJ.secret.tok","user_id":"u-7","expires_at":4102444800}})";

}  // namespace

TEST_F(SavedSession, APairedPollSavesTheSessionSealedAndCachesIt) {
  FakeService fake({reply(200, kPaired)});
  auto status = cmd_authenticate({.origin = fake.origin()}, cache_, "CODE");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(vz::to_compact(vz::Json(*status)),
            R"({"status":"paired","jwt":"eyJ.secret.tok","user_id":"u-7","expires_at":4102444800})");

  const std::string text = file_text();
  EXPECT_EQ(text.find("eyJ"), std::string::npos) << text;
  auto parsed = vz::Json::parse(text);
  EXPECT_TRUE(parsed["jwt"].get<std::string>().starts_with("vzp1:"));
  EXPECT_EQ(text, session_file_text(parsed["jwt"].get<std::string>(), "u-7", 4102444800));
  EXPECT_EQ(text.substr(0, 10), "{\n  \"jwt\":");
  EXPECT_TRUE(text.ends_with("\"expires_at\": 4102444800\n}"));
  EXPECT_EQ(mode(file()), 0600u);
  EXPECT_EQ(mode(data_dir()), 0700u);
  for (const auto& entry : fs::directory_iterator(data_dir()))  // no temporary file left behind
    EXPECT_FALSE(entry.path().filename().string().starts_with(".session.json")) << entry.path();

  // Served from the cache, without the file; a fresh process reads the file back.
  fs::remove(file());
  EXPECT_EQ(current_jwt(cache_), "eyJ.secret.tok");
  ASSERT_TRUE(cmd_authenticate({.origin = fake.origin()}, cache_, "CODE"));
  auto next_process = sessions(vz::protect::DataProtection{folder_});
  EXPECT_EQ(current_jwt(next_process), "eyJ.secret.tok");
}

TEST_F(SavedSession, AnIncompletePairingSavesNothing) {
  const std::string bodies[] = {
      R"({"data":{"status":"Paired","jwt":"j","user_id":"u","expires_at":4102444800}})",
      R"({"data":{"status":"paired ","jwt":"j","user_id":"u","expires_at":4102444800}})",
      R"({"data":{"status":"paired","jwt":null,"user_id":"u","expires_at":4102444800}})",
      R"({"data":{"status":"paired","jwt":"j","expires_at":4102444800}})",
      R"({"data":{"status":"paired","jwt":"j","user_id":"u"}})",
      R"({"data":{"status":"expired"}})",
  };
  for (const auto& body : bodies) {
    FakeService fake({reply(200, body)});
    auto status = cmd_authenticate({.origin = fake.origin()}, cache_, "C");
    ASSERT_TRUE(status) << body << ": " << status.error();
    EXPECT_FALSE(fs::exists(file())) << body;
    EXPECT_EQ(current_jwt(cache_), std::nullopt) << body;
  }
}

TEST_F(SavedSession, AFailedSaveIsTheAnswerAndTheCachedSessionStays) {
  put(cache_, Session{vz::SecretBytes(std::string_view("old")), "u", 4102444800});
  // The data folder cannot be made: a file stands where it belongs.
  fs::remove_all(data_dir());
  ASSERT_TRUE(vz::testing::write_file(data_dir(), "not a folder"));
  FakeService fake({reply(200, kPaired)});
  auto status = cmd_authenticate({.origin = fake.origin()}, cache_, "C");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("(os error "), std::string::npos) << status.error();
  EXPECT_EQ(current_jwt(cache_), "old");

  // Without a home folder the answer is the session's own text, and nothing is cached.
  auto homeless = sessions(vz::protect::DataProtection{vz::files::DataFolder{}});
  FakeService again({reply(200, kPaired)});
  auto unknown = cmd_authenticate({.origin = again.origin()}, homeless, "C");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "home dir unknown");
  EXPECT_EQ(current_jwt(homeless), std::nullopt);
}

TEST_F(SavedSession, LoadingKeepsWhatIsUsableAndDeletesWhatHasEnded) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  struct Case { std::string text; std::optional<std::string> jwt; bool kept; };
  const Case cases[] = {
      // Written by an older version, the token in clear, with an extra key.
      {session_file_text("eyJ.clear", "u", now + 3600) + "\n", "eyJ.clear", true},
      {R"({"jwt":"j","user_id":"u","expires_at":)" + std::to_string(now + 3600) + R"(,"extra":[1]})", "j", true},
      {R"(["j","u",)" + std::to_string(now + 3600) + "]", "j", true},
      {session_file_text("eyJ.ended", "u", now - 1), std::nullopt, false},
      {session_file_text("eyJ.ended", "u", now), std::nullopt, false},
      {R"({"jwt":"j","expires_at":4102444800})", std::nullopt, true},
      {R"({"jwt":"j","user_id":"u","expires_at":"4102444800"})", std::nullopt, true},
      {session_file_text("vzp1:AAAA", "u", now + 3600), std::nullopt, true},  // does not open
      {"\xff\xfe", std::nullopt, true},
  };
  for (const auto& c : cases) {
    write_file(c.text);
    auto fresh = sessions(protection_);
    EXPECT_EQ(current_jwt(fresh), c.jwt) << c.text;
    EXPECT_EQ(fs::exists(file()), c.kept) << c.text;
  }
}

// A session file that is no regular file, or far too large to be one of ours, is no session: the
// token answers null at once and the file stays until a logout deletes it.
TEST_F(SavedSession, ASessionFileThatIsNoReadableFileReadsAsNoneAtOnce) {
  const std::vector<std::function<void()>> makers = {
      [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); },
      [&] { fs::create_symlink("/dev/zero", file()); },
      [&] { write_file(session_file_text(std::string(512 * 1024, 'j'), "u", 4102444800)); },
  };
  for (size_t i = 0; i < makers.size(); ++i) {
    ASSERT_TRUE(vz::files::ensure_dir(data_dir()));
    makers[i]();
    auto fresh = sessions(protection_);
    EXPECT_EQ(current_jwt(fresh), std::nullopt) << i;
    EXPECT_TRUE(fs::symlink_status(file()).type() != fs::file_type::not_found) << i;
    EXPECT_TRUE(cmd_logout(fresh));
    EXPECT_EQ(fs::symlink_status(file()).type(), fs::file_type::not_found) << i;
  }
}

TEST_F(SavedSession, LogoutForgetsTheSessionAndNoRequestGoesOutWithoutOne) {
  FakeService fake({reply(200, kPaired)});
  ASSERT_TRUE(cmd_authenticate({.origin = fake.origin()}, cache_, "C"));
  EXPECT_TRUE(cmd_logout(cache_));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(current_jwt(cache_), std::nullopt);
  EXPECT_EQ(cmd_random_radio({.origin = fake.origin()}, cache_, {"rock"}, false).error(), "AUTH_REQUIRED");
  EXPECT_EQ(cmd_track_stream_url({.origin = fake.origin()}, cache_, "t").error(), "AUTH_REQUIRED");
  EXPECT_EQ(fake.requests().size(), 1u);  // the poll alone: logout tells the service nothing
  EXPECT_TRUE(cmd_logout(cache_));                     // nothing left to delete: still no error

  // An expired token is the service's word, not the program's: the session stays and is sent again.
  FakeService expired({reply(401, "", "Unauthorized")});
  put(cache_, Session{vz::SecretBytes(std::string_view("tok")), "u", 4102444800});
  EXPECT_EQ(cmd_track_stream_url({.origin = expired.origin()}, cache_, "t").error(), "AUTH_EXPIRED");
  EXPECT_EQ(cmd_track_stream_url({.origin = expired.origin()}, cache_, "t").error(), "AUTH_EXPIRED");
  const auto seen = expired.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].find("Authorization: Bearer tok\r\n"), std::string::npos);
}
