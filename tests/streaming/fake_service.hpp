#pragma once
// A stand-in for the streaming service on loopback that speaks raw HTTP: it records every request
// as the bytes that arrived and answers each connection with the next scripted reply, also ones
// no HTTP library would write (a cut-off body, a stalled answer).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../common/silent_peer.hpp"

namespace vz::test {

struct Reply {
  std::string bytes;   // sent as they are, then the connection closes
  bool stall = false;  // after the bytes, hold the connection open until the client leaves
  // After the bytes: writes more to the connection (a body of any length), before it closes.
  std::function<void(int fd)> more;
};

// A complete reply with that status line and body.
inline Reply reply(int status, const std::string& body, const std::string& reason = "OK",
                   const std::string& headers = "") {
  return {"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n" + headers + "\r\n" + body};
}

class FakeService {
 public:
  // Connection i gets replies[i]; the last reply repeats.
  explicit FakeService(std::vector<Reply> replies) : replies_(std::move(replies)) {
    const vz::testing::Listener listener = vz::testing::listen_on_loopback(16);
    fd_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeService() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits for the socket to become readable, giving up when the service stops.
  bool wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    for (std::size_t n = 0; wait_readable(fd_); ++n) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos && wait_readable(client)) {
        const ssize_t got = ::read(client, buf, sizeof buf);
        if (got <= 0) break;
        request.append(buf, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const Reply& r = replies_[std::min(n, replies_.size() - 1)];
      ::send(client, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
      if (r.more) r.more(client);
      if (r.stall)
        while (wait_readable(client) && ::read(client, buf, sizeof buf) > 0) {
        }
      ::close(client);
    }
  }

  std::vector<Reply> replies_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace vz::test
