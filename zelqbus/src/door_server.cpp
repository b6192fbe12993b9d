#include "zelqbus/door_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "zelq/machine.h"
#include "zelqbus/control_socket.h"

namespace zelqbus {

bool DoorServer::Start(const std::string& name, const std::string& what, Serve serve, std::string* error) {
  serve_ = std::move(serve);
  std::filesystem::path path = zelq::RunDir() / name;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (listener_ < 0 || path.string().size() >= sizeof a.sun_path) {
    *error = "cannot serve " + what;
    return false;
  }
  std::strcpy(a.sun_path, path.c_str());
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 8) != 0) {
    *error = "cannot serve " + what + " on " + path.string();
    return false;
  }
  acceptor_ = std::thread([this] { Accept(); });
  return true;
}

void DoorServer::Stop() {
  if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  std::unique_lock<std::mutex> g(connectionsLock_);
  stopping_ = true;
  for (int fd : connections_) shutdown(fd, SHUT_RDWR);
  connectionsDone_.wait(g, [&] { return connections_.empty(); });
}

bool DoorServer::Stopping() {
  std::lock_guard<std::mutex> g(connectionsLock_);
  return stopping_;
}

void DoorServer::Accept() {
  for (;;) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!PeerIsThisUser(fd)) {
      close(fd);
      continue;
    }
    std::lock_guard<std::mutex> g(connectionsLock_);
    if (stopping_) {
      close(fd);
      continue;
    }
    connections_.push_back(fd);
    std::thread([this, fd] {
      serve_(fd);
      std::lock_guard<std::mutex> g2(connectionsLock_);
      std::erase(connections_, fd);
      close(fd);
      connectionsDone_.notify_all();
    }).detach();
  }
}

int ConnectDoor(const std::string& name) {
  std::string path = (zelq::RunDir() / name).string();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof a.sun_path) {
    if (fd >= 0) close(fd);
    return -1;
  }
  std::strcpy(a.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const void* data, size_t bytes) {
  auto* p = static_cast<const uint8_t*>(data);
  while (bytes) {
    ssize_t n = send(fd, p, bytes, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadDoorLine(int fd, std::string* line) {
  line->clear();
  char c;
  while (line->size() < 1024) {
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    line->push_back(c);
  }
  return false;
}

}  // namespace zelqbus
