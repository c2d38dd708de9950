#pragma once
// A forked child process that answers its parent over a pipe: for checks that need the child to
// be another user or to see the file system otherwise than the suite does, and for a child that
// is killed at any moment.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vz::testing {

struct Child {
  pid_t pid = -1;   // -1 when no child could be made
  int output = -1;  // the read end of the pipe the child writes to; the caller's to close
};

// Forks a child that runs `body` with the write end of the pipe and then ends with status 0; the
// body may end it sooner with _exit.
inline Child spawn_child(const std::function<void(int out)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// `enter` runs first in the child; false there means the situation cannot be had here, and the
// result is nullopt. Otherwise the check's answer (empty when everything held).
inline std::optional<std::string> in_child(const std::function<bool()>& enter,
                                           const std::function<std::string()>& check) {
  const Child child = spawn_child([&](int out) {
    if (!enter()) ::_exit(77);
    const std::string answer = check();
    for (std::string_view rest = answer; !rest.empty();) {
      const ssize_t n = ::write(out, rest.data(), rest.size());
      if (n <= 0) ::_exit(2);
      rest.remove_prefix(static_cast<size_t>(n));
    }
  });
  if (child.pid < 0) return "fork failed";
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = ::read(child.output, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(child.output);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return answer + " (the check's process ended abnormally)";
  return answer;
}

}  // namespace vz::testing
