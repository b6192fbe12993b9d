/*
 * Carries one-line commands and their replies over a Unix socket, with both ends here. On the
 * server, the door accepts peers and reads the line, then Answer runs the handler and writes the
 * reply. SendControl is the client: it sends a line and reads until the server closes. Stop lets
 * running answers finish before it closes the door and the held connections.
 */
#include "zelqbus/control_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zelq/machine.h"
#include "zelqbus/door_client.h"

namespace zelqbus {

namespace {

bool Address(sockaddr_un* addr) {
  std::string path = ControlSocketPath().string();
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The terminating zero must fit too: 108 bytes of sun_path leave 107 for the path.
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

}  // namespace

std::filesystem::path ControlSocketPath() { return zelq::RunDir() / "zelqbus.ctl"; }

bool ControlServer::Start(std::string* error) {
  sockaddr_un addr;
  if (!Address(&addr)) {
    *error = "socket path too long: " + ControlSocketPath().string();
    return false;
  }
  // Asked before door_.Start, which removes whatever file has this name and would cut off a live
  // daemon. A file left behind with no listener refuses the connection, so it does not get in the
  // way.
  if (int live = Connect(); live >= 0) {
    close(live);
    *error = "another zelqbusd answers on " + ControlSocketPath().string();
    return false;
  }
  if (!door_.Start(
          ControlSocketPath().filename().string(), "the front panel",
          [this](int fd, const std::string& line) { Answer(fd, line); }, error, limits_))
    return false;
  // Device and inode identify our own file, so that Stop can tell it from a successor's.
  struct stat bound {};
  if (stat(addr.sun_path, &bound) == 0) boundDevice_ = bound.st_dev, boundInode_ = bound.st_ino;
  return true;
}

void ControlServer::Stop() {
  // Removed while still listening, so that a daemon starting meanwhile
  // either finds this one answering or no file at all; and only while it
  // is ours, as a successor may have replaced a file removed under us.
  struct stat now {};
  const std::string path = ControlSocketPath().string();
  if (boundInode_ && stat(path.c_str(), &now) == 0 && now.st_dev == boundDevice_ && now.st_ino == boundInode_)
    unlink(path.c_str());
  boundInode_ = 0;
  {
    std::unique_lock<std::mutex> g(answersLock_);
    // From here new calls to Answer return at once. Those already counted are waited for, so
    // door_.Stop does not cut their replies short.
    stopping_ = true;
    answersDone_.wait(g, [&] { return answering_ == 0; });
  }
  door_.Stop();
  std::lock_guard<std::mutex> g(answersLock_);
  for (int fd : held_) close(fd);
  held_.clear();
}

bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  // A failed lookup counts as another user.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && len == sizeof peer && peer.uid == geteuid();
}

void ControlServer::Answer(int fd, const std::string& line) {
  {
    std::lock_guard<std::mutex> g(answersLock_);
    if (stopping_) return;
    ++answering_;
  }
  std::string reply;
  bool hold;
  {
    // One handler runs at a time, which ties holdAnswered_ to this command. The reply is written
    // after the lock is released, so a slow reader does not hold up the next handler.
    std::lock_guard<std::mutex> g(answerLock_);
    holdAnswered_ = false;
    reply = handler_(line);
    hold = holdAnswered_;
  }
  // A lone newline marks an empty reply, which the client could not otherwise tell from a hang-up.
  // SendControl turns it back into an empty string.
  if (reply.empty()) reply = "\n";
  WriteAll(fd, reply.data(), reply.size());
  std::lock_guard<std::mutex> g(answersLock_);
  // The door closes its own descriptor; the copy keeps the peer waiting.
  if (int kept = hold ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1; kept >= 0) held_.push_back(kept);
  // Counted down only once held_ has the copy, so Stop closes that one as well.
  --answering_;
  answersDone_.notify_all();
}

bool SendControl(const std::string& line, std::string* reply, std::string* error, std::chrono::milliseconds wait) {
  std::string why;
  reply->clear();
  int fd = Connect();
  if (fd < 0) {
    why = "no zelqbusd answers on " + ControlSocketPath().string();
  } else {
    // 1500 ms becomes 1 s and 500000 us. The limit applies to each send or receive, not to the
    // whole exchange, and 0 means no limit.
    timeval limit{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::string request = line + "\n";
    if (!WriteAll(fd, request.data(), request.size())) why = "zelqbusd hung up before taking the command";
    char buffer[4096];
    while (why.empty()) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        reply->append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        if (reply->empty()) why = "zelqbusd hung up without answering";
        break;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        why = "zelqbusd did not answer within " +
              (wait.count() % 1000 ? std::to_string(wait.count()) + " ms" : std::to_string(wait.count() / 1000) + " s");
      } else if (errno == ECONNRESET && !reply->empty()) {
        break;  // a refusal, sent without reading the command
      } else if (errno != EINTR) {
        why = std::string("zelqbusd hung up: ") + std::strerror(errno);
      }
    }
    close(fd);
  }
  if (*reply == "\n") reply->clear();
  // Written on success too, as an empty string.
  if (error) *error = why;
  return why.empty();
}

}  // namespace zelqbus
