// The bus driver's kernel side over a simulated machine, and a kernel
// driver's client state reset around each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "busclient/bus_client.h"
#include "busclient/kernel_session.h"
#include "kernel_machine.h"
#include "zelq/nt_host.h"

namespace busclient::testing {

class BusClientTest : public ::testing::Test, public zelq::testing::KernelMachine {
 public:
  void SetUp() override { ASSERT_TRUE(LoadBus()); }
  void TearDown() override {
    DestroySession();
    SetBusOffline(FALSE);
    bus.reset();
    zelq::nt::FailPoolAllocations(0, 0);
    EXPECT_EQ(zelq::nt::PoolBlocks(), 0u) << "kernel pool left allocated";
  }

  std::vector<uint32_t> Opcodes() {
    return engine->With([](zelqbus::SimMachine& m) { return m.Log().Opcodes(); });
  }
  size_t Count(uint32_t opcode) {
    size_t n = 0;
    for (uint32_t op : Opcodes()) n += op == opcode;
    return n;
  }
};

// A status record with a code and a driver file already in it.
inline ApiStatus Preset(int32_t code) {
  ApiStatus s{};
  std::strcpy(s.driverFile, "earlier.c");
  s.code = code;
  return s;
}

}  // namespace busclient::testing
