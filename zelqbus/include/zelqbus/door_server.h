// A door of the daemon for the user's programs: a socket RunDir()/NAME that
// only this user's programs may use. One thread waits for every peer's
// request line; a connection gets a thread of its own only once its line
// is whole, so idle peers cost none. The wave and GSIF services and the
// front panel speak their own lines through one each.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelqbus {

// What one peer may hold of a door.
struct PeerLimits {
  // Connections open at once, waiting for their line or being served; past
  // it a peer is refused with a message.
  size_t connections = 4096;
  // For the whole request line from the connect on, and for each write to a
  // peer that does not read.
  std::chrono::milliseconds timeout{5000};
};

// The limits a door takes unless given its own: set once, before any door
// starts (zelqbusd's command line).
void SetDefaultPeerLimits(const PeerLimits& limits);
PeerLimits DefaultPeerLimits();

class DoorServer {
 public:
  // Serves one connection, whose request line (without its '\n') has been
  // read; what the peer sent after it is still on the socket.
  using Serve = std::function<void(int fd, const std::string& line)>;
  // Runs `body` on a new thread; throws std::system_error when none can be
  // made.
  using ThreadMaker = std::function<void(std::function<void()> body)>;

  static constexpr size_t kMaxLine = 4096;

  DoorServer();
  ~DoorServer() { Stop(); }
  DoorServer(const DoorServer&) = delete;
  DoorServer& operator=(const DoorServer&) = delete;

  // Listens on RunDir()/name (a stale socket file is replaced) and hands
  // every connection whose line is whole to `serve` on a thread of its own;
  // the connection is closed when it returns. False with "cannot serve WHAT
  // ..." otherwise.
  bool Start(const std::string& name, const std::string& what, Serve serve, std::string* error,
             const PeerLimits& limits = DefaultPeerLimits());
  // Stops listening, hangs up every connection and waits for their threads.
  void Stop();
  // True once Stop began: long-running connections end early.
  bool Stopping();
  const PeerLimits& Limits() const { return limits_; }
  // Before Start: how the connections' threads are made.
  void MakeThreadsWith(ThreadMaker maker) { makeThread_ = std::move(maker); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    std::string line;
    Clock::time_point deadline;
  };

  void Run();
  void Accept(Clock::time_point now);
  void Read(int fd);
  void HandOver(int fd, std::string line);
  void Finished(int fd);
  size_t Open();

  std::string what_;
  Serve serve_;
  PeerLimits limits_;
  ThreadMaker makeThread_;
  int listener_ = -1;
  int wake_ = -1;
  // Kept free so that a peer can still be told why when no descriptor is
  // left.
  int spare_ = -1;
  std::thread poller_;
  // The poller's own.
  std::map<int, Waiting> waiting_;
  Clock::time_point acceptAgain_;

  std::mutex connectionsLock_;
  std::condition_variable connectionsDone_;
  std::vector<int> serving_;
  bool stopping_ = false;
};

}  // namespace zelqbus
