// One DeviceIoControl round trip: to a provider of this process, and through
// the socket to a DeviceServer (in this process too, so only the transport
// differs).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "windows.h"
#include "zelq/device.h"
#include "zelq/device_server.h"

namespace {

// Reads the input and writes it back, as most requests do.
class Echo : public zelq::DeviceConnection {
 public:
  explicit Echo(std::shared_ptr<zelq::DeviceCaller> caller) : caller_(std::move(caller)) {}
  // On success *returned equals inSize, so a caller whose output buffer is larger than its input
  // learns how much of it was filled. A failed request leaves *returned untouched.
  uint32_t Control(uint32_t, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                   uint32_t* returned) override {
    char data[256];
    // The input must fit the local buffer and the reply must fit the caller's: 64 bytes in and out
    // pass, 257 in or 64 in with 32 out do not.
    if (inSize > sizeof data || outSize < inSize) return ERROR_INVALID_PARAMETER;
    // in and out are addresses in the caller's memory, so both copies go through caller_ rather
    // than through pointers.
    if (!caller_->ReadMemory(in, data, inSize) || !caller_->WriteMemory(out, data, inSize)) return ERROR_NOACCESS;
    *returned = inSize;
    return ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<zelq::DeviceCaller> caller_;
};

class EchoProvider : public zelq::DeviceProvider {
 public:
  std::unique_ptr<zelq::DeviceConnection> Open(std::shared_ptr<zelq::DeviceCaller> caller, uint32_t*) override {
    return std::make_unique<Echo>(std::move(caller));
  }
};

// Takes over the device handle and closes it, after a failed request too, so callers must not
// close it again.
void RoundTrips(benchmark::State& state, HANDLE device) {
  char in[64], out[64];
  memset(in, 'x', sizeof in);
  DWORD got = 0;
  for (auto _ : state) {
    if (!DeviceIoControl(device, 1, in, sizeof in, out, sizeof out, &got, nullptr)) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  CloseHandle(device);
}

void BM_InProcess(benchmark::State& state) {
  zelq::RegisterDeviceProvider("BenchLocal", std::make_shared<EchoProvider>());
  RoundTrips(state, CreateFileA("\\\\.\\BenchLocal", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // RoundTrips has closed the handle by now, so the name goes only after its last use.
  zelq::UnregisterDeviceProvider("BenchLocal");
}
BENCHMARK(BM_InProcess);

void BM_ThroughSocket(benchmark::State& state) {
  zelq::DeviceServer server("BenchServed", std::make_shared<EchoProvider>());
  if (server.Start() != ERROR_SUCCESS) {
    state.SkipWithError("cannot serve");
    return;
  }
  RoundTrips(state, CreateFileA("\\\\.\\BenchServed", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}
BENCHMARK(BM_ThroughSocket);

}  // namespace

int main(int argc, char** argv) {
  // A machine of its own, gone afterwards.
  std::string root = (std::filesystem::temp_directory_path() / "zelq-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside root itself, so root names the real folder from here on.
  if (!mkdtemp(root.data())) return 1;
  setenv("ZELQ_ROOT", root.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of main.
  std::filesystem::remove_all(root, ec);
  return 0;
}
