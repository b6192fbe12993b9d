// Rows of a benchmark: a figure of the project beside the figure of its
// reference measured in the same round, their ratio, and the ratio the row
// must not exceed. A row keeps its best round, so a round slowed by the
// machine's other work does not fail it: it misses only when every round
// it was given missed.
//
//   zelq::bench::Rows rows;
//   rows.Add({"a command through the daemon", "a socket ping-pong", "us", 1.5},
//            [&] { return zelq::bench::Round{Command(), PingPong()}; });
//   return rows.ExitCode();
//
// Each row prints one line starting with "[row]", which `./zelq bench`
// gathers into its summary.
#pragma once
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace zelq::bench {

// One round: the project's figure and its reference's, in the same unit.
struct Round {
  double measured = 0;
  double reference = 0;
};

struct RowSpec {
  std::string name;             // what the user meets
  std::string reference;        // what it is measured against
  std::string unit;             // of both figures
  double limit = 0;             // the highest ratio that meets; 0: shown only
  bool higherIsBetter = false;  // ratio = reference / measured then
  int rounds = 3;               // always run
  int maxRounds = 9;            // run while the best still misses
};

class Rows {
 public:
  // Runs the row's rounds and prints its best. False when it missed.
  bool Add(const RowSpec& spec, const std::function<Round()>& round) {
    Round best{};
    double bestRatio = 0;
    int ran = 0;
    for (; ran < std::max(spec.rounds, spec.maxRounds); ++ran) {
      if (ran >= spec.rounds && (spec.limit <= 0 || bestRatio <= spec.limit)) break;
      Round r = round();
      double ratio = RatioOf(spec, r);
      if (ran == 0 || ratio < bestRatio) {
        best = r;
        bestRatio = ratio;
      }
    }
    return Print(spec, best, bestRatio, ran);
  }

  // A row measured once, elsewhere.
  bool Show(const RowSpec& spec, const Round& r) { return Print(spec, r, RatioOf(spec, r), 1); }

  int missed() const { return missed_; }
  // For main: non-zero when a row missed in its best round.
  int ExitCode() const {
    std::printf("%d rows, %d missed\n", rows_, missed_);
    std::fflush(stdout);
    return missed_ ? 1 : 0;
  }

 private:
  static double RatioOf(const RowSpec& spec, const Round& r) {
    double over = spec.higherIsBetter ? r.measured : r.reference;
    double under = spec.higherIsBetter ? r.reference : r.measured;
    return over > 0 ? under / over : 1e9;
  }

  bool Print(const RowSpec& spec, const Round& r, double ratio, int ran) {
    bool met = spec.limit <= 0 || ratio <= spec.limit;
    char limit[48] = "shown only";
    if (spec.limit > 0) std::snprintf(limit, sizeof limit, "limit %.2f", spec.limit);
    std::printf("[row] %s: ratio %.2f (%.4g %s; reference, %s: %.4g %s; %s, best of %d)%s\n", spec.name.c_str(), ratio,
                r.measured, spec.unit.c_str(), spec.reference.c_str(), r.reference, spec.unit.c_str(), limit, ran,
                met ? "" : "  MISSED");
    std::fflush(stdout);
    ++rows_;
    missed_ += !met;
    return met;
  }

  int rows_ = 0;
  int missed_ = 0;
};

}  // namespace zelq::bench
