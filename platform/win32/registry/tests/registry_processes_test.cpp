// The registry between programs: writers at the same moment lose nothing, a
// listing in progress sees another program's changes at its next call, and a
// program killed while writing leaves what was there or what it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.h"
#include "process_fixture.h"
#include "windows.h"
#include "zelq/process.h"

namespace {

using zelq::testing::ChildProcess;

// A change made by a program of its own; answers its error code.
int Change(const char* what, const std::string& path) {
  ChildProcess child("win32_registry_keys", {what, path});
  return child.Wait();
}

std::string NameAt(HKEY key, DWORD index, LSTATUS* rc) {
  char name[256];
  DWORD size = sizeof name;
  *rc = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
  return *rc ? std::string() : std::string(name);
}

std::vector<std::string> AllNames(HKEY key) {
  std::vector<std::string> names;
  LSTATUS rc;
  for (DWORD i = 0;; ++i) {
    std::string name = NameAt(key, i, &rc);
    if (rc) {
      EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
      return names;
    }
    names.push_back(name);
  }
}

TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
  constexpr int kCount = 200;
  zelq::MapImage("writer.exe", zelq::testing::HelperPath("win32_registry_writer"));
  zelq::testing::Fifo start("start");
  HANDLE processes[2];
  for (int i = 0; i < 2; ++i) {
    std::string line =
        "writer \"" + start.path() + "\" Software\\Race p" + std::to_string(i) + " " + std::to_string(kCount);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    CloseHandle(info.hThread);
    processes[i] = info.hProcess;
  }
  start.Send("go");  // one byte each: both start writing together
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
      DWORD value = ~0u, size = sizeof value, type = 0;
      if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
              ERROR_SUCCESS &&
          type == REG_DWORD && value == i)
        ++found;
    }
  EXPECT_EQ(found, 2 * kCount);
  RegCloseKey(key);
}

TEST(RegistryProcesses, AListingInProgressSeesAnotherProgramsChangesAtItsNextCall) {
  std::vector<std::string> names;
  HKEY shared;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shared, nullptr),
      ERROR_SUCCESS);
  for (int i = 0; i < 100; ++i) {
    char name[8];
    snprintf(name, sizeof name, "c%03d", i);
    HKEY child;
    ASSERT_EQ(RegCreateKeyExA(shared, name, 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
    names.push_back(name);
  }
  LSTATUS rc;
  DWORD index = 0;
  for (; index < 40; ++index) ASSERT_EQ(NameAt(shared, index, &rc), names[index]);

  // Each change, then the next index of the listing and the one after.
  struct Step {
    const char* what;
    const char* path;
    const char* listed;  // the name it adds to or removes from the listing, if any
  } steps[] = {
      {"delete", "Software\\Shared\\c010", "c010"}, {"add", "Software\\Shared\\c020x", "c020x"},
      {"add", "Software\\Unrelated\\x", nullptr},   {"add", "Software\\Shared\\c090x", "c090x"},
      {"delete", "Software\\Shared\\c045", "c045"}, {"add", "Software\\Shared\\b", "b"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.path);
    ASSERT_EQ(Change(step.what, step.path), 0);
    if (step.listed && std::string(step.what) == "add") names.push_back(step.listed);
    if (step.listed && std::string(step.what) == "delete") std::erase(names, step.listed);
    std::sort(names.begin(), names.end());
    for (int k = 0; k < 2; ++k, ++index) EXPECT_EQ(NameAt(shared, index, &rc), names[index]);
  }
  // Downwards after a change, then to the end.
  ASSERT_EQ(Change("add", "Software\\Shared\\c001x"), 0);
  names.push_back("c001x");
  std::sort(names.begin(), names.end());
  for (DWORD i = 60; i-- > 50;) EXPECT_EQ(NameAt(shared, i, &rc), names[i]);
  ASSERT_EQ(Change("delete", "Software\\Shared\\c099"), 0);
  names.pop_back();
  EXPECT_EQ(AllNames(shared), names);
  RegCloseKey(shared);
}

TEST(RegistryProcesses, AWriterKilledWhileWritingLeavesOldOrNewContent) {
  constexpr size_t kBlob = 4 << 20;  // long to write: the kill lands inside a write
  HKEY listed;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Churn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &listed, nullptr),
      ERROR_SUCCESS);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ChildProcess writer("win32_registry_keys", {"churn", "Software\\Churn", std::to_string(kBlob)});
    int begun = -1;
    while (begun < round + 2) {
      std::string line = writer.ReadLine();
      ASSERT_FALSE(line.empty()) << "the writer ended";
      if (line.rfind("begin ", 0) == 0) begun = std::stoi(line.substr(6));
      LSTATUS rc;
      NameAt(listed, 0, &rc);  // a listing in progress meanwhile
    }
    writer.Kill();
    writer.Wait();

    // Every path it created is whole: one call made all four keys or none.
    std::vector<std::string> names = AllNames(listed);
    HKEY fresh;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Churn", 0, KEY_READ, &fresh), ERROR_SUCCESS);
    EXPECT_EQ(AllNames(fresh), names);
    RegCloseKey(fresh);
    EXPECT_GE(names.size(), static_cast<size_t>(begun));
    for (const auto& name : names) {
      HKEY deep;
      EXPECT_EQ(RegOpenKeyExA(listed, (name + "\\a\\b\\c").c_str(), 0, KEY_READ, &deep), ERROR_SUCCESS) << name;
      RegCloseKey(deep);
    }
    // The value is the last one written whole, or the one being written.
    std::vector<BYTE> blob(kBlob + 1);
    DWORD size = static_cast<DWORD>(blob.size()), type = 0;
    ASSERT_EQ(RegQueryValueExA(listed, "blob", nullptr, &type, blob.data(), &size), ERROR_SUCCESS);
    ASSERT_EQ(size, kBlob);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    BYTE fill = blob[0];
    EXPECT_TRUE(fill == ((begun - 1) & 0xFF) || fill == (begun & 0xFF)) << int{fill};
    EXPECT_EQ(std::count(blob.begin(), blob.begin() + kBlob, fill), static_cast<std::ptrdiff_t>(kBlob));
  }
  // And the registry goes on.
  DWORD one = 1, back = 0, size = sizeof back;
  EXPECT_EQ(RegSetValueExA(listed, "after", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(listed, "after", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size), ERROR_SUCCESS);
  EXPECT_EQ(back, 1u);
  RegCloseKey(listed);
}

}  // namespace
