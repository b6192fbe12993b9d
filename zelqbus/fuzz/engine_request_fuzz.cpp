// Control requests to the bus driver's device as any program can make them:
// codes, sizes, session blocks and argument blocks of its choosing, the
// addresses in them wild or real. The connection closes after each input.
#include <memory>
#include <string>

#include "request_script.h"
#include "windows.h"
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
  std::memset(g_block.get(), 0, sizeof *g_block);
  g_block->self = reinterpret_cast<uintptr_t>(g_block.get());
  HANDLE device = CreateFileA("\\\\.\\ZelqFWA64", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) abort();
  zelq::fuzz::Input in(data, size);
  zelqbus::fuzz::RequestScript script(g_block->self);
  zelqbus::fuzz::Request r;
  while (script.Next(in, &r)) {
    DriverRequest fields{};
    fields.block = r.block;
    fields.value = r.value;
    fields.argument = r.argument;
    const uint32_t code = r.code ? r.code : ControlCode(r.request, (r.value & 0x80000000u) == 0);
    uint8_t answer[8] = {};
    DWORD returned = 0;
    DeviceIoControl(device, code, &fields, sizeof fields - (r.outSize == 0 ? 140 : 0), answer, r.outSize,
                    &returned, nullptr);
  }
  CloseHandle(device);
  g_engine->Advance(1000);
  return 0;
}
