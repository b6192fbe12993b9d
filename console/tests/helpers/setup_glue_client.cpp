// A second program of the machine that makes the changes the audio setup
// program makes, the way it makes them: signed in as the setup program's
// driver client, holding the configuration token, through the setup glue's
// command stubs. One step per argument group, in order:
//
//   rate <hz>                   SetSampleRate with the token
//   phones <index> <number>     SetPhonesAssignment of the interface at index
//
// It prints "done" after the last step and ends, which gives the token back
// and signs out. A driver failure prints "failed <code>" and ends with 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConfigClasses.h"

namespace {

uint64_t DeviceAt(uint32_t index) {
  uint64_t id = 0;
  BufferRef out{sizeof id, ApiAddress(&id)};
  FW_CALL(GetDeviceId, &out, index);
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    ClientRegistration registration(3, FailureBoxes::Silent);
    ConfigToken token(FailureBoxes::Silent);
    for (int i = 1; i < argc; ++i) {
      const std::string step = argv[i];
      if (step == "rate" && i + 1 < argc) {
        FW_CALL(SetSampleRate, static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)), token.Value());
      } else if (step == "phones" && i + 2 < argc) {
        const uint64_t device = DeviceAt(static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
        FW_CALL(SetPhonesAssignment, device, static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
      } else {
        std::printf("unknown step %s\n", step.c_str());
        return 2;
      }
    }
  } catch (const FWCnslException& e) {
    std::printf("failed %d\n", e.Code());
    return 1;
  } catch (const FWCnslError& e) {
    std::printf("failed %d\n", e.code);
    return 1;
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
