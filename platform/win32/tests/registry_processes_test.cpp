// Two programs writing the registry at the same moment lose nothing.
#include <gtest/gtest.h>

#include <string>

#include "process_fixture.h"
#include "windows.h"
#include "zelq/process.h"

namespace {

TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
  constexpr int kCount = 200;
  zelq::MapImage("writer.exe", zelq::testing::HelperPath("win32_registry_writer"));
  // Made before the processes start, as its path goes to each of them on the command line.
  zelq::testing::Fifo start("start");
  HANDLE processes[2];
  for (int i = 0; i < 2; ++i) {
    // The writers share one key but have their own prefixes, p0 and p1, so neither overwrites a
    // value of the other. The string is a local because CreateProcessA takes a writable command
    // line.
    std::string line = "writer \"" + start.path() + "\" Software\\Race p" + std::to_string(i) + " " +
                       std::to_string(kCount);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    CloseHandle(info.hThread);
    processes[i] = info.hProcess;
  }
  start.Send("go");  // one byte each: both start writing together
  // The registry is read only after both writers have ended, so a missing value is really lost and
  // not just late.
  ASSERT_EQ(WaitForMultipleObjects(2, processes, TRUE, 60000), WAIT_OBJECT_0);
  for (HANDLE p : processes) {
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(p);
  }

  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
  int found = 0;
  for (int writer = 0; writer < 2; ++writer)
    for (DWORD i = 0; i < kCount; ++i) {
      std::string name = "p" + std::to_string(writer) + "-" + std::to_string(i);
      // The start value is all ones, which no i below 200 equals, so an untouched buffer cannot
      // count as found.
      DWORD value = ~0u, size = sizeof value, type = 0;
      if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
              ERROR_SUCCESS &&
          type == REG_DWORD && value == i)
        ++found;
    }
  // 2 * 200 = 400: each value must be present, be a REG_DWORD and hold its own index.
  EXPECT_EQ(found, 2 * kCount);
  RegCloseKey(key);
}

}  // namespace
