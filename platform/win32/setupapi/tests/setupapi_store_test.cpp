// The INF store: copies as oemN.inf, the copy styles, removal by the copy's
// name, and drivers installed on the nodes a package serves.
#include <gtest/gtest.h>

#include <string>

#include "setupapi_fixture.h"
#include "win32/newdev.h"
#include "win32/setupapi.h"
#include "windows.h"
#include "zelq/devices.h"
#include "zelq/text.h"
#include "zelq_test.h"

using zelq::testing::FileContent;
using zelq::testing::PackageInf;
using zelq::testing::Root;
using zelq::testing::WriteMachineFile;

namespace {

// The outcome of one copy. `error` has meaning only when `ok` is false. `path` can be filled on a
// refusal too, when a stored copy is already there, and `component` is "" when the call gave no
// pointer.
struct Copied {
  BOOL ok;
  DWORD error;
  std::string path;
  std::string component;
};

Copied Copy(const char16_t* source, DWORD style) {
  // Starts empty so that a refusal that writes no name leaves `path` empty, and the size check
  // below is skipped.
  char16_t dest[MAX_PATH] = u"";
  PWSTR component = nullptr;
  DWORD required = 0;
  // Cleared first so that an error left by an earlier call cannot pass for this one's.
  SetLastError(0);
  BOOL ok = SetupCopyOEMInfW(source, u"C:\\Pkg", SPOST_PATH, style, dest, MAX_PATH, &required, &component);
  // Braced initialisers run from left to right, so the last error is read before the string
  // conversions can disturb it.
  Copied c{ok, GetLastError(), zelq::Utf8FromUtf16(dest), component ? zelq::Utf8FromUtf16(component) : ""};
  if (!c.path.empty()) {
    // The required size counts the NUL. Comparing it with a UTF-8 length works because these paths
    // are plain ASCII.
    EXPECT_EQ(required, c.path.size() + 1);
  }
  return c;
}

// Reads the stored copy straight from the disk behind the machine, so the content checks do not
// depend on the calls under test.
std::string Stored(const std::string& oem) { return FileContent(Root() / "Windows" / "INF" / oem); }

TEST(InfStore, CopiesByPackageAndCopyStyle) {
  WriteMachineFile("C:\\Pkg\\a.inf", PackageInf("A", "05/01/2024,2.0.0.0"));
  WriteMachineFile("C:\\Pkg\\b.inf", PackageInf("B"));

  Copied a = Copy(u"C:\\Pkg\\a.inf", SP_COPY_NEWER);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.path, "C:\\Windows\\INF\\oem0.inf");
  EXPECT_EQ(a.component, "oem0.inf");
  EXPECT_EQ(Stored("oem0.inf"), PackageInf("A", "05/01/2024,2.0.0.0"));
  // Another package takes the next free number. The first one asked for again, even as A.INF,
  // keeps oem0.inf and makes no third copy, which the size of 2 at the end confirms.
  EXPECT_EQ(Copy(u"C:\\Pkg\\b.inf", SP_COPY_NEWER).path, "C:\\Windows\\INF\\oem1.inf");
  EXPECT_EQ(Copy(u"C:\\Pkg\\A.INF", SP_COPY_NEWER).path, "C:\\Windows\\INF\\oem0.inf");

  struct Case {
    const char* driverVer;  // of a changed a.inf
    DWORD style;
    DWORD error;  // 0: stored
  } cases[] = {
      {"04/01/2024,1.0.0.0", SP_COPY_NEWER, ERROR_FILE_EXISTS},
      {"05/01/2024,2.0.0.0", SP_COPY_NEWER_ONLY, ERROR_FILE_EXISTS},
      {"06/01/2024,1.0.0.0", SP_COPY_NOOVERWRITE, ERROR_FILE_EXISTS},
      {"05/01/2024,2.0.0.1", SP_COPY_NEWER_ONLY, 0},
      {"01/01/2020,1.0.0.0", 0, 0},
      {"01/01/2020,1.0.0.0", SP_COPY_REPLACEONLY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driverVer);
    std::string before = Stored("oem0.inf");
    // The extra line makes the file differ from the stored one even where the version is the same,
    // as in the second row. Without it that row would test an identical file.
    WriteMachineFile("C:\\Pkg\\a.inf", PackageInf("A", c.driverVer) + "; changed\r\n");
    Copied r = Copy(u"C:\\Pkg\\a.inf", c.style);
    EXPECT_EQ(r.ok, c.error == 0);
    if (c.error) {
      EXPECT_EQ(r.error, c.error);
    }
    // A refused copy still reports the name of the one already stored.
    EXPECT_EQ(r.path, "C:\\Windows\\INF\\oem0.inf");
    // A refusal must leave the stored bytes as they were, while a success must replace them
    // completely.
    EXPECT_EQ(Stored("oem0.inf"), c.error ? before : PackageInf("A", c.driverVer) + "; changed\r\n");
  }

  WriteMachineFile("C:\\Pkg\\c.inf", PackageInf("C"));
  // c.inf was never stored, so there is nothing to replace. The call must not fall back to adding
  // it, and the store stays at two entries.
  Copied c = Copy(u"C:\\Pkg\\c.inf", SP_COPY_REPLACEONLY);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(zelq::InfStore().size(), 2u);
  EXPECT_EQ(zelq::InfStore()[0].originalName, "a.inf");
  EXPECT_EQ(zelq::InfStore()[0].mediaLocation, "C:\\Pkg");
}

TEST(InfStore, CopyRefusalsAndASmallNameBuffer) {
  WriteMachineFile("C:\\Pkg\\old.inf", "[Version]\r\nSignature=\"$Windows 3.1$\"\r\n");
  EXPECT_FALSE(Copy(u"C:\\Pkg\\old.inf", 0).ok);
  // Reads the error after Copy has returned, which relies on Copy making no further call that sets
  // it.
  EXPECT_EQ(GetLastError(), ERROR_WRONG_INF_STYLE);
  EXPECT_FALSE(Copy(u"C:\\Pkg\\missing.inf", 0).ok);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  WriteMachineFile("C:\\Pkg\\a.inf", PackageInf("A"));
  char16_t small[8];
  DWORD required = 0;
  // Eight units cannot hold the full path. The call fails for the name alone, after the store has
  // taken the package.
  EXPECT_FALSE(SetupCopyOEMInfW(u"C:\\Pkg\\a.inf", nullptr, SPOST_NONE, 0, small, 8, &required, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // sizeof counts the literal's NUL as well, giving 24 for a path of 23 characters.
  EXPECT_EQ(required, sizeof("C:\\Windows\\INF\\oem0.inf"));
  // The copy was made; asking again finds it.
  EXPECT_EQ(Copy(u"C:\\Pkg\\a.inf", 0).path, "C:\\Windows\\INF\\oem0.inf");
  EXPECT_EQ(zelq::InfStore().size(), 1u);
}

TEST(InfStore, UninstallTakesTheCopysNameOnly) {
  WriteMachineFile("C:\\Pkg\\a.inf", PackageInf("A"));
  ASSERT_TRUE(Copy(u"C:\\Pkg\\a.inf", 0).ok);

  // The full path is refused even when it names the stored copy itself, and "oem.inf" is refused
  // because it has no number. "oem7.inf" has the right form but is not in the store, hence the
  // other error.
  struct Case {
    const char16_t* name;
    DWORD error;
  } refused[] = {
      {u"C:\\Pkg\\a.inf", ERROR_NOT_AN_INSTALLED_OEM_INF},
      {u"a.inf", ERROR_NOT_AN_INSTALLED_OEM_INF},
      {u"C:\\Windows\\INF\\oem0.inf", ERROR_NOT_AN_INSTALLED_OEM_INF},
      {u"oem.inf", ERROR_NOT_AN_INSTALLED_OEM_INF},
      {u"oem7.inf", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(SetupUninstallOEMInfW(c.name, 0, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(zelq::InfStore().size(), 1u);

  // The copy's name matches without regard to case, and removal takes both the store entry and the
  // file on disk.
  EXPECT_TRUE(SetupUninstallOEMInfW(u"OEM0.INF", 0, nullptr));
  EXPECT_TRUE(zelq::InfStore().empty());
  EXPECT_FALSE(std::filesystem::exists(Root() / "Windows" / "INF" / "oem0.inf"));
}

// Four nodes around one package for ZELQBUS: a present node with the id, an absent one with it, a
// present one that has it second and in lower case, and one whose id only begins with it. Only the
// first and third should get the driver.
class DriverUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("ROOT\\ZELQBUS\\0000", true, {u"ZELQBUS"});
    Put("ROOT\\ZELQBUS\\0001", false, {u"ZELQBUS"});
    Put("ROOT\\OTHER\\0000", true, {u"OTHER", u"zelqbus"});
    Put("ROOT\\NOTHIS\\0000", true, {u"ZELQBUS2"});
    WriteMachineFile("C:\\Pkg\\bus.inf", PackageInf("ZELQBUS", "03/01/2024,3.0.0.0"));
  }
  // Returns void because ASSERT_TRUE needs that. A failure ends only this call, and SetUp goes on
  // to the next node.
  static void Put(const std::string& id, bool present, std::vector<std::u16string> ids) {
    zelq::DeviceNode n;
    n.instanceId = id;
    n.present = present;
    n.properties[SPDRP_HARDWAREID] = zelq::MultiSzProperty(ids);
    ASSERT_TRUE(zelq::PutDeviceNode(n));
  }
  // Gives "" for a node without a driver. The lookup is not checked, so `id` must be a node that
  // SetUp has put.
  static std::string DriverOf(const std::string& id) { return zelq::FindDeviceNode(id)->driverInf; }
};

TEST_F(DriverUpdate, InstallsOnEveryPresentNodeWithTheId) {
  // Starts as TRUE so that the check for FALSE proves the call wrote it.
  BOOL reboot = TRUE;
  ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"zelqbus", u"C:\\Pkg\\bus.inf", INSTALLFLAG_FORCE, &reboot));
  EXPECT_FALSE(reboot);
  EXPECT_EQ(DriverOf("ROOT\\ZELQBUS\\0000"), "oem0.inf");
  EXPECT_EQ(DriverOf("ROOT\\OTHER\\0000"), "oem0.inf");
  EXPECT_EQ(DriverOf("ROOT\\ZELQBUS\\0001"), "");
  EXPECT_EQ(DriverOf("ROOT\\NOTHIS\\0000"), "");
  ASSERT_EQ(zelq::InfStore().size(), 1u);
  EXPECT_EQ(zelq::InfStore()[0].originalName, "bus.inf");

  // The store keeps a package a device uses, unless forced.
  EXPECT_FALSE(SetupUninstallOEMInfW(u"oem0.inf", 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INF_IN_USE_BY_DEVICES);
  // A forced removal also takes the driver off the nodes that used it, so none is left naming a
  // missing INF.
  EXPECT_TRUE(SetupUninstallOEMInfW(u"oem0.inf", SUOI_FORCEDELETE, nullptr));
  EXPECT_EQ(DriverOf("ROOT\\ZELQBUS\\0000"), "");
}

TEST_F(DriverUpdate, RefusalsAndANewerDriverKept) {
  // Refused in turn: a path that is not absolute, an empty id, a missing file, and an id that a
  // present device has but the INF does not serve.
  struct Case {
    const char16_t* id;
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"ZELQBUS", u"Pkg\\bus.inf", ERROR_INVALID_PARAMETER},
      {u"", u"C:\\Pkg\\bus.inf", ERROR_INVALID_PARAMETER},
      {u"ZELQBUS", u"C:\\Pkg\\none.inf", ERROR_FILE_NOT_FOUND},
      {u"OTHER", u"C:\\Pkg\\bus.inf", ERROR_NO_COMPAT_DRIVERS},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, c.id, c.path, INSTALLFLAG_FORCE, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
  }
  WriteMachineFile("C:\\Pkg\\lonely.inf", PackageInf("NOBODY"));
  // Here the INF does serve the id but no device has it, which gives a different error from the
  // last case above. None of the refusals may leave a package behind in the store.
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"NOBODY", u"C:\\Pkg\\lonely.inf", 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  EXPECT_TRUE(zelq::InfStore().empty());

  ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"ZELQBUS", u"C:\\Pkg\\bus.inf", 0, nullptr));
  WriteMachineFile("C:\\Pkg\\older\\bus2.inf", PackageInf("ZELQBUS", "01/01/2023,1.0.0.0"));
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"ZELQBUS", u"C:\\Pkg\\older\\bus2.inf", 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(DriverOf("ROOT\\ZELQBUS\\0000"), "oem0.inf");
  ASSERT_TRUE(
      UpdateDriverForPlugAndPlayDevicesW(nullptr, u"ZELQBUS", u"C:\\Pkg\\older\\bus2.inf", INSTALLFLAG_FORCE, nullptr));
  // Forced, the older package wins. It is stored as a package of its own, under oem1.inf because
  // oem0.inf is still taken.
  EXPECT_EQ(DriverOf("ROOT\\ZELQBUS\\0000"), "oem1.inf");

  // Sets up an error for the call by name. Without it the arguments would do, since the file
  // exists and a present node has the id.
  zelq::FailSetupCall("UpdateDriverForPlugAndPlayDevicesW", ERROR_NO_SUCH_DEVINST);
  EXPECT_FALSE(
      UpdateDriverForPlugAndPlayDevicesW(nullptr, u"ZELQBUS", u"C:\\Pkg\\bus.inf", INSTALLFLAG_FORCE, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
}

}  // namespace
