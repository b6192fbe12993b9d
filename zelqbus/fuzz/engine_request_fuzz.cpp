// Control requests to the bus driver's device as any program can make them:
// codes, sizes, session blocks and argument blocks of its choosing, the
// addresses in them wild or real. The connection closes after each input.
#include <memory>
#include <string>

#include "request_replay.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/sim_config.h"

namespace {

std::shared_ptr<zelqbus::BusEngine> g_engine;
std::unique_ptr<SessionBlock> g_block;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  std::string error;
  g_engine = zelqbus::BusEngine::Create(zelqbus::SimConfig::Default(), &error);
  if (!g_engine) abort();
  g_engine->Install();
  g_block = std::make_unique<SessionBlock>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!zelqbus::fuzz::MakeRequests(g_block.get(), data, size)) abort();
  g_engine->Advance(1000);
  return 0;
}
