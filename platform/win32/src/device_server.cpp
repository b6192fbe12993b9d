/*
 * Serves a device provider to other processes over a Unix stream socket. Start takes a lock file,
 * binds the socket and starts an accept thread, which gives each connection a Session. The
 * session's own thread checks the client, opens a device connection for it and answers its
 * requests one by one until either side hangs up. A session that ends signals an eventfd shared
 * with the accept thread, which then joins and removes it. Stop ends the accept thread first and
 * the sessions next, and closes the shared descriptors last because ending sessions still signal
 * through them.
 */
#include "zelq/device_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// A server running as root takes clients of every user, any other only those of its own. A server
// of user 1000 therefore turns away even a root client.
bool Admitted(const ucred& peer) {
  uid_t self = geteuid();
  return self == 0 || peer.uid == self;
}

// One open handle of a client, served on a thread of its own so that a
// request that takes long holds up nobody else.
class Session {
 public:
  // Owns `fd` only once construction succeeds. If the thread cannot start, the constructor throws,
  // the destructor does not run, and AddSession closes the descriptor.
  Session(int fd, std::shared_ptr<DeviceProvider> provider, int finishedFd)
      : fd_(fd), finishedFd_(finishedFd), provider_(std::move(provider)), thread_([this] { Run(); }) {}
  ~Session() {
    // Joined before the close, so the descriptor's number cannot be reused while Run still works
    // on it.
    thread_.join();
    close(fd_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Hangs up on the client; the thread ends after the request in progress.
  void End() { shutdown(fd_, SHUT_RDWR); }
  bool finished() const { return finished_.load(); }

 private:
  void Run() {
    std::shared_ptr<RemoteCaller> caller;
    std::unique_ptr<DeviceConnection> connection;
    wire::Hello hello{};
    // A client with the wrong magic is dropped without an answer, while one with the wrong version
    // still gets a reply carrying the error.
    if (wire::RecvAll(fd_, &hello, sizeof hello) && hello.magic == wire::kMagic) {
      uint32_t error = Open(hello, &caller, &connection);
      wire::OpenReply reply{wire::kMagic, wire::kVersion, error, 0};
      if (wire::SendAll(fd_, &reply, sizeof reply) && connection) Serve(*connection);
    }
    connection.reset();  // before the caller lets go, so closing may still reach it
    if (caller) caller->Detach();
    shutdown(fd_, SHUT_RDWR);  // the client's CloseHandle returns now
    // Set before the signal, so the accept thread finds it true when it wakes. The other way
    // round, it could skip this session and sleep on.
    finished_.store(true);
    SignalEventDescriptor(finishedFd_);
  }

  uint32_t Open(const wire::Hello& hello, std::shared_ptr<RemoteCaller>* caller,
                std::unique_ptr<DeviceConnection>* connection) {
    if (hello.version != wire::kVersion) return ERROR_NOT_SUPPORTED;
    ucred peer{};
    if (!wire::PeerCredentials(fd_, &peer) || !Admitted(peer)) return ERROR_ACCESS_DENIED;
    *caller = RemoteCaller::ForPeer(fd_, peer.pid);
    if (!*caller) return ERROR_ACCESS_DENIED;
    uint32_t error = ERROR_SUCCESS;
    *connection = provider_->Open(*caller, &error);
    if (*connection) return ERROR_SUCCESS;
    // A provider that returns no connection and leaves the error at success must not look like
    // success to the client.
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
  }

  void Serve(DeviceConnection& connection) {
    wire::Request request{};
    while (wire::RecvAll(fd_, &request, sizeof request)) {
      uint32_t returned = 0;
      uint32_t error =
          connection.Control(request.code, request.in, request.inSize, request.out, request.outSize, &returned);
      // Echoes the sequence number so the client can match the reply, and reports a byte count
      // only when the call succeeded.
      wire::Reply reply{request.sequence, error, error == ERROR_SUCCESS ? returned : 0, 0};
      if (!wire::SendAll(fd_, &reply, sizeof reply)) break;
    }
  }

  const int fd_;
  const int finishedFd_;
  std::shared_ptr<DeviceProvider> provider_;
  std::atomic<bool> finished_{false};
  std::thread thread_;  // last: starts running in the constructor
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
    // Gives back whatever Listen had opened, the name's lock included, so a later Start can try
    // again.
    if (error != ERROR_SUCCESS) {
      CloseDescriptors();
      return error;
    }
    running_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return ERROR_SUCCESS;
  }

  // Joins the accept thread and every session, so it must not be called from one of those threads,
  // for instance from within a provider's Control.
  void Stop() {
    std::lock_guard<std::mutex> c(control_);
    if (!running_) return;
    running_ = false;
    SignalEventDescriptor(stopFd_);
    acceptThread_.join();
    // Removed while the lock is still held, so this can never delete the socket of a server that
    // took over the name.
    unlink(socketPath_.c_str());
    close(listenFd_);
    listenFd_ = -1;
    std::vector<std::unique_ptr<Session>> ending;
    {
      std::lock_guard<std::mutex> g(sessionsLock_);
      ending.swap(sessions_);
    }
    // All sessions are hung up on before the first is joined, so their last requests finish side
    // by side and not one after another.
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
    // The lock path puts ".lock" in place of the socket path's last five characters, so that path
    // must end in a suffix of exactly this length.
    lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) return ERROR_CANTOPEN;
    // The lock belongs to this open of the file, so a second server for the name is refused within
    // the same process too.
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ERROR_CANTOPEN;
    unlink(socketPath_.c_str());
    wire::SocketAddress address(socketPath_);
    // Non-blocking, so a client that gives up between poll and accept cannot leave the accept
    // thread stuck.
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
    bool paused = false;  // out of descriptors or threads: wait for a session to end
    for (;;) {
      pollfd fds[3] = {{stopFd_, POLLIN, 0}, {finishedFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
      // While paused the listening socket is left out, since a waiting client would make poll
      // return at once, over and over. The one second limit brings a new try even if no session
      // ends.
      int n = poll(fds, paused ? 2 : 3, paused ? 1000 : -1);
      if (n < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      if (fds[1].revents) {
        uint64_t v;
        [[maybe_unused]] auto r = read(finishedFd_, &v, sizeof v);
        ReapFinished();
        paused = false;
      }
      if (n == 0) paused = false;
      if (!paused && (fds[2].revents & POLLIN)) {
        // The accepted socket is a blocking one, because each session's thread waits on its own
        // reads.
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          paused = !AddSession(fd);
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          paused = true;
        }
      }
    }
  }

  // false when no thread can be had for it: the client is turned away.
  bool AddSession(int fd) {
    try {
      auto session = std::make_unique<Session>(fd, provider_, finishedFd_);
      std::lock_guard<std::mutex> g(sessionsLock_);
      sessions_.push_back(std::move(session));
      return true;
    } catch (const std::system_error&) {
      close(fd);
      return false;
    }
  }

  void ReapFinished() {
    std::vector<std::unique_ptr<Session>> finished;
    {
      std::lock_guard<std::mutex> g(sessionsLock_);
      // Keeps the finished sessions whole at the end of the vector so they can be moved out.
      // remove_if would leave unspecified pointers there.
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
  std::mutex sessionsLock_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

DeviceServer::DeviceServer(std::string name, std::shared_ptr<DeviceProvider> provider)
    : impl_(std::make_unique<Impl>(std::move(name), std::move(provider))) {}

// Stop does nothing when the server is not running, so this also suits one that never started or
// was already stopped.
DeviceServer::~DeviceServer() { Stop(); }

uint32_t DeviceServer::Start() { return impl_->Start(); }

void DeviceServer::Stop() { impl_->Stop(); }

}  // namespace zelq
