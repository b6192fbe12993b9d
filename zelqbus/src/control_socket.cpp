#include "zelqbus/control_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "zelq/machine.h"

namespace zelqbus {

namespace {

constexpr size_t kMaxLine = 4096;
constexpr int kClientTimeoutSeconds = 5;

bool Address(sockaddr_un* addr) {
  std::string path = ControlSocketPath().string();
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Connect() {
  sockaddr_un addr;
  if (!Address(&addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A peer that stalls cannot hold the daemon's front panel for long.
void Bound(int fd) {
  timeval limit{kClientTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool SendAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::filesystem::path ControlSocketPath() { return zelq::RunDir() / "zelqbus.ctl"; }

bool ControlServer::Start(std::string* error) {
  sockaddr_un addr;
  if (!Address(&addr)) {
    *error = "socket path too long: " + ControlSocketPath().string();
    return false;
  }
  if (int live = Connect(); live >= 0) {
    close(live);
    *error = "another zelqbusd answers on " + ControlSocketPath().string();
    return false;
  }
  unlink(addr.sun_path);
  listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = eventfd(0, EFD_CLOEXEC);
  if (listen_ < 0 || wake_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_, 16) != 0) {
    *error = std::string("cannot listen on ") + addr.sun_path + ": " + std::strerror(errno);
    Stop();
    return false;
  }
  struct stat bound{};
  if (stat(addr.sun_path, &bound) == 0) boundDevice_ = bound.st_dev, boundInode_ = bound.st_ino;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void ControlServer::Stop() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (listen_ >= 0) {
    // Removed while still listening, so that a daemon starting meanwhile
    // either finds this one answering or no file at all; and only while it
    // is ours, as a successor may have replaced a file removed under us.
    struct stat now{};
    const std::string path = ControlSocketPath().string();
    if (boundInode_ && stat(path.c_str(), &now) == 0 && now.st_dev == boundDevice_ && now.st_ino == boundInode_)
      unlink(path.c_str());
    close(listen_);
    boundInode_ = 0;
  }
  if (wake_ >= 0) close(wake_);
  listen_ = wake_ = -1;
  for (int fd : held_) close(fd);
  held_.clear();
}

bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && len == sizeof peer && peer.uid == geteuid();
}

void ControlServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (PeerIsThisUser(fd)) Answer(fd);
    if (holdAnswered_) {
      held_.push_back(fd);
      holdAnswered_ = false;
    } else {
      close(fd);
    }
  }
}

void ControlServer::Answer(int fd) {
  Bound(fd);
  std::string line;
  char buffer[512];
  while (line.size() < kMaxLine && line.find('\n') == std::string::npos) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  line = line.substr(0, std::min(line.find('\n'), kMaxLine));
  SendAll(fd, handler_(line));
}

bool SendControl(const std::string& line, std::string* reply) {
  int fd = Connect();
  if (fd < 0) return false;
  Bound(fd);
  bool ok = SendAll(fd, line + "\n");
  reply->clear();
  char buffer[4096];
  for (ssize_t n; ok && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply->append(buffer, static_cast<size_t>(n));
  close(fd);
  return ok;
}

}  // namespace zelqbus
