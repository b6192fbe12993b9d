// The daemon's front-panel socket, RunDir()/zelqbus.ctl: one command line per
// connection, answered with text, then the daemon hangs up (on a stop it
// asked for, once it has stopped). Many peers are served at once, their
// commands one after the other; an empty answer travels as a bare newline,
// so that a hang-up tells apart from it.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zelqbus/door_server.h"

namespace zelqbus {

std::filesystem::path ControlSocketPath();

// Whether the peer of an accepted socket runs as this process's user: the
// daemon's doors serve only the machine's own user, whatever the socket
// file's mode.
bool PeerIsThisUser(int fd);

class ControlServer {
 public:
  using Handler = std::function<std::string(const std::string& line)>;
  explicit ControlServer(Handler handler, const PeerLimits& limits = DefaultPeerLimits())
      : handler_(std::move(handler)), limits_(limits) {}
  ~ControlServer() { Stop(); }
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Listens on threads of its own; a socket file nobody listens on is
  // replaced. False with a reason when another daemon listens already or
  // the socket cannot be set up.
  bool Start(std::string* error);
  // Stops listening and removes the socket file, unless another daemon's
  // socket has taken its place meanwhile; then hangs up on the connections
  // held.
  void Stop();
  // From the handler: the connection being answered stays open until Stop,
  // so that who asked for the stop hears when it is done.
  void HoldUntilStopped() { holdAnswered_ = true; }

 private:
  void Answer(int fd, const std::string& line);

  Handler handler_;
  PeerLimits limits_;
  // The socket file as bound, to know it again when it is removed.
  dev_t boundDevice_ = 0;
  ino_t boundInode_ = 0;
  std::mutex answerLock_;      // one command at a time
  bool holdAnswered_ = false;  // under answerLock_
  // Answers under way, which Stop lets finish: the one to "shutdown" too.
  std::mutex answersLock_;
  std::condition_variable answersDone_;
  int answering_ = 0;      // under answersLock_
  bool stopping_ = false;  // under answersLock_
  std::vector<int> held_;  // under answersLock_
  DoorServer door_;        // last: its threads use the rest
};

// How long zelqbusctl waits for the daemon's answer.
inline constexpr std::chrono::milliseconds kControlWait{30000};

// Sends one command line to the daemon and takes its whole answer. False
// when no daemon listens, or it hung up without an answer or did not finish
// it within `wait`; then *error says which.
bool SendControl(const std::string& line, std::string* reply, std::string* error = nullptr,
                 std::chrono::milliseconds wait = kControlWait);

}  // namespace zelqbus
