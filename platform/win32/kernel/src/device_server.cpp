#include "zelq/device_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "device_remote_caller.h"
#include "device_wire.h"
#include "win32/errors.h"
#include "zelq/handles.h"

namespace zelq {
namespace {

bool Admitted(const ucred& peer) {
  uid_t self = geteuid();
  return self == 0 || peer.uid == self;
}

// Connections of one user that may wait for their opening at once, and
// connections one user may hold open; the oldest waiting one gives way to a
// new one, so a flood of silent connections never shuts out a client that
// speaks at once.
constexpr size_t kMaxWaitingPerUser = 32;
constexpr size_t kMaxWaiting = 256;
constexpr size_t kMaxOpenPerUser = 1024;
constexpr auto kHandshakeTime = std::chrono::seconds(5);

// One open handle of a client, served on a thread of its own so that a
// request that takes long holds up nobody else. Made once the client has
// said hello.
class Session {
 public:
  Session(int fd, const ucred& peer, const wire::Hello& hello, std::shared_ptr<DeviceProvider> provider, int finishedFd)
      : fd_(fd), finishedFd_(finishedFd), peer_(peer), hello_(hello), provider_(std::move(provider)), thread_([this] {
          Run();
        }) {}
  ~Session() {
    thread_.join();
    close(fd_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Hangs up on the client; the thread ends after the request in progress.
  void End() { shutdown(fd_, SHUT_RDWR); }
  bool finished() const { return finished_.load(); }
  uid_t user() const { return peer_.uid; }

 private:
  void Run() {
    std::shared_ptr<RemoteCaller> caller;
    std::unique_ptr<DeviceConnection> connection;
    uint32_t error = Open(&caller, &connection);
    std::vector<uint8_t> plan;
    if (connection) plan = wire::EncodePlan(provider_->Carried());
    if (plan.size() > wire::kMaxPlanBytes) plan.clear();
    wire::OpenReply reply{wire::kMagic, wire::kVersion, error, static_cast<uint32_t>(plan.size())};
    plan.insert(plan.begin(), reinterpret_cast<const uint8_t*>(&reply),
                reinterpret_cast<const uint8_t*>(&reply) + sizeof reply);
    if (wire::SendAll(fd_, plan.data(), plan.size()) && connection) Serve(*caller, *connection);
    connection.reset();  // before the caller lets go, so closing may still reach it
    if (caller) caller->Detach();
    shutdown(fd_, SHUT_RDWR);  // the client's CloseHandle returns now
    finished_.store(true);
    SignalEventDescriptor(finishedFd_);
  }

  uint32_t Open(std::shared_ptr<RemoteCaller>* caller, std::unique_ptr<DeviceConnection>* connection) {
    if (hello_.version != wire::kVersion) return ERROR_NOT_SUPPORTED;
    *caller = RemoteCaller::ForPeer(fd_, peer_.pid);
    if (!*caller) return ERROR_ACCESS_DENIED;
    uint32_t error = ERROR_SUCCESS;
    *connection = provider_->Open(*caller, &error);
    if (*connection) return ERROR_SUCCESS;
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
  }

  void Serve(RemoteCaller& caller, DeviceConnection& connection) {
    wire::RequestReader reader(fd_);
    wire::Request request{};
    std::vector<wire::Part> parts;
    while (reader.Next(&request, &parts)) {
      wire::Reply reply{};
      RemoteCaller::Carried carried{
          &caller,     parts.data(), parts.size(),
          request.out, reply.output, request.out && request.outSize <= wire::kCarriedOutput ? request.outSize : 0};
      uint32_t returned = 0;
      uint32_t error;
      {
        RemoteCaller::CarryScope scope(&carried);
        error = connection.Control(request.code, request.in, request.inSize, request.out, request.outSize, &returned);
      }
      reply.sequence = request.sequence;
      reply.error = error;
      reply.bytesReturned = error == ERROR_SUCCESS ? returned : 0;
      if (carried.to > carried.from) {
        // Moved to the front: the client puts them at the offset.
        std::memmove(reply.output, reply.output + carried.from, carried.to - carried.from);
        reply.outputAt = static_cast<uint16_t>(carried.from);
        reply.outputSize = static_cast<uint16_t>(carried.to - carried.from);
      }
      bool sent = wire::SendAll(fd_, &reply, sizeof reply);
      connection.Answered();
      if (!sent) break;
    }
  }

  const int fd_;
  const int finishedFd_;
  const ucred peer_;
  const wire::Hello hello_;
  std::shared_ptr<DeviceProvider> provider_;
  std::atomic<bool> finished_{false};
  std::thread thread_;  // last: starts running in the constructor
};

// A connection accepted from an admitted user that has not said hello yet.
// It costs a descriptor and no thread.
struct Waiting {
  int fd;
  ucred peer;
  std::chrono::steady_clock::time_point deadline;
  wire::Hello hello{};
  size_t got = 0;  // bytes of hello read so far
};

}  // namespace

class DeviceServer::Impl {
 public:
  Impl(std::string name, std::shared_ptr<DeviceProvider> provider)
      : name_(std::move(name)), provider_(std::move(provider)) {}

  uint32_t Start() {
    std::lock_guard<std::mutex> c(control_);
    if (running_) return ERROR_ALREADY_EXISTS;
    if (!wire::IsServableDeviceName(name_)) return ERROR_INVALID_NAME;
    uint32_t error = Listen();
    if (error != ERROR_SUCCESS) {
      CloseDescriptors();
      return error;
    }
    running_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return ERROR_SUCCESS;
  }

  void Stop() {
    std::lock_guard<std::mutex> c(control_);
    if (!running_) return;
    running_ = false;
    SignalEventDescriptor(stopFd_);
    acceptThread_.join();
    for (auto& w : waiting_) close(w.fd);
    waiting_.clear();
    unlink(socketPath_.c_str());
    close(listenFd_);
    listenFd_ = -1;
    std::vector<std::unique_ptr<Session>> ending;
    {
      std::lock_guard<std::mutex> g(sessionsLock_);
      ending.swap(sessions_);
    }
    for (auto& s : ending) s->End();
    ending.clear();
    CloseDescriptors();
  }

 private:
  uint32_t Listen() {
    socketPath_ = DeviceSocketPath(name_);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(socketPath_).parent_path(), ec);
    // Whoever holds the lock file serves the name; the lock goes with its
    // process, so a socket file found without it is stale.
    std::string lockPath = socketPath_.substr(0, socketPath_.size() - 5) + ".lock";
    lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) return ERROR_CANTOPEN;
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ERROR_CANTOPEN;
    unlink(socketPath_.c_str());
    wire::SocketAddress address(socketPath_);
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (!address.valid() || listenFd_ < 0 || bind(listenFd_, address.address(), address.length()) != 0 ||
        listen(listenFd_, 64) != 0) {
      return ERROR_CANTOPEN;
    }
    stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    finishedFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return stopFd_ >= 0 && finishedFd_ >= 0 ? ERROR_SUCCESS : ERROR_CANTOPEN;
  }

  void CloseDescriptors() {
    for (int* fd : {&listenFd_, &stopFd_, &finishedFd_, &lockFd_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  void AcceptLoop() {
    using Clock = std::chrono::steady_clock;
    bool paused = false;  // out of descriptors or threads: wait for a session to end
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign({{stopFd_, POLLIN, 0}, {finishedFd_, POLLIN, 0}, {listenFd_, paused ? short(0) : short(POLLIN), 0}});
      for (auto& w : waiting_) fds.push_back({w.fd, POLLIN, 0});
      int timeout = paused ? 1000 : -1;
      if (!waiting_.empty()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(waiting_.front().deadline - Clock::now()).count();
        left = std::max<decltype(left)>(left, 0);
        timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
      }
      int n = poll(fds.data(), fds.size(), timeout);
      if (n < 0 && errno != EINTR) return;
      if (n < 0) continue;
      if (fds[0].revents) return;
      if (fds[1].revents) {
        uint64_t v;
        [[maybe_unused]] auto r = read(finishedFd_, &v, sizeof v);
        ReapFinished();
        paused = false;
      }
      if (n == 0) paused = false;
      // Hellos first: the descriptors polled are those waiting before this round.
      std::vector<int> ready;
      for (size_t i = 3; i < fds.size(); ++i)
        if (fds[i].revents) ready.push_back(fds[i].fd);
      for (int fd : ready) Hear(fd);
      if (!paused && (fds[2].revents & POLLIN)) paused = AcceptAll();
      DropLate(Clock::now());
    }
  }

  // Takes every connection the listening socket holds; true when out of
  // descriptors or threads.
  bool AcceptAll() {
    for (int round = 0; round < 64; ++round) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
      }
      // The peer's user is known at connect: anyone else is turned away
      // before costing more than this.
      ucred peer{};
      if (!wire::PeerCredentials(fd, &peer) || !Admitted(peer)) {
        close(fd);
        continue;
      }
      auto oldestOf = [&] {
        return std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.peer.uid == peer.uid; });
      };
      size_t mine = 0;
      for (auto& w : waiting_) mine += w.peer.uid == peer.uid;
      if (mine >= kMaxWaitingPerUser) {
        // The oldest gives way, unless its hello came meanwhile.
        int oldest = oldestOf()->fd;
        if (Hear(oldest)) return true;
        if (auto still = oldestOf(); still != waiting_.end() && still->fd == oldest) Drop(still);
      } else if (waiting_.size() >= kMaxWaiting) {
        Drop(waiting_.begin());
      }
      waiting_.push_back({fd, peer, std::chrono::steady_clock::now() + kHandshakeTime});
      if (Hear(fd)) return true;  // a client usually says hello with its connect
    }
    return false;
  }

  // Reads what a waiting connection sent; once its hello is whole, it
  // becomes a session. True when no thread could be had for it.
  bool Hear(int fd) {
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.fd == fd; });
    if (it == waiting_.end()) return false;
    auto* into = reinterpret_cast<char*>(&it->hello);
    ssize_t n;
    do {
      n = recv(fd, into + it->got, sizeof it->hello - it->got, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
      Drop(it);
      return false;
    }
    it->got += static_cast<size_t>(n);
    if (it->got < sizeof it->hello) return false;
    Waiting w = *it;
    waiting_.erase(it);
    if (w.hello.magic != wire::kMagic) {
      close(w.fd);
      return false;
    }
    if (OpenBy(w.peer.uid) >= kMaxOpenPerUser) {
      wire::OpenReply reply{wire::kMagic, wire::kVersion, ERROR_TOO_MANY_OPEN_FILES, 0};
      [[maybe_unused]] auto r = send(w.fd, &reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL);
      close(w.fd);
      return false;
    }
    return !AddSession(w);
  }

  void Drop(std::deque<Waiting>::iterator it) {
    close(it->fd);
    waiting_.erase(it);
  }

  // Connections that did not say hello in time are hung up on.
  void DropLate(std::chrono::steady_clock::time_point now) {
    while (!waiting_.empty() && waiting_.front().deadline <= now) Drop(waiting_.begin());
  }

  size_t OpenBy(uid_t user) {
    std::lock_guard<std::mutex> g(sessionsLock_);
    size_t n = 0;
    for (auto& s : sessions_) n += s->user() == user;
    return n;
  }

  // false when no thread can be had for it: the client is turned away.
  bool AddSession(const Waiting& w) {
    try {
      auto session = std::make_unique<Session>(w.fd, w.peer, w.hello, provider_, finishedFd_);
      std::lock_guard<std::mutex> g(sessionsLock_);
      sessions_.push_back(std::move(session));
      return true;
    } catch (const std::system_error&) {
      close(w.fd);
      return false;
    }
  }

  void ReapFinished() {
    std::vector<std::unique_ptr<Session>> finished;
    {
      std::lock_guard<std::mutex> g(sessionsLock_);
      auto split = std::stable_partition(sessions_.begin(), sessions_.end(),
                                         [](const std::unique_ptr<Session>& s) { return !s->finished(); });
      std::move(split, sessions_.end(), std::back_inserter(finished));
      sessions_.erase(split, sessions_.end());
    }
  }  // finished sessions are joined and closed here, outside the lock

  const std::string name_;
  const std::shared_ptr<DeviceProvider> provider_;
  std::mutex control_;  // Start and Stop
  bool running_ = false;
  std::string socketPath_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int stopFd_ = -1;
  int finishedFd_ = -1;
  std::thread acceptThread_;
  std::deque<Waiting> waiting_;  // oldest first; the accept thread's own
  std::mutex sessionsLock_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

DeviceServer::DeviceServer(std::string name, std::shared_ptr<DeviceProvider> provider)
    : impl_(std::make_unique<Impl>(std::move(name), std::move(provider))) {}

DeviceServer::~DeviceServer() { Stop(); }

uint32_t DeviceServer::Start() { return impl_->Start(); }

void DeviceServer::Stop() { impl_->Stop(); }

}  // namespace zelq
