/*
 * Checks that a library is found by name or path, counted per load and searched for exports, then
 * changes the module registrations to imitate a missing or damaged library.
 */
#include <gtest/gtest.h>

#include "windows.h"
#include "zelq/module.h"

namespace {

using AlphaBlendRoutine = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

class Modules : public testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so changed registrations don't reach the next
  // test.
  ~Modules() override { zelq::ResetModules(); }
};

}  // namespace

TEST_F(Modules, TheBlendingLibraryAnswersAlphaBlend) {
  HMODULE lib = LoadLibraryA("msimg32.dll");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(LoadLibraryA("MSIMG32"), lib);  // one handle per module, counted
  EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\System32\\msimg32.dll"), lib);
  auto blend = reinterpret_cast<AlphaBlendRoutine>(GetProcAddress(lib, "AlphaBlend"));
  EXPECT_EQ(blend, &AlphaBlend);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(lib, "alphablend"), nullptr);  // export names are exact
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // The three loads above took three references, so three releases succeed and a fourth fails.
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_NE(GetProcAddress(lib, "AlphaBlend"), nullptr);  // one reference left
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_FALSE(FreeLibrary(lib));
  EXPECT_EQ(GetProcAddress(lib, "AlphaBlend"), nullptr);
}

TEST_F(Modules, AMissingLibraryOrEntryCanBeSimulated) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("nosuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  zelq::RemoveModule("msimg32.dll");
  EXPECT_EQ(LoadLibraryA("msimg32.dll"), nullptr);
  // Registered with an empty list, the library loads but has no AlphaBlend, unlike the removed
  // one, which doesn't load.
  zelq::RegisterModule("msimg32.dll", {});
  HMODULE damaged = LoadLibraryA("msimg32.dll");
  ASSERT_NE(damaged, nullptr);
  EXPECT_EQ(GetProcAddress(damaged, "AlphaBlend"), nullptr);
  FreeLibrary(damaged);
  // Brings AlphaBlend back within the same test, undoing both changes.
  zelq::ResetModules();
  HMODULE lib = LoadLibraryA("msimg32.dll");
  EXPECT_NE(GetProcAddress(lib, "AlphaBlend"), nullptr);
  FreeLibrary(lib);
}
