/*
 * Serves a Unix socket on which each peer first sends one request line. A single poller thread
 * accepts peers and gathers their lines without blocking, keeping them in waiting_ with a
 * deadline. A complete line moves the connection to serving_ and onto a thread of its own, which
 * runs the service and ends in Finished. Stop ends the poller first, then shuts down the served
 * connections and waits for their threads.
 */
#include "zelqbus/door_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "zelq/machine.h"
#include "zelqbus/control_socket.h"
#include "zelqbus/door_line.h"

namespace zelqbus {

namespace {

// How long accepting rests once the process is out of descriptors or memory.
constexpr std::chrono::milliseconds kAcceptRest{100};

std::mutex g_defaultsLock;
PeerLimits g_defaults;

// Never blocks: a peer that does not read loses the message, nobody waits.
void Refuse(int fd, const std::string& text) {
  (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
}

timeval Timeval(std::chrono::milliseconds ms) {
  return {static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>(ms.count() % 1000 * 1000)};
}

}  // namespace

void SetDefaultPeerLimits(const PeerLimits& limits) {
  std::lock_guard<std::mutex> g(g_defaultsLock);
  g_defaults = limits;
}

PeerLimits DefaultPeerLimits() {
  std::lock_guard<std::mutex> g(g_defaultsLock);
  return g_defaults;
}

// The threads are detached and cannot be joined; serving_ and connectionsDone_ tell Stop when they
// have finished.
DoorServer::DoorServer() : makeThread_([](std::function<void()> body) { std::thread(std::move(body)).detach(); }) {}

bool DoorServer::Start(const std::string& name, const std::string& what, Serve serve, std::string* error,
                       const PeerLimits& limits) {
  what_ = what;
  serve_ = std::move(serve);
  limits_ = limits;
  std::filesystem::path path = zelq::RunDir() / name;
  std::error_code ignored;
  // A file left from an earlier run would make bind fail. Errors are ignored because the file is
  // often not there.
  std::filesystem::remove(path, ignored);
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  wake_ = eventfd(0, EFD_CLOEXEC);
  // Held in reserve, so that Accept can still answer a peer when descriptors run out.
  spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (listener_ < 0 || wake_ < 0 || path.string().size() >= sizeof a.sun_path) {
    *error = "cannot serve " + what + ": " + std::strerror(errno);
    return false;
  }
  std::strcpy(a.sun_path, path.c_str());
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, SOMAXCONN) != 0) {
    *error = "cannot serve " + what + " on " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  poller_ = std::thread([this] { Run(); });
  return true;
}

void DoorServer::Stop() {
  // Not joinable if Start failed, but the descriptors it opened are still closed below.
  if (poller_.joinable()) {
    uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    // Only the poller adds connections, so after this neither list can grow.
    poller_.join();
  }
  for (auto& [fd, waiting] : waiting_) close(fd);
  waiting_.clear();
  for (int* fd : {&listener_, &wake_, &spare_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  std::unique_lock<std::mutex> g(connectionsLock_);
  stopping_ = true;
  // Wakes threads blocked on their socket. Finished does the closing, as the thread may still be
  // using the descriptor.
  for (int fd : serving_) shutdown(fd, SHUT_RDWR);
  connectionsDone_.wait(g, [&] { return serving_.empty(); });
}

bool DoorServer::Stopping() {
  std::lock_guard<std::mutex> g(connectionsLock_);
  return stopping_;
}

size_t DoorServer::Open() {
  std::lock_guard<std::mutex> g(connectionsLock_);
  // Peers that have not sent their line yet count towards the limit too.
  return waiting_.size() + serving_.size();
}

void DoorServer::Run() {
  std::vector<pollfd> fds;
  for (;;) {
    Clock::time_point now = Clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->second.deadline > now) {
        ++it;
        continue;
      }
      Refuse(it->first, "error: no request within " + DurationText(limits_.timeout) + "\n");
      it = waiting_.erase(it);
    }
    bool accepting = now >= acceptAgain_;
    // While accepting rests, poll must also wake when the rest is over.
    Clock::time_point next = accepting ? Clock::time_point::max() : acceptAgain_;
    fds.clear();
    fds.push_back({wake_, POLLIN, 0});
    // poll skips a descriptor of -1. The entry stays so that the peers still start at index 2.
    fds.push_back({accepting ? listener_ : -1, POLLIN, 0});
    for (auto& [fd, waiting] : waiting_) {
      fds.push_back({fd, POLLIN, 0});
      next = std::min(next, waiting.deadline);
    }
    // Without a deadline, poll waits for as long as it takes. Otherwise the time is rounded up:
    // 0.4 ms rounded down to 0 would make the loop spin until the deadline.
    int timeout = -1;
    if (next != Clock::time_point::max())
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR || errno == ENOMEM) continue;
      return;
    }
    // The wake event is not read: one write from Stop is enough to end the loop.
    if (fds[0].revents) return;
    // Peers are read before new ones are accepted. Accept may reuse a number that Read has just
    // closed, and the old revents would then be taken for the new peer's.
    for (size_t i = 2; i < fds.size(); ++i)
      if (fds[i].revents) Read(fds[i].fd);
    // The time is taken afresh because poll may have waited long, and a new peer's deadline counts
    // from it.
    if (fds[1].revents) Accept(Clock::now());
  }
}

void DoorServer::Accept(Clock::time_point now) {
  // Tries again for a spare that could not be reopened earlier.
  if (spare_ < 0) spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  for (;;) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors: a peer waiting is told so, through the spare;
      // the next only once the connections that closed meanwhile are let go.
      if ((errno == EMFILE || errno == ENFILE) && spare_ >= 0) {
        // Closing the spare frees one descriptor, the waiting peer takes it, Refuse closes it
        // again, and the open below turns it back into the spare.
        close(spare_);
        int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer >= 0) Refuse(peer, "error: zelqbusd has no descriptor left for " + what_ + "\n");
        spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (peer >= 0) return;
      }
      // Else, or out of memory, accepting rests until connections may
      // have closed.
      acceptAgain_ = now + kAcceptRest;
      return;
    }
    if (!PeerIsThisUser(fd)) {
      close(fd);
      continue;
    }
    if (Open() >= limits_.connections) {
      Refuse(fd, "error: too many connections to " + what_ + "\n");
      continue;
    }
    // Taken only now because Open locks the same mutex, which is not recursive.
    std::lock_guard<std::mutex> g(connectionsLock_);
    waiting_[fd] = {{}, now + limits_.timeout};
  }
}

void DoorServer::Read(int fd) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end()) return;
  Waiting& w = it->second;
  // Only up to the line's end: what follows is the service's.
  char peeked[kMaxLine + 1];
  // Peeking leaves the bytes in the socket until it is known how many belong to the line. The room
  // shrinks by what is already gathered, so a line of kMaxLine bytes still fits with its newline.
  ssize_t n = recv(fd, peeked, sizeof peeked - w.line.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  auto drop = [&](const char* why) {
    if (why) {
      Refuse(fd, why);
    } else {
      close(fd);
    }
    std::lock_guard<std::mutex> g(connectionsLock_);
    waiting_.erase(it);
  };
  // The peer hung up or failed before its line was complete, so there is nobody to tell.
  if (n <= 0) return drop(nullptr);
  auto* end = static_cast<char*>(std::memchr(peeked, '\n', static_cast<size_t>(n)));
  // From "go\nabc" three bytes are taken, "go" is kept as the line, and "abc" stays in the socket.
  size_t take = end ? static_cast<size_t>(end - peeked) + 1 : static_cast<size_t>(n);
  // These bytes were just peeked, so anything but the full count is a failure.
  if (recv(fd, peeked, take, MSG_DONTWAIT) != static_cast<ssize_t>(take)) return drop(nullptr);
  w.line.append(peeked, end ? take - 1 : take);
  if (!end) {
    if (w.line.size() > kMaxLine) drop("error: request line too long\n");
    return;
  }
  // Moved out first, since erasing the entry destroys w.
  std::string line = std::move(w.line);
  {
    std::lock_guard<std::mutex> g(connectionsLock_);
    waiting_.erase(it);
    // Listed before its thread exists, so that Stop waits for it and Finished finds it. Both lists
    // change under one lock, so Open counts the connection exactly once.
    serving_.push_back(fd);
  }
  HandOver(fd, std::move(line));
}

void DoorServer::HandOver(int fd, std::string line) {
  // The service reads and writes blocking, on its own thread; a peer that
  // stops reading ends its connection instead of holding its thread.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval limit = Timeval(limits_.timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  // Starting a thread can throw. The connection then leaves serving_ before it is closed, and Stop
  // is notified in case it is waiting for this one.
  try {
    makeThread_([this, fd, line = std::move(line)] {
      serve_(fd, line);
      Finished(fd);
    });
  } catch (const std::exception&) {
    {
      std::lock_guard<std::mutex> g(connectionsLock_);
      std::erase(serving_, fd);
    }
    Refuse(fd, "error: zelqbusd cannot take another connection to " + what_ + " now\n");
    connectionsDone_.notify_all();
  }
}

void DoorServer::Finished(int fd) {
  // Erasing and closing under one lock keeps Stop from shutting down a number that has been closed
  // and reused. Notifying under it keeps Stop from returning, and the object from going away, in
  // the middle of the call.
  std::lock_guard<std::mutex> g(connectionsLock_);
  std::erase(serving_, fd);
  close(fd);
  connectionsDone_.notify_all();
}

}  // namespace zelqbus
