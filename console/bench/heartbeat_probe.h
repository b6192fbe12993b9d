// The console's heartbeat as a user has it: the whole program, idle with
// its meters moving, on an X server of its own.
#pragma once
#include <string>
#include <vector>

struct HeartbeatLoad {
  std::string program;
  bool measured = false;
  std::vector<double> rounds;  // CPU per tick of each round, in ms
  double best = 0;             // the least of the rounds
};

// Runs each program in turn on an X server of its own, once a round: lets
// it settle, then takes its CPU (user and system, every thread) over
// roundSeconds and divides it among the ticks of tickMs that fit in them.
// zelqbusd must already serve this machine.
std::vector<HeartbeatLoad> MeasureHeartbeats(const std::vector<std::string>& programs, int rounds,
                                             double roundSeconds, double tickMs);
