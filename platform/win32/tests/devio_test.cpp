// Devices opened by name and driven by DeviceIoControl, served in-process.
#include <gtest/gtest.h>

#include <cstring>

#include "windows.h"
#include "zelq/device.h"

namespace {

// Echo device: code 1 copies the input to the output through the caller's
// memory; code 2 signals the event whose handle value is the input word.
class EchoConnection : public zelq::DeviceConnection {
 public:
  explicit EchoConnection(std::shared_ptr<zelq::DeviceCaller> c) : caller(std::move(c)) {}
  // Reads the whole input before looking at the code, so an unreadable input address gives
  // ERROR_NOACCESS whatever the code is. The result is a Win32 error with 0 for success, and the
  // tests see it as the last error. Only a successful echo sets *returned.
  uint32_t Control(uint32_t code, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                   uint32_t* returned) override {
    std::vector<uint8_t> data(inSize);
    if (!caller->ReadMemory(in, data.data(), inSize)) return ERROR_NOACCESS;
    if (code == 1) {
      if (outSize < inSize || !caller->WriteMemory(out, data.data(), inSize)) return ERROR_NOACCESS;
      *returned = inSize;
      return 0;
    }
    if (code == 2) {
      uint64_t handle = 0;
      // Takes at most 8 bytes; a shorter input leaves the rest of the handle value 0.
      memcpy(&handle, data.data(), std::min<size_t>(8, data.size()));
      return caller->SignalEvent(handle) ? 0 : ERROR_INVALID_HANDLE;
    }
    return ERROR_INVALID_FUNCTION;
  }
  // Shared, so the caller object lives at least as long as the connection that reaches memory and
  // events through it.
  std::shared_ptr<zelq::DeviceCaller> caller;
};

class EchoProvider : public zelq::DeviceProvider {
 public:
  std::unique_ptr<zelq::DeviceConnection> Open(std::shared_ptr<zelq::DeviceCaller> caller, uint32_t*) override {
    opens++;
    return std::make_unique<EchoConnection>(std::move(caller));
  }
  // Shows the test, which keeps its own reference to the provider, that one CreateFileA made one
  // Open.
  int opens = 0;
};

TEST(DeviceIo, NobodyServesTheDeviceIsAMissingFile) {
  HANDLE h = CreateFileA("\\\\.\\NoSuchDevice", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(DeviceIo, InProcessProviderReadsWritesAndSignals) {
  auto provider = std::make_shared<EchoProvider>();
  zelq::RegisterDeviceProvider("EchoDev", provider);
  HANDLE h = CreateFileA("\\\\.\\ECHODEV", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);  // any case
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(provider->opens, 1);

  char in[] = "hello", out[8] = {};
  DWORD got = 0;
  // Six bytes are the five letters and the terminating zero, so out ends up as a complete string.
  ASSERT_TRUE(DeviceIoControl(h, 1, in, 6, out, sizeof out, &got, nullptr));
  EXPECT_EQ(got, 6u);
  EXPECT_STREQ(out, "hello");

  // Auto-reset and not signalled at first, so the wait with timeout 0 succeeds only if code 2 has
  // signalled it.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  uint64_t value = reinterpret_cast<uint64_t>(event);
  ASSERT_TRUE(DeviceIoControl(h, 2, &value, 8, nullptr, 0, &got, nullptr));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

  // A bad address is an error answer, not a crash.
  EXPECT_FALSE(DeviceIoControl(h, 1, reinterpret_cast<void*>(0x10), 6, out, sizeof out, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  // The input is readable here, so the refusal comes from the unknown code and not from the copy.
  EXPECT_FALSE(DeviceIoControl(h, 9, in, 1, out, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

  CloseHandle(event);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(DeviceIoControl(h, 1, in, 6, out, 8, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The registration is separate from the handle closed above, so it has to be taken back by name.
  zelq::UnregisterDeviceProvider("EchoDev");
}

}  // namespace
