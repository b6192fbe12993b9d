// A program of the machine for the daemon's tests: it signs in with the bus
// driver over the device socket and does what its arguments say, in order,
// printing one line per step and one per notification it receives.
//
//   register <mode>    RegisterClient with a callback that prints "notified F W2 W3"
//   set-rate <hz>      SetSampleRate, prints "status C"
//   rate               prints "rate R status C"
//   bad-address        GetMixerState into an address nobody maps, a command
//                      block nobody maps, and one whose status record nobody
//                      maps; prints "status C FILE" and twice "request failed|sent"
//   computer-output N  SetIncludeComputerOutput and ApplyMixerChanges on the
//                      first interface, prints "status C"
//   meters             GetBusMeters of bus 1 at its destination, as the
//                      console reads them; prints "meters LEFT RIGHT status C"
//   forget ID          ForgetDevice of an absent interface (its id in hex)
//                      under a configuration token, prints "status C"
//   wait               until its input ends
//   unregister         UnregisterClient, prints "status C"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ApiRequests.h"
#include "MixerSnapshot.h"
#include "RecordDispatch.h"

namespace {

uint32_t Notified(void*, uint32_t flags, uint32_t second, uint32_t third) {
  char line[96];
  int n = std::snprintf(line, sizeof line, "notified 0x%X 0x%X 0x%X\n", flags, second, third);
  (void)!write(1, line, static_cast<size_t>(n));
  return 0;
}

void Say(const std::string& line) {
  std::string l = line + "\n";
  (void)!write(1, l.data(), l.size());
}

uint64_t FirstDevice() {
  ApiStatus status{};
  uint64_t id = 0;
  BufferRef out{8, ApiAddress(&id)};
  GetDeviceId(&status, &out, 0);
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t client = 0;
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    ApiStatus status{};
    if (step == "register" && i + 1 < argc) {
      CallbackDescriptor d{CallbackAddress(&Notified), 0, 0};
      client = OpenApiClient(&status, static_cast<uint32_t>(std::atoi(argv[++i])), d);
      Say("registered " + std::to_string(client) + " status " + std::to_string(status.code));
    } else if (step == "set-rate" && i + 1 < argc) {
      SetSampleRate(&status, static_cast<uint32_t>(std::atoi(argv[++i])), 0);
      Say("status " + std::to_string(status.code));
    } else if (step == "rate") {
      uint32_t rate = GetSampleRate(&status);
      Say("rate " + std::to_string(rate) + " status " + std::to_string(status.code));
    } else if (step == "bad-address") {
      uint64_t id = 0;
      BufferRef out{8, ApiAddress(&id)};
      GetDeviceId(&status, &out, 0);
      GetMixerState(&status, id, 0x10);
      Say("status " + std::to_string(status.code) + " " + std::string(DriverFileOf(status)));
      uint32_t answer = 0;
      bool sent = CurrentApiSession()->Transact(CtlCallApi, 36, 0x10, &answer);
      Say(sent ? "request sent" : "request failed");
      uint64_t statusNobodyMaps = 0x10;  // a block that is there, opening with a status record that is not
      sent = CurrentApiSession()->Transact(CtlCallApi, 36, ApiAddress(&statusNobodyMaps), &answer);
      Say(sent ? "request sent" : "request failed");
    } else if (step == "computer-output" && i + 1 < argc) {
      uint64_t id = FirstDevice();
      SetIncludeComputerOutput(&status, id, static_cast<uint32_t>(std::atoi(argv[++i])));
      if (status.code == 0) ApplyMixerChanges(&status, id);
      Say("status " + std::to_string(status.code));
    } else if (step == "meters") {
      uint64_t id = FirstDevice();
      MixerSnapshot state{};
      GetMixerState(&status, id, ApiAddress(&state));
      MeterRequest request{0, static_cast<uint32_t>(state.BusDestination(0))};
      BusMeters meters{};
      if (status.code == 0) GetBusMeters(&status, id, ApiAddress(&request), ApiAddress(&meters));
      Say("meters " + std::to_string(meters.words[BusMeters::kMasterLeft]) + " " +
          std::to_string(meters.words[BusMeters::kMasterRight]) + " status " + std::to_string(status.code));
    } else if (step == "forget" && i + 1 < argc) {
      uint64_t id = std::strtoull(argv[++i], nullptr, 16);
      uint32_t token = AcquireConfigToken(&status);
      if (status.code == 0) ForgetDevice(&status, id, token);
      ApiStatus released{};
      ReleaseConfigToken(&released, token);
      Say("status " + std::to_string(status.code));
    } else if (step == "wait") {
      char c;
      while (read(0, &c, 1) > 0) {
      }
    } else if (step == "unregister") {
      UnregisterClient(&status, client);
      Say("status " + std::to_string(status.code));
    } else {
      Say("unknown step " + step);
      return 2;
    }
  }
  EndApiSession();
  return 0;
}
