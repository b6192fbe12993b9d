// The bus driver's call entry as the kernel drivers reach it: requests with
// values and argument blocks of the input's choosing, the addresses in them
// wild or real. The session block is always the caller's own (or null): a
// kernel caller's block is its own memory, which no entry can check. Every
// kernel session of an input ends with it.
#include <memory>
#include <string>

#include "request_script.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/kernel_bus.h"
#include "zelqbus/sim_config.h"

namespace {

std::shared_ptr<zelqbus::BusEngine> g_engine;
std::unique_ptr<zelqbus::KernelBus> g_driver;
std::unique_ptr<SessionBlock> g_block;

// The session's routine: records land here and are dropped.
uint32_t Routine(void*, uint32_t, const uint8_t*) { return 0; }

void ResetBlock() {
  std::memset(g_block.get(), 0, sizeof *g_block);
  g_block->self = reinterpret_cast<uintptr_t>(g_block.get());
  const uint64_t routine = reinterpret_cast<uintptr_t>(&Routine);
  std::memcpy(reinterpret_cast<uint8_t*>(g_block.get()) + 8, &routine, sizeof routine);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  std::string error;
  g_engine = zelqbus::BusEngine::Create(zelqbus::SimConfig::Default(), &error);
  if (!g_engine) abort();
  g_driver = zelqbus::KernelBus::Load(g_engine);
  if (!g_driver) abort();
  g_block = std::make_unique<SessionBlock>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetBlock();
  zelq::fuzz::Input in(data, size);
  zelqbus::fuzz::RequestScript script(g_block->self);
  zelqbus::fuzz::Request r;
  while (script.Next(in, &r)) {
    const uint64_t argument = r.request == CtlStartSession && (r.value & 1) ? kKernelSessionMark : r.argument;
    void* block = r.block == g_block->self ? g_block.get() : nullptr;
    zelqbus::BusEntry(block, r.request, r.value, argument, 0);
  }
  zelqbus::BusEntry(g_block.get(), CtlEndSession, 0, 0, 0);
  g_engine->Advance(1000);
  return 0;
}
