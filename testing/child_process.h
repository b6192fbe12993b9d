// A helper program a test runs in a process of its own and talks to through
// its standard input and output.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "zelq_test.h"

namespace zelq::testing {

class ChildProcess {
 public:
  // Runs `program` with `args`: a bare name is a helper program (HelperPath),
  // an absolute path runs as it is. pid() is -1 when it could not be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line the child prints; empty at its end or when the hang guard
  // ran out.
  std::string ReadLine(int timeoutMs = kHangGuardMs);

  // Tells the child to finish (it ends when its input does).
  void CloseInput();

  void Kill();

  // Exit code, or 128 + signal.
  int Wait();

  // Whether the child ended within timeoutMs (then Wait answers at once).
  bool Ended(int timeoutMs);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::string buffered_;
};

}  // namespace zelq::testing
