// The bus driver's kernel side over a simulated machine in the test's
// process, for tests of the kernel drivers: the engine a configuration text
// describes, the bus driver loaded over it, and the first interface's
// physical device with the audio periods a test runs by hand.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zelqbus/bus_engine.h"
#include "zelqbus/kernel_bus.h"
#include "zelqbus/period_runner.h"

namespace zelq::testing {

class KernelMachine {
 public:
  // The engine (the default machine when text is null) and the bus driver.
  ::testing::AssertionResult LoadBus(const char* text = nullptr) {
    zelqbus::SimConfig config = zelqbus::SimConfig::Default();
    std::string error;
    if (text && !zelqbus::SimConfig::Parse(text, &config, &error)) return ::testing::AssertionFailure() << error;
    engine = zelqbus::BusEngine::Create(config, &error);
    if (!engine) return ::testing::AssertionFailure() << error;
    bus = zelqbus::KernelBus::Load(engine);
    if (!bus) return ::testing::AssertionFailure() << "the bus driver did not load";
    return ::testing::AssertionSuccess();
  }
  // LoadBus, then the first interface's physical device and its periods.
  ::testing::AssertionResult BootMachine(const char* text = nullptr) {
    if (auto loaded = LoadBus(text); !loaded) return loaded;
    runner = std::make_unique<zelqbus::PeriodRunner>(engine);
    interfaceId = engine->With([](zelqbus::SimMachine& m) { return m.Devices().At(0)->Id(); });
    pdo = bus->CreatePhysicalDevice(interfaceId);
    if (!pdo) return ::testing::AssertionFailure() << "no physical device for the first interface";
    return ::testing::AssertionSuccess();
  }
  // Once the driver has let go of the device.
  void ShutDownMachine() {
    if (pdo) bus->DeletePhysicalDevice(pdo);
    pdo = nullptr;
    runner.reset();
    bus.reset();
  }

  std::shared_ptr<zelqbus::BusEngine> engine;
  std::unique_ptr<zelqbus::KernelBus> bus;
  std::unique_ptr<zelqbus::PeriodRunner> runner;
  uint64_t interfaceId = 0;
  PDEVICE_OBJECT pdo = nullptr;
};

}  // namespace zelq::testing
