// The driver as a kernel host loads it: its image, with the one entry it
// exports and a bus client of its own.
#include <dlfcn.h>

#include "gsif_fixture.h"

namespace brolvane::testing {
namespace {

TEST(Image, LoadsFromItsImageAndStreams) {
  // Binding everything now makes an unresolved function fail here rather than in the middle of a
  // period; the local scope keeps the image's symbols from serving other lookups.
  void* image = dlopen(BROLVANE_IMAGE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(image) << dlerror();
  auto entry = reinterpret_cast<PDRIVER_INITIALIZE>(dlsym(image, "BrolvaneDriverEntry"));
  ASSERT_TRUE(entry);
  // The test program has an entry of the same name, and running that one would prove nothing about
  // the image.
  EXPECT_NE(entry, &BrolvaneDriverEntry) << "the image's own";
  EXPECT_EQ(dlsym(image, "_ZN8brolvane13DispatchPowerEP14_DEVICE_OBJECTP4_IRP"), nullptr) << "only the entry";
  {
    // Whatever may call into the image lives in this scope, so that it has ended before dlclose
    // can unmap the code.
    zelq::testing::KernelMachine machine;
    ASSERT_TRUE(machine.BootMachine(kMachine));
    PDEVICE_OBJECT pdo = machine.pdo;
    PDRIVER_OBJECT driver;
    ASSERT_EQ(zelq::nt::LoadDriver(u"Brolvane64", entry, &driver), STATUS_SUCCESS);
    ASSERT_EQ(zelq::nt::AddDevice(driver, pdo), STATUS_SUCCESS);
    ASSERT_EQ(zelq::nt::SendPnp(pdo, IRP_MN_START_DEVICE), STATUS_SUCCESS);
    gsif::Interface* host = FindInterface();
    ASSERT_TRUE(host);
    HostCalls calls;
    host->SetCallbacks(0, reinterpret_cast<uintptr_t>(&HostCalls::Callback), reinterpret_cast<uintptr_t>(&calls));
    gsif::HwCapsRecord caps{};
    ASSERT_EQ(host->Command(gsif::kGetHwCaps, 0, &caps), 0u);
    ULONG size = caps.bufferBytes / 4;
    // Two buffers of `size` samples at 4 bytes each: the output at 0 and the input right behind
    // it.
    LowBuffers buffers(size_t{2} * size * 4);
    gsif::OpenRecord r{};
    r.outputUsed[0] = r.inputUsed[0] = 1;
    r.outputBuffer[0] = LowBuffers::Name(buffers.At(0));
    r.inputBuffer[0] = LowBuffers::Name(buffers.At(size));
    r.bufferBytes = size * 4;
    r.rateFlags = gsif::kRate48000;
    ASSERT_EQ(host->Command(gsif::kOpenAudio, 0, &r), 0u);
    ASSERT_EQ(host->Command(gsif::kStartAudio, 0, nullptr), 0u);
    zelqbus::PeriodRunner runner(machine.engine);
    for (int i = 0; i < 8; ++i) runner.RunPeriod();
    // One callback for each whole buffer run; the division drops a buffer only partly filled.
    EXPECT_EQ(calls.wraps, static_cast<int>(runner.Frame() / size));
    // The host gives back its reference before the device is removed.
    host->Release();
    EXPECT_EQ(zelq::nt::RemoveDevice(pdo), STATUS_SUCCESS);
    UnloadOnTestClock(driver);
    machine.ShutDownMachine();
  }
  EXPECT_EQ(dlclose(image), 0);
  EXPECT_EQ(zelq::nt::PoolLeaks(), std::vector<std::string>{});
}

}  // namespace
}  // namespace brolvane::testing
