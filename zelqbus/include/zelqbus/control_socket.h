// The daemon's front-panel socket, RunDir()/zelqbus.ctl: one command line per
// connection, answered with text, then the daemon hangs up (on a stop it
// asked for, once it has stopped).
#pragma once
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zelqbus {

std::filesystem::path ControlSocketPath();

// Whether the peer of an accepted socket runs as this process's user: the
// daemon's doors serve only the machine's own user, whatever the socket
// file's mode.
bool PeerIsThisUser(int fd);

class ControlServer {
 public:
  using Handler = std::function<std::string(const std::string& line)>;
  explicit ControlServer(Handler handler) : handler_(std::move(handler)) {}
  ~ControlServer() { Stop(); }
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Listens on a thread of its own; a socket file nobody listens on is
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
  void Serve();
  void Answer(int fd);

  Handler handler_;
  int listen_ = -1;
  int wake_ = -1;
  // The socket file as bound, to know it again when it is removed.
  dev_t boundDevice_ = 0;
  ino_t boundInode_ = 0;
  std::thread thread_;
  // The server thread's own until Stop has joined it.
  bool holdAnswered_ = false;
  std::vector<int> held_;
};

// Sends one command line to the daemon; false when no daemon answers.
bool SendControl(const std::string& line, std::string* reply);

}  // namespace zelqbus
