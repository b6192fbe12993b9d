// The surface's socket: connections of the machine's user, read without
// waiting on the console's thread; each whole request line is answered on
// the connection it came on.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zelqsurface {

class ControlChannel {
 public:
  using Answerer = std::function<std::string(const std::string& line)>;

  ControlChannel() = default;
  ~ControlChannel() { Close(); }
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // Listens at path, taking the place of a socket left there; false when it
  // cannot.
  bool Open(const std::string& path);
  // Ends every connection and removes the socket.
  void Close();
  bool IsOpen() const { return listener_ >= 0; }

  // Takes the connections that came and answers every whole line that
  // arrived on them; returns at once when nothing did.
  void Serve(const Answerer& answer);

 private:
  struct Connection {
    int fd;
    std::string pending;
  };
  void Accept();
  // False when the connection has ended or misbehaved.
  bool Read(Connection& c, const Answerer& answer);

  int listener_ = -1;
  std::string path_;
  std::vector<Connection> connections_;
};

}  // namespace zelqsurface
