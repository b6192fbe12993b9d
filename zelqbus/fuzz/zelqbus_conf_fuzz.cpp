// zelqbus.conf as a user may write it: read, checked, and (when it passes)
// built into a machine and run for a moment.
#include <string>

#include "fuzz_support.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/sim_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelqbus::SimConfig config;
  std::string error;
  if (!zelqbus::SimConfig::Parse(std::string(reinterpret_cast<const char*>(data), size), &config, &error)) return 0;
  if (!config.Validate(&error)) return 0;
  if (auto engine = zelqbus::BusEngine::Create(config, &error)) engine->Advance(1000);
  return 0;
}
