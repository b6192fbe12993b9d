// A program killed in the middle of saving leaves each store with its old
// content or its new, never a mix or a part: the prefs file, a console
// settings file and a registry value.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "killed_writes.h"
#include "windows.h"
#include "zelq/paths.h"
#include "zelq_test.h"

namespace {

// The round whose fill the bytes are, 0 when they are not one whole round.
unsigned WholeRound(const std::string& bytes) {
  if (bytes.size() != killed::kBodySize) return 0;
  const char fill = bytes[0];
  return std::all_of(bytes.begin(), bytes.end(), [&](char c) { return c == fill; }) ? static_cast<uint8_t>(fill) : 0;
}

std::string PrefsBody() {
  const std::string file =
      zelq::testing::FileContent(zelq::HostPathFromWindows(std::string("C:\\Windows\\") + killed::kPrefsName));
  const std::string header = std::string(killed::kPrefsName) + '\0' + std::string("\1\0\0\0\0\0\0\0", 8);
  if (file.compare(0, header.size(), header) != 0) return "bad header";
  return file.substr(header.size());
}

std::string RegistryValue() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, killed::kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "no key";
  std::string data(killed::kBodySize + 1, '\0');
  DWORD size = static_cast<DWORD>(data.size()), type = 0;
  LSTATUS rc = RegQueryValueExA(key, killed::kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_BINARY) return "unreadable";
  data.resize(size);
  return data;
}

TEST(KilledWrites, EveryStoreHoldsAWholeRoundAfterAKill) {
  std::filesystem::create_directories(zelq::HostPathFromWindows("C:\\Mixes"));
  // Killed halfway through each file's write (the writer stops there), and
  // as the registry's begins, in turn: the first kill comes in the second
  // round, so that every store has a whole round before it.
  const char* stores[] = {"prefs", "dvf", "registry"};
  for (int kill = 0; kill < 6; ++kill) {
    SCOPED_TRACE(kill);
    const std::string store = stores[kill % 3];
    const std::string round = std::to_string(kill < 3 ? 2 : 3);
    zelq::testing::ChildProcess writer("wcommon_killed_writer", {store, round});
    ASSERT_GT(writer.pid(), 0);
    const std::string target = store + " " + round;
    std::string line;
    do {
      line = writer.ReadLine();
      ASSERT_FALSE(line.empty()) << "the writer ended";
    } while (line != target);
    writer.Kill();

    const unsigned prefs = WholeRound(PrefsBody());
    const unsigned dvf = WholeRound(zelq::testing::FileContent(zelq::HostPathFromWindows(killed::kDvfPath)));
    const unsigned registry = WholeRound(RegistryValue());
    EXPECT_NE(prefs, 0u) << "the prefs file is half written";
    EXPECT_NE(dvf, 0u) << "the settings file is half written";
    EXPECT_NE(registry, 0u) << "the registry value is half written";
    for (const auto& e : std::filesystem::directory_iterator(zelq::HostPathFromWindows("C:\\Mixes")))
      EXPECT_TRUE(e.path().filename() == "killed.dvf" || e.path().extension() == ".new") << e.path();
  }
}

}  // namespace
