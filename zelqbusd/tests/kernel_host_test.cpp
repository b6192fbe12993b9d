// The kernel host's care of the GSIF driver, in this process: one device
// on the interface it serves, offline and online as that interface leaves
// and returns, removed with it, and then offered to the interface left.
#include <gtest/gtest.h>

#include "brolvane/driver.h"
#include "gsifhost/host.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"
#include "zelq_test.h"
#include "zelqbus/bus_engine.h"
#include "zelqbusd/kernel_host.h"

namespace gsifhost {
namespace {

constexpr char kTwoInterfaces[] = R"(
[driver]
sample-rates = 44100 48000
sample-rate = 48000
buffer-sizes = 3
buffer-size = 3
[interface]
model = 7
[interface]
model = 7
)";

// A wave driver that adds no device: this test is about the other one.
NTSTATUS NoWaveDriver(PDRIVER_OBJECT, PUNICODE_STRING) { return STATUS_SUCCESS; }

// Which interface the enabled GSIF interface is registered under.
std::u16string Served() {
  auto links = zelq::nt::EnabledDeviceInterfaces(gsif::kInterfaceClass);
  return links.size() == 1 ? zelq::nt::InterfaceInstance(links[0])
                           : u"(" + std::u16string(1, u'0' + links.size()) + u")";
}

bool Answers() {
  std::string error;
  auto host = Host::Find(0, &error);
  gsif::HwCapsRecord caps{};
  return host && host->Capabilities(&caps) == gsif::kResultOk;
}

TEST(KernelHostGsif, FollowsTheInterfaceItServes) {
  zelqbus::SimConfig config;
  std::string error;
  ASSERT_TRUE(zelqbus::SimConfig::Parse(kTwoInterfaces, &config, &error)) << error;
  auto engine = zelqbus::BusEngine::Create(config, &error);
  ASSERT_TRUE(engine) << error;
  uint64_t first = engine->With([](zelqbus::SimMachine& m) { return m.Devices().At(0)->Id(); });
  uint64_t second = engine->With([](zelqbus::SimMachine& m) { return m.Devices().At(1)->Id(); });
  auto instance = [](uint64_t id) {
    char text[40];
    std::snprintf(text, sizeof text, "ZELQBUS\\FWA\\%llX", static_cast<unsigned long long>(id));
    return std::u16string(text, text + std::strlen(text));
  };
  {
    auto kernel = zelqbus::KernelHost::Start(engine, NoWaveDriver, BrolvaneDriverEntry, &error);
    ASSERT_TRUE(kernel) << error;
    kernel->Tick();
    EXPECT_EQ(Served(), instance(first)) << "the first interface; the second add is refused";
    EXPECT_TRUE(Answers());

    // Unplugged while another is there: the device leaves for that one.
    engine->With([&](zelqbus::SimMachine& m) { m.Unplug(first); });
    kernel->Tick();
    EXPECT_EQ(Served(), instance(second)) << "moved to the interface that remains";
    EXPECT_TRUE(Answers());
    engine->With([&](zelqbus::SimMachine& m) { m.Plug(first); });
    kernel->Tick();
    EXPECT_EQ(Served(), instance(second)) << "it stays where it went";
    engine->With([&](zelqbus::SimMachine& m) { m.Unplug(second); });
    kernel->Tick();
    EXPECT_EQ(Served(), instance(first));

    // Unplugged with no other to take it: offline, and online again on its return.
    engine->With([&](zelqbus::SimMachine& m) { m.Unplug(first); });
    kernel->Tick();
    EXPECT_FALSE(Answers()) << "offline: no counts to give";
    engine->With([&](zelqbus::SimMachine& m) { m.Plug(first); });
    kernel->Tick();
    EXPECT_TRUE(Answers()) << "online again";
    EXPECT_EQ(Served(), instance(first));

    // Gone from the bus for good: surprise removal and removal, then the
    // interface left gets the driver.
    engine->With([&](zelqbus::SimMachine& m) { m.Plug(second); });
    kernel->Tick();
    engine->With([&](zelqbus::SimMachine& m) {
      m.Unplug(first);
      m.Devices().Remove(first);
    });
    kernel->Tick();
    EXPECT_EQ(Served(), instance(second));
    EXPECT_TRUE(Answers());
  }
  EXPECT_EQ(zelq::nt::LiveSystemThreads(), 0u);
  EXPECT_EQ(zelq::nt::PoolLeaks(), std::vector<std::string>{});
}

}  // namespace
}  // namespace gsifhost
