#pragma once
// An httplib server on a free 127.0.0.1 port for tests. Register handlers on `http`, then start():
// it returns once the accept loop runs, and stop() (also from the destructor) always ends the loop's
// thread, whether or not anyone connected.
//
// Why the wait: httplib's stop() closes the listening socket only once the loop has begun; a stop()
// that comes earlier is lost, the loop then blocks in accept() for ever and the join never returns.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace vz::testing {

class LoopbackServer {
 public:
  httplib::Server http;

  LoopbackServer() = default;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  // A class that derives from this one and whose handlers use its own members calls stop() in its
  // own destructor, so that no handler runs on members already destroyed.
  virtual ~LoopbackServer() { stop(); }

  // Binds, starts the accept loop and waits until it runs. A failure is added to the running test,
  // with what was seen, and false is returned.
  bool start(std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    if (thread_.joinable()) return true;
    port_ = http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      ADD_FAILURE() << "loopback server: could not bind 127.0.0.1: " << std::strerror(errno);
      return false;
    }
    thread_ = std::thread([this] {
      http.listen_after_bind();
      ended_ = true;
    });
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!http.is_running() && !ended_) {
      if (std::chrono::steady_clock::now() >= until) {
        ADD_FAILURE() << "loopback server on port " << port_ << ": accept loop not running after "
                      << deadline.count() << " ms";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ended_) {
      ADD_FAILURE() << "loopback server on port " << port_ << ": accept loop ended as it began";
      return false;
    }
    return true;
  }

  // Ends the accept loop and joins its thread; requests being answered are finished first.
  void stop() {
    if (!thread_.joinable()) return;
    // Only a loop that runs can be stopped (see above). start() saw it run unless it gave up; then
    // this waits for as long as the thread takes to get there, since the thread uses `http`.
    while (!http.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended_) http.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }

 private:
  int port_ = 0;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace vz::testing
