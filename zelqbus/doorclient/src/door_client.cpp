/*
 * Talks to a daemon door over a local stream socket. ConnectDoor yields a descriptor the caller
 * must close, WriteAll sends the request on it, and repeated ReadDoorAnswer calls take the answer
 * line by line.
 */
#include "zelqbus/door_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "zelq/machine.h"
#include "zelqbus/door_line.h"

namespace zelqbus {

int ConnectDoor(const std::string& name) {
  std::string path = (zelq::RunDir() / name).string();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // An equal length is refused too, since strcpy also needs room for the closing zero.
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
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a short send loops
    // for the rest.
    ssize_t n = send(fd, p, bytes, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadDoorAnswer(int fd, std::string* line, std::string* why, std::chrono::milliseconds wait) {
  line->clear();
  why->clear();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The wait starts anew for each byte; -1 waits without limit.
    int ready = poll(&p, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) *why = "did not answer within " + DurationText(wait);
    if (ready <= 0) return false;
    char c;
    // Single-byte reads leave whatever follows the '\n' in the socket for the next call.
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *why = std::string("hung up: ") + std::strerror(errno);
    if (n == 0 && !line->empty()) *why = "hung up mid-line";
    if (n != 1) return false;
    if (c == '\n') return true;
    line->push_back(c);
  }
}

}  // namespace zelqbus
