// A door of the daemon for the user's programs: a socket RunDir()/NAME that
// only this user's programs may use, a thread per connection. The wave and
// GSIF services speak their own lines through one each.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelqbus {

class DoorServer {
 public:
  using Serve = std::function<void(int fd)>;

  DoorServer() = default;
  ~DoorServer() { Stop(); }
  DoorServer(const DoorServer&) = delete;
  DoorServer& operator=(const DoorServer&) = delete;

  // Listens on RunDir()/name (a stale socket file is replaced) and hands
  // every connection to `serve` on a thread of its own; the connection is
  // closed when it returns. False with "cannot serve WHAT ..." otherwise.
  bool Start(const std::string& name, const std::string& what, Serve serve, std::string* error);
  // Stops listening, hangs up every connection and waits for their threads.
  void Stop();
  // True once Stop began: long-running connections end early.
  bool Stopping();

 private:
  void Accept();

  Serve serve_;
  int listener_ = -1;
  std::thread acceptor_;
  std::mutex connectionsLock_;
  std::condition_variable connectionsDone_;
  std::vector<int> connections_;
  bool stopping_ = false;
};

// A program's end of the door RunDir()/name: a connected socket, or -1.
int ConnectDoor(const std::string& name);
// Writes all the bytes; false when the other end went away.
bool WriteAll(int fd, const void* data, size_t bytes);

// One line of a door's request, without its '\n'; false at the end of the
// stream or past 1024 bytes.
bool ReadDoorLine(int fd, std::string* line);

}  // namespace zelqbus
