#pragma once
// A private PulseAudio daemon for one test: its own runtime folder and socket in a temporary
// folder, a null sink as the default sink, and `parec` capture of the sink's monitor.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vz::audio::testing {

// Starts `argv` with stdout (and stderr) written to `out`.
inline pid_t spawn_process(const std::vector<std::string>& argv, const std::filesystem::path& out) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

inline void end_process(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

class PulseDaemon {
 public:
  // `sink_format` as module-null-sink takes it: "s16le" or "float32le".
  PulseDaemon(const std::string& sink_format, unsigned rate, unsigned channels) {
    char tmpl[] = "/tmp/vz-pulse-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ / "run");
    socket_ = dir_ / "native";
    // The daemon and its clients find their folders through these; none is the user's own.
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (dir_ / "run").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    pid_ = spawn_process({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                          "--disallow-exit", "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                          "-L",
                          "module-null-sink sink_name=vztest format=" + sink_format + " rate=" + std::to_string(rate) +
                              " channels=" + std::to_string(channels),
                          "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string()},
                         dir_ / "daemon.log");
    setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), 1);
    for (int i = 0; i < 100; ++i) {
      if (std::filesystem::exists(socket_) && run_quiet({"pactl", "info"})) {
        ready_ = true;
        return;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~PulseDaemon() {
    end_process(pid_);
    unsetenv("PULSE_SERVER");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  bool ready() const { return ready_; }
  std::string log() const {
    std::ifstream in(dir_ / "daemon.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  const std::filesystem::path& dir() const { return dir_; }

  // Records the sink's monitor as 32-bit float until `stop_capture`.
  void start_capture(unsigned rate, unsigned channels) {
    capture_ = spawn_process({"parec", "--raw", "--device=vztest.monitor", "--format=float32le",
                              "--rate=" + std::to_string(rate), "--channels=" + std::to_string(channels),
                              "--latency-msec=20", (dir_ / "capture.raw").string()},
                             dir_ / "parec.log");
  }
  std::vector<float> stop_capture() {
    end_process(capture_);
    capture_ = -1;
    std::ifstream in(dir_ / "capture.raw", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

 private:
  bool run_quiet(const std::vector<std::string>& argv) {
    const pid_t pid = spawn_process(argv, dir_ / "probe.log");
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::filesystem::path dir_, socket_;
  pid_t pid_ = -1;
  pid_t capture_ = -1;
  bool ready_ = false;
};

}  // namespace vz::audio::testing
