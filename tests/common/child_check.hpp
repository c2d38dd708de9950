#pragma once
// Runs a check in a forked child process and brings back its answer: for checks that need the
// child to be another user or to see the file system otherwise than the suite does.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace vz::testing {

// `enter` runs first in the child; false there means the situation cannot be had here, and the
// result is nullopt. Otherwise the check's answer (empty when everything held).
inline std::optional<std::string> in_child(const std::function<bool()>& enter,
                                           const std::function<std::string()>& check) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(fds[0]);
    if (!enter()) ::_exit(77);
    const std::string answer = check();
    for (size_t done = 0; done < answer.size();) {
      const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) ::_exit(2);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return answer + " (the check's process ended abnormally)";
  return answer;
}

}  // namespace vz::testing
