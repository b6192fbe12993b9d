// Processes and the X server for the console's benchmark.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {
// Starts a program with its output silenced; Stop ends and reaps it.
pid_t Start(const std::vector<std::string>& args);
void Stop(pid_t pid);
}  // namespace bench

struct StartUpTimes {
  bool measured = false;
  double program = 0;  // seconds to the first whole frame, best of the runs
  double trivial = 0;
  std::vector<double> programRuns, trivialRuns;  // each run, in order
};

// On an X server of its own: program and trivial (started with the size of
// program's window), in turns, `rounds` times each, from the start to the
// window showing all it shows once settled drawn.
StartUpTimes MeasureStartUp(const std::string& trivial, const std::string& program, int rounds);
