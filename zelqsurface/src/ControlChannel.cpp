/*
 * Answers line requests over a Unix stream socket without ever blocking the calling thread. Open
 * binds and listens; each Serve call then accepts the peers that wait and reads every connection
 * until it has no more bytes. A line that arrives in pieces stays in its connection's pending text
 * until a later call brings the newline. Nothing happens between calls, so the owner has to keep
 * calling Serve.
 */
#include "ControlChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zelqsurface/zelqsurface.h"

namespace zelqsurface {

bool ControlChannel::Open(const std::string& path) {
  Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing zero: with Linux's 108-byte sun_path, 107 characters fit
  // and 108 are refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return false;
  }
  listener_ = fd;
  path_ = path;
  return true;
}

void ControlChannel::Close() {
  for (Connection& c : connections_) close(c.fd);
  connections_.clear();
  if (listener_ >= 0) {
    close(listener_);
    unlink(path_.c_str());
  }
  listener_ = -1;
}

void ControlChannel::Accept() {
  for (;;) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The mixer is the user's own: only the console's user drives it.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
      close(fd);
      continue;
    }
    connections_.push_back({fd, {}});
  }
}

bool ControlChannel::Read(Connection& c, const Answerer& answer) {
  char buffer[512];
  for (;;) {
    ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0) return false;
    // An empty queue or an interrupted read keeps the connection for the next pass; other errors
    // end it.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = c.pending.find('\n')) != std::string::npos;) {
      std::string line = c.pending.substr(0, end);
      c.pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string reply = answer(line) + "\n";
      // Answers are short; a peer that does not read them is let go.
      if (send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return false;
    }
    if (c.pending.size() > kMaxLine) return false;
  }
}

void ControlChannel::Serve(const Answerer& answer) {
  if (listener_ < 0) return;
  Accept();
  // After an erase the next connection slides into slot i, so i advances only past a connection
  // that stays.
  for (size_t i = 0; i < connections_.size();) {
    if (Read(connections_[i], answer)) {
      ++i;
    } else {
      close(connections_[i].fd);
      connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace zelqsurface
