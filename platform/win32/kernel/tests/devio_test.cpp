// Devices opened by name and driven by DeviceIoControl, served in-process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "windows.h"
#include "zelq/device.h"

namespace {

// Echo device: code 1 copies the input to the output through the caller's
// memory; code 2 signals the event whose handle value is the input word.
class EchoConnection : public zelq::DeviceConnection {
 public:
  // Takes a share of the caller, so it lives at least as long as the connection that reads and
  // writes through it.
  explicit EchoConnection(std::shared_ptr<zelq::DeviceCaller> c) : caller(std::move(c)) {}
  // The addresses belong to the caller, so they are never dereferenced here but go through
  // ReadMemory and WriteMemory. The result is a Win32 error code, 0 for success, which the client
  // finds as its last error.
  uint32_t Control(uint32_t code, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                   uint32_t* returned) override {
    std::vector<uint8_t> data(inSize);
    // The input is fetched before the code is looked at, so an unreadable input gives
    // ERROR_NOACCESS whatever the code, and an unknown code is reported only when its input could
    // be read.
    if (!caller->ReadMemory(in, data.data(), inSize)) return ERROR_NOACCESS;
    if (code == 1) {
      // The size is checked first, so nothing is written when the output is shorter than the
      // input.
      if (outSize < inSize || !caller->WriteMemory(out, data.data(), inSize)) return ERROR_NOACCESS;
      *returned = inSize;
      return 0;
    }
    if (code == 2) {
      // Starts at zero because an input under eight bytes fills only part of it; a longer one is
      // cut to the first eight.
      uint64_t handle = 0;
      memcpy(&handle, data.data(), std::min<size_t>(8, data.size()));
      return caller->SignalEvent(handle) ? 0 : ERROR_INVALID_HANDLE;
    }
    return ERROR_INVALID_FUNCTION;
  }
  std::shared_ptr<zelq::DeviceCaller> caller;
};

class EchoProvider : public zelq::DeviceProvider {
 public:
  std::unique_ptr<zelq::DeviceConnection> Open(std::shared_ptr<zelq::DeviceCaller> caller, uint32_t*) override {
    // Lets a test see that one CreateFile led to exactly one Open.
    opens++;
    return std::make_unique<EchoConnection>(std::move(caller));
  }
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
  // Six bytes are the five letters and the terminator, so the output is a complete string. The
  // count must be the 6 copied, not the 8 offered.
  ASSERT_TRUE(DeviceIoControl(h, 1, in, 6, out, sizeof out, &got, nullptr));
  EXPECT_EQ(got, 6u);
  EXPECT_STREQ(out, "hello");

  // Created unsignalled, so the wait of zero below succeeds only if the device has signalled it.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  uint64_t value = reinterpret_cast<uint64_t>(event);
  ASSERT_TRUE(DeviceIoControl(h, 2, &value, 8, nullptr, 0, &got, nullptr));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

  // A bad address is an error answer, not a crash.
  EXPECT_FALSE(DeviceIoControl(h, 1, reinterpret_cast<void*>(0x10), 6, out, sizeof out, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  // The input is readable, so the error comes from the unknown code and not from the address.
  EXPECT_FALSE(DeviceIoControl(h, 9, in, 1, out, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

  CloseHandle(event);
  EXPECT_TRUE(CloseHandle(h));
  // The provider is still registered here; the request fails because the handle is closed.
  EXPECT_FALSE(DeviceIoControl(h, 1, in, 6, out, 8, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  zelq::UnregisterDeviceProvider("EchoDev");
}

}  // namespace

// This process as a device's caller reaches its memory directly; an address
// that is not there, or not writable, is a refusal and never a fault.
TEST(DeviceIo, OurOwnMemoryThroughABadAddressIsRefused) {
  auto self = zelq::SelfDeviceCaller();
  // Three neighbouring pages: the first stays writable, the second becomes read-only and the third
  // inaccessible, so that an access can run from a good page into a bad one.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* pages = static_cast<char*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  char* readOnly = pages + page;
  char* gone = pages + 2 * page;
  // Filled while still writable. The third page is left out, as nothing may be read from it.
  std::memset(pages, 'a', 2 * page);
  ASSERT_EQ(mprotect(readOnly, page, PROT_READ), 0);
  // No access at all; unmapped instead, the range could be handed to
  // someone else's mapping before the accesses below.
  ASSERT_EQ(mprotect(gone, page, PROT_NONE), 0);
  auto at = [](const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };

  char buffer[64] = {};
  // The accesses are stored as functions and run one by one in the loop below, all on the same
  // buffer.
  struct Case {
    const char* what;
    bool ok;
    std::function<bool()> access;
  } cases[] = {
      {"read of a mapped page", true, [&] { return self->ReadMemory(at(pages), buffer, sizeof buffer); }},
      {"read of a low address", false, [&] { return self->ReadMemory(0x10, buffer, sizeof buffer); }},
      {"read of an inaccessible page", false, [&] { return self->ReadMemory(at(gone), buffer, 8); }},
      {"read running into an inaccessible page", false, [&] { return self->ReadMemory(at(gone - 8), buffer, 16); }},
      {"read of a kernel address", false, [&] { return self->ReadMemory(0xFFFF800000000000ull, buffer, 8); }},
      {"read of a read-only page", true, [&] { return self->ReadMemory(at(readOnly), buffer, 8); }},
      {"write to a read-only page", false, [&] { return self->WriteMemory(at(readOnly), buffer, 8); }},
      {"write to an inaccessible page", false, [&] { return self->WriteMemory(at(gone), buffer, 8); }},
      {"write to a mapped page", true, [&] { return self->WriteMemory(at(pages + 100), "zz", 2); }},
  };
  for (auto& c : cases) EXPECT_EQ(c.access(), c.ok) << c.what;
  // The last successful read took eight bytes from the read-only page, so both its content and the
  // refusal to write there are borne out.
  EXPECT_EQ(std::string(buffer, 8), std::string(8, 'a'));
  // The two bytes went to offsets 100 and 101; their neighbours at 99 and 102 are untouched.
  EXPECT_EQ(std::string(pages + 99, 4), "azza");
  munmap(pages, 3 * page);
}
