// Brolvane's device on a bus device whose answers the test chooses (no
// bus driver behind it): for the Plug and Play and power machines.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../src/Brolvane.h"
#include "brolvane/driver.h"
#include "brolvane/gsif.h"
#include "gsif_fixture.h"
#include "zelq/machine.h"
#include "zelq/nt_bus_device.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"

namespace brolvane::testing {

class Shell {
 public:
  explicit Shell(const zelq::nt::BusDeviceAnswers& answers = {}, const char* windowsVersion = "10.0.19045") {
    zelq::SetMachineSetting("windows.version", windowsVersion);
    bus = zelq::nt::BusDevice::Create(64, u"ZELQBUS\\FWA\\7");
    bus->SetAnswers(answers);
    EXPECT_EQ(zelq::nt::LoadDriver(u"Brolvane64", BrolvaneDriverEntry, &driver), STATUS_SUCCESS);
    EXPECT_EQ(zelq::nt::AddDevice(driver, bus->Device()), STATUS_SUCCESS);
    fdo = bus->Device()->AttachedDevice;
  }
  ~Shell() {
    if (fdo) {
      EXPECT_EQ(zelq::nt::SendPnp(bus->Device(), IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
    }
    UnloadOnTestClock(driver);
    bus.reset();
  }
  GsifDeviceExtension* Extension() const { return ExtensionOf(fdo); }
  bool Registered() const { return !zelq::nt::EnabledDeviceInterfaces(gsif::kInterfaceClass).empty(); }
  // Completes what the bus holds until the request is done.
  NTSTATUS Finish(zelq::nt::PowerRequest& r) {
    // Legacy requests may go down from a work item.
    for (int i = 0; i < 100 && !r.Done(); ++i) {
      zelq::nt::WaitForWorkItems();
      bus->CompleteHeldPower();
    }
    return r.Done() ? r.Status() : STATUS_PENDING;
  }

  std::unique_ptr<zelq::nt::BusDevice> bus;
  PDRIVER_OBJECT driver = nullptr;
  PDEVICE_OBJECT fdo = nullptr;
};

inline bool Traced(const std::string& line) {
  for (const std::string& l : zelq::nt::DebugLines())
    if (l == line) return true;
  return false;
}

}  // namespace brolvane::testing
