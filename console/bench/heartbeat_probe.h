// The console's heartbeat as a user has it: the whole program, idle with
// its meters moving, on an X server of its own.
#pragma once
#include <string>
#include <vector>

struct HeartbeatLoad {
  std::vector<std::string> args;  // the program and its arguments
  bool windowed = true;           // measured once its window shows
  bool measured = false;
  std::vector<double> rounds;  // CPU per tick of each round, in ms
  double best = 0;             // the least of the rounds
};

// Runs each program in turn on an X server of its own, once a round: lets
// it settle (and show its window, when it has one), then takes its CPU (user and system, every thread) over
// roundSeconds and divides it among the ticks of tickMs that fit in them.
// zelqbusd must already serve this machine.
void MeasureHeartbeats(std::vector<HeartbeatLoad>& loads, int rounds, double roundSeconds, double tickMs);
