// The driver setup program's whole pass on a prepared machine: the stale bus
// nodes, the new root node, the stored packages, the registry values, the
// uninstall, failures of single steps and a second instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "install_fixture.h"
#include "pastrevo/AsioRegistration.h"
#include "pastrevo/DriverSetup.h"
#include "win32/setupapi.h"
#include "windows.h"
#include "zelq/devices.h"
#include "zelq/guid.h"
#include "zelq/machine.h"
#include "zelq/text.h"
#include "zelq_test.h"

using zelq::testing::ReadRegistryValue;
using zelq::testing::TextBytes;

namespace {

// What the program showed, in order: "show", "hide", "text:<text>",
// "box:<text>".
class Recorder : public pastrevo::MessageBoxes {
 public:
  // Writes into the recorder's list by reference, so the events outlast the display, which the
  // setup owns through a unique_ptr.
  class Progress : public pastrevo::ProgressDisplay {
   public:
    explicit Progress(std::vector<std::string>& events) : events_(events) {}
    void SetProgressText(const std::u16string& t) override { events_.push_back("text:" + zelq::Utf8FromUtf16(t)); }
    void Show() override { events_.push_back("show"); }
    void Hide() override { events_.push_back("hide"); }

   private:
    std::vector<std::string>& events_;
  };

  // The text goes into both lists: events keeps its place among the shows and hides, boxes makes
  // it easy to count and compare.
  void ShowMessage(const std::u16string& text) override {
    events.push_back("box:" + zelq::Utf8FromUtf16(text));
    boxes.push_back(zelq::Utf8FromUtf16(text));
  }
  // The callbacks hold this recorder's address, so it must outlive the pass. Pauses are added up
  // instead of waited for, which keeps the tests fast.
  pastrevo::SetupUi Ui() {
    return {[this] { return std::make_unique<Progress>(events); }, *this, [this](DWORD ms) { paused += ms; }};
  }

  std::vector<std::string> events;
  std::vector<std::string> boxes;
  DWORD paused = 0;
};

// The class Windows calls System; the prepared nodes carry it, and the new bus node is expected to
// have it too.
GUID SystemClass() {
  GUID g{};
  zelq::ParseGuid("{4d36e97d-e325-11ce-bfc1-08002be10318}", &g);
  return g;
}

// A failed assertion in here leaves this helper but not the SetUp that called it.
void PutNode(const std::string& id, bool present, const zelq::DeviceProperty& ids) {
  zelq::DeviceNode n;
  n.instanceId = id;
  n.classGuid = SystemClass();
  n.present = present;
  n.properties[SPDRP_HARDWAREID] = ids;
  ASSERT_TRUE(zelq::PutDeviceNode(n));
}

// Sorted, so comparisons do not depend on the order of the device tree.
std::vector<std::string> NodeIds() {
  std::vector<std::string> ids;
  for (const auto& n : zelq::DeviceTree()) ids.push_back(n.instanceId);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Kept in store order, so a comparison also checks the order in which the packages went in.
std::vector<std::string> StoredInfs() {
  std::vector<std::string> out;
  for (const auto& s : zelq::InfStore()) out.push_back(s.originalName + "=" + s.oemName);
  return out;
}

const std::u16string kClassKey = std::u16string(u"CLSID\\") + pastrevo::kAsioClsid;
// Built from kClassKey, so it has to stay below it.
const std::u16string kServerKey = kClassKey + u"\\InProcServer32";

// Every test starts from the machine SetUp prepares: packages laid out, three stale bus nodes,
// three nodes that must survive, and the old ASIO key. SetUp can also be called again after the
// root has been moved, which the table of failures uses.
class DriverSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    zelq::testing::LayOutDriverPackages();
    // Bus nodes of earlier installations, one gone from the machine.
    PutNode("ROOT\\ZELQBUS\\0000", true, zelq::MultiSzProperty({u"ZELQBUS"}));
    // A node that is not present turns up in the search only because RemoveStaleBusDevices does
    // not limit it to present devices.
    PutNode("ROOT\\ZELQBUS\\0001", false, zelq::MultiSzProperty({u"ZELQBUS"}));
    // Must go as well, since hardware IDs are compared without regard to case.
    PutNode("ROOT\\LOWER\\0000", true, zelq::MultiSzProperty({u"zelqbus"}));
    // Nodes that only look alike: an interface the bus found, the ID in
    // second place, an ID list stored without any terminator.
    PutNode("ZELQBUS\\ZELQFWA64\\1", true, zelq::MultiSzProperty({u"ZELQBUS\\ZELQFWA64"}));
    // Stays, because FirstHardwareId hands over OTHER and the second ID is never compared.
    PutNode("ROOT\\SECOND\\0000", true, zelq::MultiSzProperty({u"OTHER", u"ZELQBUS"}));
    // Type 7 is REG_MULTI_SZ. The eight letters fill 16 bytes with no zero after them;
    // FirstHardwareId reads them into nine characters, the last one zero, and gets XZELQBUS, which
    // is not the bus ID.
    PutNode("ROOT\\ODD\\0000", true, {7, {'X', 0, 'Z', 0, 'E', 0, 'L', 0, 'Q', 0, 'B', 0, 'U', 0, 'S', 0}});
    HKEY old = nullptr;
    // The old key is made without subkeys, the state in which a pass is expected to delete it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &old, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(old);
  }

  // Each call is a new pass on the same machine and the same recorder, so events pile up until a
  // test clears them.
  int Start(const char16_t* arguments) { return pastrevo::DriverSetup(recorder.Ui()).Start(arguments); }

  // Listed in the order NodeIds sorts them, and returned by reference; a test that adds to the
  // list needs a copy.
  static const std::vector<std::string>& kUntouchedNodes() {
    static const std::vector<std::string> ids = {"ROOT\\ODD\\0000", "ROOT\\SECOND\\0000", "ZELQBUS\\ZELQFWA64\\1"};
    return ids;
  }

  Recorder recorder;
};

TEST_F(DriverSetup, InstallThenUninstall) {
  ASSERT_EQ(Start(u"InstallDriver"), pastrevo::kSetupDone);
  EXPECT_TRUE(recorder.boxes.empty());
  // The doubled texts are intended: Run and InstallPackages both show the installing text, and
  // "Installing Driver 2 of 5" comes from InstallPackages and again from the package steps.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                 "text:", "show", "text:Installing ZELQ Drivers  This may take a while",
                                 "text:Installing ZELQ Drivers  This may take a while", "text:Installing Driver 2 of 5",
                                 "text:Installing Driver 2 of 5", "text:Installing Driver 3 of 5",
                                 "text:Installing Driver 4 of 5", "text:Installing Driver 5 of 5", "hide"}));
  // The seven texts after the empty one bring a pause each; the eighth pause comes with no new
  // text.
  EXPECT_EQ(recorder.paused, 8u * 300u);

  // Exactly the old bus nodes went; one new one came, with the bus driver.
  std::vector<std::string> nodes = kUntouchedNodes();
  // The stale 0000 is removed before the new node is made, so the number is free again. The driver
  // INF checked below tells the new node from the old one, which had none.
  nodes.push_back("ROOT\\ZELQBUS\\0000");
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(NodeIds(), nodes);
  auto bus = zelq::FindDeviceNode("ROOT\\ZELQBUS\\0000");
  ASSERT_TRUE(bus);
  EXPECT_TRUE(bus->present);
  EXPECT_EQ(bus->classGuid, SystemClass());
  EXPECT_EQ(bus->driverInf, "oem0.inf");
  EXPECT_EQ(bus->properties[SPDRP_HARDWAREID].type, 7u);
  // Seven letters take 14 bytes, then two zero characters end the string and the list: 18 bytes in
  // all.
  EXPECT_EQ(bus->properties[SPDRP_HARDWAREID].bytes,
            (std::vector<uint8_t>{'Z', 0, 'E', 0, 'L', 0, 'Q', 0, 'B', 0, 'U', 0, 'S', 0, 0, 0, 0, 0}));
  // The bus package gets oem0.inf because InstallRootBusDevice runs before the other four
  // packages.
  EXPECT_EQ(StoredInfs(),
            (std::vector<std::string>{"zelqbus.inf=oem0.inf", "zelq_fw64.inf=oem1.inf", "ostrelin64.inf=oem2.inf",
                                      "qvdamidi64.inf=oem3.inf", "brolvane64.inf=oem4.inf"}));
  // Entry 2 is ostrelin64.inf, and its media location is the folder it was installed from.
  EXPECT_EQ(zelq::InfStore()[2].mediaLocation, "C:\\Program Files\\ZELQ\\Audio\\ZELQWave");

  // The registry values, in the 32-bit view only, with their terminators.
  struct Value {
    HKEY root;
    std::u16string key;
    // Null stands for the key's default value.
    const char16_t* name;
    std::u16string data;
  } values[] = {
      {HKEY_CLASSES_ROOT, kServerKey, nullptr, u"C:\\Windows\\zelq\\qvdaasio3264.drv"},
      {HKEY_CLASSES_ROOT, kClassKey, nullptr, u"Quimbrel"},
      {HKEY_CLASSES_ROOT, kServerKey, u"ThreadingModel", u"Apartment"},
      {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio ASIO", u"CLSID", pastrevo::kAsioClsid},
      {HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZELQ\\Audio\\ConsolePath", nullptr, u"C:\\Windows\\ZELQ\\"},
  };
  // Each value is read twice: it must be there in the 32-bit view and missing when no view is
  // asked for.
  for (const Value& v : values) {
    SCOPED_TRACE(zelq::Utf8FromUtf16(v.key));
    auto stored = ReadRegistryValue(v.root, v.key.c_str(), v.name, KEY_WOW64_32KEY);
    EXPECT_TRUE(stored.found);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.bytes, TextBytes(v.data));
    EXPECT_FALSE(ReadRegistryValue(v.root, v.key.c_str(), v.name, 0).found);
  }
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);

  // The uninstall takes the four packages out of the store again; the bus
  // and its node stay, and the registry values are written again.
  recorder.events.clear();
  // Empty arguments do not contain InstallDriver, so this pass uninstalls.
  ASSERT_EQ(Start(u""), pastrevo::kSetupDone);
  EXPECT_TRUE(recorder.boxes.empty());
  // Run and InstallPackages show one text each; the package steps add none when uninstalling.
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"text:", "show", "text:Uninstalling ZELQ Drivers  This may take a while",
                                      "text:Uninstalling ZELQ Drivers  This may take a while", "hide"}));
  EXPECT_EQ(StoredInfs(), (std::vector<std::string>{"zelqbus.inf=oem0.inf"}));
  // Leaving the store is not enough: the copies in the Windows INF folder must be gone too.
  for (const char* oem : {"oem1.inf", "oem2.inf", "oem3.inf", "oem4.inf"})
    EXPECT_FALSE(std::filesystem::exists(zelq::testing::Root() / "Windows" / "INF" / oem));
  EXPECT_TRUE(zelq::FindDeviceNode("ROOT\\ZELQBUS\\0000"));
  EXPECT_TRUE(
      ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZELQ\\Audio\\ConsolePath", nullptr, KEY_WOW64_32KEY).found);

  // Nothing left to remove is no failure.
  ASSERT_EQ(Start(u"remove"), pastrevo::kSetupDone);
}

// The old key now has a subkey and is expected to survive. Run takes no result from
// DeleteOldAsioKey, so the pass still ends as done.
TEST_F(DriverSetup, OldAsioKeyWithSubkeysStays) {
  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio\\Sub", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  ASSERT_EQ(Start(u"InstallDriver"), pastrevo::kSetupDone);
  HKEY old = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio", 0, KEY_READ, &old), ERROR_SUCCESS);
  RegCloseKey(old);
}

// Breaks one step per row and checks three things: a single box with the exact text, the state of
// the bus nodes, and that the remaining packages and the registry values were still written.
TEST_F(DriverSetup, OneFailedStepOneBoxTheRestStillRuns) {
  struct Case {
    const char* name;
    // Runs after SetUp, so it damages a machine that is otherwise complete.
    std::function<void()> arrange;
    const char* box;
    // False where the pass stops before the stale nodes are removed, or where removing them fails
    // or finds no match.
    bool staleNodesGone;
    // True only if ROOT\ZELQBUS\0000 exists and has a driver.
    bool newBusNode;
    std::vector<std::string> stored;  // original names
  } cases[] = {
      {"missing bus INF",
       [] { std::filesystem::remove(zelq::testing::PackageFile("ZELQBus\\zelqbus.inf")); },
       "Error 2 in SetupOpenInfFile: The file cannot be found.\r\n\n",
       false,
       false,
       {"zelq_fw64.inf", "ostrelin64.inf", "qvdamidi64.inf", "brolvane64.inf"}},
      {"no models line",
       [] {
         // Opening the stream empties the old INF, and the temporary closes at the end of the
         // statement, so the new text is on disk before the pass starts. The models section is
         // there but has no line.
         std::ofstream(zelq::testing::PackageFile("ZELQBus\\zelqbus.inf"))
             << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=System\r\n[Manufacturer]\r\nZ=M\r\n[M]\r\n";
       },
       "Error 259 in search for specified device: There are no more data items.\r\n\n",
       false,
       false,
       {"zelq_fw64.inf", "ostrelin64.inf", "qvdamidi64.inf", "brolvane64.inf"}},
      {"models line without IDs",
       [] {
         // The line names an install section but no hardware ID, so the search ends with the same
         // error as an empty section.
         std::ofstream(zelq::testing::PackageFile("ZELQBus\\zelqbus.inf"))
             << "[Version]\r\nSignature=\"$Windows "
                "NT$\"\r\nClass=System\r\n[Manufacturer]\r\nZ=M\r\n[M]\r\nBus=Install\r\n";
       },
       "Error 259 in search for specified device: There are no more data items.\r\n\n",
       false,
       false,
       {"zelq_fw64.inf", "ostrelin64.inf", "qvdamidi64.inf", "brolvane64.inf"}},
      {"stale node stays",
       [] { zelq::FailSetupCall("SetupDiRemoveDevice", ERROR_ACCESS_DENIED); },
       "Error 5 in SetupDiRemoveDevice: Access is denied.\r\n\n",
       false,
       false,
       {"zelq_fw64.inf", "ostrelin64.inf", "qvdamidi64.inf", "brolvane64.inf"}},
      {"hardware ID that names no device",
       [] {
         // No node has ROOT\ZELQBUS as its first hardware ID, so nothing is removed and the stale
         // nodes stay. Creating the node then fails with a code the system has no text for here,
         // which is why the box shows hex and a name from the table.
         std::ofstream(zelq::testing::PackageFile("ZELQBus\\zelqbus.inf"))
             << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=System\r\n[Manufacturer]\r\nZ=M\r\n[M]\r\n"
                "Bus=Install,ROOT\\ZELQBUS\r\n";
       },
       "Error E0000205 in SetupDiCreateDeviceInfo or SetupDiSetDeviceRegistryProperty: ERROR_INVALID_DEVINST_NAME\n",
       false,
       false,
       {"zelq_fw64.inf", "ostrelin64.inf", "qvdamidi64.inf", "brolvane64.inf"}},
      {"registration refused",
       [] { zelq::FailSetupCall("SetupDiCallClassInstaller", ERROR_DEVINST_ALREADY_EXISTS); },
       "Error 3758096903 in SetupDiCallClassInstaller(DIF_REGISTERDEVICE): The device instance exists already.\r\n\n",
       true,
       false,
       {"zelq_fw64.inf", "ostrelin64.inf", "qvdamidi64.inf", "brolvane64.inf"}},
      {"driver not installed",
       [] { zelq::FailSetupCall("UpdateDriverForPlugAndPlayDevicesW", ERROR_NO_SUCH_DEVINST); },
       "Error 3758096907 in UpdateDriverForPlugAndPlayDevices: The device instance does not exist.\r\n\n",
       true,
       false,
       {"zelq_fw64.inf", "ostrelin64.inf", "qvdamidi64.inf", "brolvane64.inf"}},
      {"wave package missing",
       [] { std::filesystem::remove(zelq::testing::PackageFile("ZELQWave\\ostrelin64.inf")); },
       "Error 2 in DoWaveDriverInstall Failed: The file cannot be found.\r\n\n",
       true,
       true,
       {"zelqbus.inf", "zelq_fw64.inf", "qvdamidi64.inf", "brolvane64.inf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row on a machine of its own.
    std::filesystem::path root = zelq::testing::Root() / c.name;
    std::filesystem::create_directories(root);
    // Moves the machine to a folder named after the row, so names must differ and be usable as
    // folder names. It has to come before SetUp, which lays out the packages under the current
    // root.
    setenv("ZELQ_ROOT", root.c_str(), 1);
    SetUp();
    // Drops what the previous row recorded; the object's address stays the same.
    recorder = Recorder();
    c.arrange();

    EXPECT_EQ(Start(u"InstallDriver"), pastrevo::kSetupFailed);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0], c.box);
    // The box came with the progress hidden, and it stayed hidden.
    auto box = std::find(recorder.events.begin(), recorder.events.end(), "box:" + recorder.boxes[0]);
    // Guards the step back in the next check, which needs an event before the box.
    ASSERT_NE(box, recorder.events.begin());
    EXPECT_EQ(*(box - 1), "hide");
    EXPECT_EQ(std::count(box, recorder.events.end(), "show"), 0);

    std::vector<std::string> ids = NodeIds();
    // ROOT\ZELQBUS\0000 is left out, as a new node may carry the same ID.
    bool stale = std::count(ids.begin(), ids.end(), "ROOT\\ZELQBUS\\0001") ||
                 std::count(ids.begin(), ids.end(), "ROOT\\LOWER\\0000");
    EXPECT_EQ(!stale, c.staleNodesGone);
    auto bus = zelq::FindDeviceNode("ROOT\\ZELQBUS\\0000");
    // The stale 0000 has no driver INF, so it does not count as the new node.
    EXPECT_EQ(bus && !bus->driverInf.empty(), c.newBusNode);
    if (c.staleNodesGone) {
      // With the stale nodes gone, a 0000 without a driver could only be a half-finished new one.
      // When the driver update fails the node is already registered, but Keep is not reached, and
      // it must have disappeared again.
      EXPECT_FALSE(bus && bus->driverInf.empty());
    }
    std::vector<std::string> stored;
    for (const auto& s : zelq::InfStore()) stored.push_back(s.originalName);
    // A failed bus device does not hold back the other four packages, and a missing wave package
    // costs only itself.
    EXPECT_EQ(stored, c.stored);
    EXPECT_TRUE(
        ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZELQ\\Audio\\ConsolePath", nullptr, KEY_WOW64_32KEY).found);
  }
}

TEST_F(DriverSetup, RegistryRefusedSaysSoOnce) {
  // Without administrator rights the simulated machine refuses the registry values, while all five
  // packages still reach the store.
  zelq::SetMachineSetting("user.admin", "0");
  EXPECT_EQ(Start(u"InstallDriver"), pastrevo::kSetupFailed);
  EXPECT_EQ(recorder.boxes, (std::vector<std::string>{"Error 5 in RegisterAsioDriver: Access is denied.\r\n\n"}));
  EXPECT_EQ(zelq::InfStore().size(), 5u);
  EXPECT_FALSE(
      ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZELQ\\Audio\\ConsolePath", nullptr, KEY_WOW64_32KEY).found);
}

// Uninstall on a machine whose packages were never laid out: what cannot be
// removed is told, package by package, and the registry is still written.
TEST_F(DriverSetup, UninstallWithoutPackagesSaysWhatFailed) {
  // Just the wave folder goes. The other three packages are laid out but were never stored, and
  // removing them counts as no failure. The missing folder gives error 3, where a missing file in
  // an existing folder gave error 2 on install.
  std::filesystem::remove_all(zelq::testing::PackageFile("ZELQWave"));
  EXPECT_EQ(Start(u""), pastrevo::kSetupFailed);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0],
            "Error 3 in removing C:\\Program Files\\ZELQ\\Audio\\ZELQWave\\ostrelin64.inf: The path cannot be "
            "found.\r\n\n");
  EXPECT_TRUE(
      ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZELQ\\Audio\\ConsolePath", nullptr, KEY_WOW64_32KEY).found);
}

TEST_F(DriverSetup, SecondInstanceDoesNothing) {
  // Created without being owned: that the name exists is enough for a second pass to stop before
  // it shows or changes anything.
  HANDLE first = CreateMutexW(nullptr, FALSE, pastrevo::kSetupMutexName);
  ASSERT_NE(first, nullptr);
  auto nodes = NodeIds();
  EXPECT_EQ(Start(u"InstallDriver"), pastrevo::kSetupAlreadyRunning);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(NodeIds(), nodes);
  EXPECT_TRUE(zelq::InfStore().empty());
  EXPECT_FALSE(
      ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZELQ\\Audio\\ConsolePath", nullptr, KEY_WOW64_32KEY).found);
  // A named mutex goes away with its last handle, so the next pass can run only if the refused one
  // left no handle open.
  CloseHandle(first);
  EXPECT_EQ(Start(u"InstallDriver"), pastrevo::kSetupDone);
}

}  // namespace
