// The INF store under copies made at the same time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "setupapi_fixture.h"
#include "win32/setupapi.h"
#include "windows.h"
#include "zelq/devices.h"
#include "zelq/text.h"

TEST(InfStoreThreaded, ConcurrentCopiesEachGetTheirOwnName) {
  constexpr int kPackages = 8;
  for (int i = 0; i < kPackages; ++i)
    zelq::testing::WriteMachineFile("C:\\Pkg\\p" + std::to_string(i) + ".inf",
                                    zelq::testing::PackageInf("ID" + std::to_string(i)));
  // Sized before the threads start, so each one writes its own element without a lock and the
  // vector never moves.
  std::vector<std::string> names(kPackages);
  std::vector<std::thread> threads;
  for (int i = 0; i < kPackages; ++i) {
    threads.emplace_back([i, &names] {
      std::u16string source = zelq::Utf16FromUtf8("C:\\Pkg\\p" + std::to_string(i) + ".inf");
      char16_t dest[MAX_PATH];
      PWSTR component = nullptr;
      // A copy that fails leaves its name empty, which the check for "" below catches.
      if (SetupCopyOEMInfW(source.c_str(), nullptr, SPOST_NONE, 0, dest, MAX_PATH, nullptr, &component))
        names[i] = zelq::Utf8FromUtf16(component);
    });
  }
  // The names may be read only after every thread has been joined.
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  // Two packages given the same name would shrink the set below eight.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kPackages));
  EXPECT_FALSE(distinct.count(""));
  EXPECT_EQ(zelq::InfStore().size(), static_cast<size_t>(kPackages));
}
