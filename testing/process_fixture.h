// What the multi-process tests share: FIFOs to hear from and speak to child
// programs, and the record the recorder program leaves.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "zelq_test.h"

namespace zelq::testing {

// A FIFO in the machine root, held open for reading and writing so that
// neither side blocks on opening it.
class Fifo {
 public:
  explicit Fifo(const std::string& name) : path_((Root() / name).string()) {
    mkfifo(path_.c_str(), 0600);
    fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~Fifo() {
    if (fd_ >= 0) close(fd_);
  }
  const std::string& path() const { return path_; }
  void Send(const std::string& bytes) { [[maybe_unused]] auto n = write(fd_, bytes.data(), bytes.size()); }
  // The next line a child wrote; empty when none came in time or the
  // process behind watchFd (a pidfd) ended first.
  std::string ReadLine(int watchFd = -1, int timeoutMs = zelq::testing::kHangGuardMs) {
    std::string line;
    for (;;) {
      char c;
      while (read(fd_, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {watchFd, POLLIN, 0}};
      if (poll(fds, 2, timeoutMs) <= 0 || fds[1].revents) return {};
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// What the recorder program was started with: key -> values in order.
inline std::map<std::string, std::vector<std::string>> ReadRecord() {
  std::ifstream in(Root() / "recorded", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::vector<std::string>> out;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    std::string entry = all.substr(start, end - start);
    size_t eq = entry.find('=');
    out[entry.substr(0, eq)].push_back(entry.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

}  // namespace zelq::testing
