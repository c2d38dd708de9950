#pragma once
// A private PulseAudio daemon for one test: its own runtime folder and socket in a temporary
// folder, a null sink as the default sink, and `parec` capture of the sink's monitor. It counts as
// ready once its sink has played a probe tone.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wav_bytes.hpp"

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
    ready_ = wait_for_server() && probe_sink(sink_format, rate);
  }
  ~PulseDaemon() {
    end_process(pid_);
    unsetenv("PULSE_SERVER");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  bool ready() const { return ready_; }
  std::string log() const {
    std::ifstream in(dir_ / "daemon.log");
    return failure_ + std::string{std::istreambuf_iterator<char>(in), {}};
  }
  const std::filesystem::path& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

  // Records the sink's monitor as 32-bit float until `stop_capture`; false when the recorder has
  // not written within a few seconds.
  bool start_capture(unsigned rate, unsigned channels) {
    capture_frame_bytes_ = sizeof(float) * channels;
    capture_ = start_recorder(rate, channels, dir_ / "capture.raw");
    return wait_until([&] { return captured_frames() > 0; });
  }
  size_t captured_frames() const {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(dir_ / "capture.raw", error);
    return error ? 0 : bytes / capture_frame_bytes_;
  }
  // Waits until the recording holds `frames` frames: the monitor's own clock, not the test's.
  bool wait_for_captured_frames(size_t frames) {
    return wait_until([&] { return captured_frames() >= frames; });
  }
  std::vector<float> stop_capture() {
    end_process(capture_);
    capture_ = -1;
    return read_floats(dir_ / "capture.raw");
  }

 private:
  static constexpr auto kDeadline = std::chrono::seconds(10);

  template <class Condition>
  static bool wait_until(Condition done) {
    for (const auto deadline = std::chrono::steady_clock::now() + kDeadline; !done();) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  static std::vector<float> read_floats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  bool run_quiet(const std::vector<std::string>& argv) {
    const pid_t pid = spawn_process(argv, dir_ / "probe.log");
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  pid_t start_recorder(unsigned rate, unsigned channels, const std::filesystem::path& to) {
    return spawn_process({"parec", "--raw", "--device=vztest.monitor", "--format=float32le",
                          "--rate=" + std::to_string(rate), "--channels=" + std::to_string(channels),
                          "--latency-msec=20", to.string()},
                         dir_ / "parec.log");
  }

  // The daemon answers on its socket (or has ended).
  bool wait_for_server() {
    return wait_until([&] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
      return pid_ < 0 || (std::filesystem::exists(socket_) && run_quiet({"pactl", "info"}));
    }) && pid_ > 0;
  }

  // A daemon that answers may still be bringing its sink up: a short tone is played until the
  // sink's monitor records it, so that a test's first sound is not lost to the warm-up.
  bool probe_sink(const std::string& sink_format, unsigned rate) {
    const auto tone = dir_ / "probe.wav";
    std::ofstream(tone, std::ios::binary) << wav16_stereo(rate, rate / 5, [rate](uint32_t i) {
      const auto v = static_cast<int16_t>((i * 1000 / rate) % 2 == 0 ? 16383 : -16383);
      return std::pair<int16_t, int16_t>{v, v};
    });
    const auto recording = dir_ / "probe.raw";
    const pid_t recorder = start_recorder(rate, 2, recording);
    const bool heard = wait_until([&] {
      if (!run_quiet({"timeout", "5", "paplay", tone.string()})) return false;
      const auto samples = read_floats(recording);
      return std::any_of(samples.begin(), samples.end(), [](float v) { return std::abs(v) > 0.1f; });
    });
    end_process(recorder);
    std::filesystem::remove(recording);
    if (!heard) failure_ = "the " + sink_format + " sink never played the probe tone\n";
    return heard;
  }

  std::filesystem::path dir_, socket_;
  pid_t pid_ = -1;
  pid_t capture_ = -1;
  size_t capture_frame_bytes_ = sizeof(float) * 2;
  bool ready_ = false;
  std::string failure_;
};

}  // namespace vz::audio::testing
