#pragma once
// Loopback sockets for tests of network clients: a listening socket on a free port, and a peer
// that takes connections and never answers them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace vz::testing {

struct Listener {
  int fd = -1;
  int port = 0;
};

// A socket listening on 127.0.0.1 at a port the kernel picks.
inline Listener listen_on_loopback(int backlog) {
  Listener l;
  l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(l.fd, backlog);
  socklen_t len = sizeof addr;
  ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len);
  l.port = ntohs(addr.sin_port);
  return l;
}

// Listens and never accepts: the kernel completes each connection and nobody answers.
class SilentPeer {
 public:
  explicit SilentPeer(int backlog = 64) : listener_(listen_on_loopback(backlog)) {}
  ~SilentPeer() { close(); }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(listener_.port); }
  // Resets every waiting connection, so the clients waiting on them end at once.
  void close() {
    if (listener_.fd >= 0) ::close(listener_.fd);
    listener_.fd = -1;
  }

 private:
  Listener listener_;
};

}  // namespace vz::testing
