// The GSIF door's request line: what it takes, and the answer each wrong
// line gets.
#include "gsifhost/gsif_request.h"

#include <gtest/gtest.h>

namespace gsifhost {
namespace {

// The doubled backslashes put a visible \t into the answer instead of a real tab, which keeps the
// usage text readable on one line.
const std::string kUsage =
    "error: stream\\tOUTPUTS\\tINPUTS\\tRATE\\tFRAMES (channels 0-63 by commas or -, frames 1-2^32)\n";

// The cases also pin that channels keep the order they were asked in (63,0 stays 63 then 0), that
// one number may be both an output and an input, and that 2^32 frames is still accepted, which
// needs the 64-bit count.
TEST(GsifRequest, TakesStreamsOfEveryRateAndChannelSet) {
  struct Case {
    std::string line;
    std::vector<ULONG> outputs, inputs;
    ULONG rateFlag;
    uint64_t frames;
  } cases[] = {
      {"stream\t0,1\t-\t48000\t4800", {0, 1}, {}, gsif::kRate48000, 4800},
      {"stream\t-\t3\t44100\t1", {}, {3}, gsif::kRate44100, 1},
      {"stream\t63,0\t5,2\t88200\t10", {63, 0}, {5, 2}, gsif::kRate88200, 10},
      {"stream\t7\t7\t96000\t4294967296", {7}, {7}, gsif::kRate96000, uint64_t{1} << 32},
      {"stream\t0\t-\t176400\t2", {0}, {}, gsif::kRate176400, 2},
      {"stream\t-\t0\t192000\t3", {}, {0}, gsif::kRate192000, 3},
  };
  for (const Case& c : cases) {
    // Names the request line in a failure, as all cases share the same checks.
    SCOPED_TRACE(c.line);
    GsifRequest request;
    std::string error;
    ASSERT_TRUE(ParseGsifRequest(c.line, &request, &error)) << error;
    EXPECT_EQ(request.outputs, c.outputs);
    EXPECT_EQ(request.inputs, c.inputs);
    EXPECT_EQ(request.rateFlag, c.rateFlag);
    EXPECT_EQ(request.frames, c.frames);
  }
}

// The order of checks shows in the answers. Bad syntax or a number out of range gets the usage
// text, a well-formed rate that GSIF lacks is quoted back exactly as written, zeros included, and
// only then are two empty channel lists refused. The huge numbers catch wrapping: 4294967296 would
// become channel 0 in 32 bits, and 18446744073709551616 would become 0 in 64. The parser expects
// the line without its newline.
TEST(GsifRequest, RefusesWithAnAnswerThePeerCanRead) {
  struct Case {
    std::string line, error;
  } cases[] = {
      {"", kUsage},
      {"stream", kUsage},
      {"stream\t0\t-\t48000", kUsage},
      {"stream\t0\t-\t48000\t10\t", kUsage},
      {"play\t0\t-\t48000\t10", kUsage},
      {"stream\t0\t-\t48000\t10\n", kUsage},
      {"stream\t\t-\t48000\t10", kUsage},
      {"stream\t0,0\t-\t48000\t10", kUsage},
      {"stream\t0,\t-\t48000\t10", kUsage},
      {"stream\t,0\t-\t48000\t10", kUsage},
      {"stream\t64\t-\t48000\t10", kUsage},
      {"stream\t-1\t-\t48000\t10", kUsage},
      {"stream\t+1\t-\t48000\t10", kUsage},
      {"stream\t-,-\t-\t48000\t10", kUsage},
      {"stream\t4294967296\t-\t48000\t10", kUsage},
      {"stream\t0\t-\t0\t10", kUsage},
      {"stream\t0\t-\t768001\t10", kUsage},
      {"stream\t0\t-\t48000\t0", kUsage},
      {"stream\t0\t-\t48000\t4294967297", kUsage},
      {"stream\t0\t-\t48000\t18446744073709551616", kUsage},
      {"stream\t0\t-\t48k\t10", kUsage},
      {"stream\t0\t-\t22050\t10", "error: no GSIF rate 22050\n"},
      {"stream\t0\t-\t0022050\t10", "error: no GSIF rate 0022050\n"},
      {"stream\t-\t-\t48000\t10", "error: no channels\n"},
      {"stream\t-\t-\t22050\t10", "error: no GSIF rate 22050\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GsifRequest request;
    std::string error;
    EXPECT_FALSE(ParseGsifRequest(c.line, &request, &error));
    // The whole text is compared, with the newline that ends each answer.
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace gsifhost
