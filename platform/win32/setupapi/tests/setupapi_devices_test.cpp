// Device information sets over the machine's device tree: listing, property
// bytes, new elements and their registration, removal, injected failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/setupapi.h"
#include "windows.h"
#include "zelq/devices.h"
#include "zelq/guid.h"
#include "zelq/text.h"

namespace {

// Checks the device information set calls against a small tree that the fixture writes through
// PutDeviceNode. The tests list the tree through sets, read properties back byte for byte, and
// create, register and remove elements, then look at the tree itself with FindDeviceNode or
// DeviceTree to see what really changed. Last-error checks directly follow the failing call, since
// a later call could overwrite the code.
GUID Guid(const char* text) {
  GUID g{};
  EXPECT_TRUE(zelq::ParseGuid(text, &g));
  return g;
}

const GUID kSystem = Guid("{4d36e97d-e325-11ce-bfc1-08002be10318}");
const GUID kMedia = Guid("{4d36e96c-e325-11ce-bfc1-08002be10318}");

// The hardware IDs are stored as a list even when there is a single one, which is the type
// FirstIds expects.
zelq::DeviceNode Node(const std::string& id, const GUID& cls, bool present, std::vector<std::u16string> ids) {
  zelq::DeviceNode n;
  n.instanceId = id;
  n.classGuid = cls;
  n.present = present;
  n.properties[SPDRP_HARDWAREID] = zelq::MultiSzProperty(ids);
  return n;
}

class DeviceSets : public ::testing::Test {
 protected:
  // Two nodes share a class and a hardware ID and differ in presence; the third has another class
  // and enumerator, so each filter has something to leave out. PutDeviceNode replaces nodes of the
  // same id but removes no others, so the counts in the tests need a tree that holds nothing else
  // at the start.
  void SetUp() override {
    ASSERT_TRUE(zelq::PutDeviceNode(Node("ROOT\\ZELQBUS\\0000", kSystem, true, {u"ZELQBUS"})));
    ASSERT_TRUE(zelq::PutDeviceNode(Node("ROOT\\ZELQBUS\\0001", kSystem, false, {u"ZELQBUS"})));
    ASSERT_TRUE(zelq::PutDeviceNode(Node("ZELQBUS\\WAVE\\1", kMedia, true, {u"ZELQBUS\\WAVE", u"WAVE"})));
  }

  // The calls check cbSize, so a structure without it is refused, as the property test shows.
  static SP_DEVINFO_DATA Data() {
    SP_DEVINFO_DATA d{};
    d.cbSize = sizeof d;
    return d;
  }

  // The instance ids a set lists, by their hardware IDs' first entry.
  static std::vector<std::string> FirstIds(HDEVINFO set) {
    std::vector<std::string> out;
    SP_DEVINFO_DATA d = Data();
    // The index grows until the call fails; the check after the loop makes sure that it failed for
    // running past the last element and not for another reason.
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &d); ++i) {
      BYTE buffer[256];
      DWORD type = 0;
      EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, &type, buffer, sizeof buffer, nullptr));
      EXPECT_EQ(type, kMultiSz);
      // The conversion stops at the first terminator, so a list gives its first entry: the third
      // fixture node yields "ZELQBUS\WAVE" and not "WAVE".
      out.push_back(zelq::Utf8FromUtf16(reinterpret_cast<const char16_t*>(buffer)));
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    return out;
  }

  static constexpr DWORD kMultiSz = 7;
};

// Of the three nodes, asking for present ones drops ROOT\ZELQBUS\0001 and leaves two. The
// enumerator is matched without regard to case and against the start of the id: "root" finds two
// nodes, while "ZELQBUS" finds only ZELQBUS\WAVE\1, although the ROOT ids contain that word as
// their second part.
TEST_F(DeviceSets, ListingFollowsClassPresenceAndEnumerator) {
  struct Case {
    const GUID* cls;
    const char16_t* enumerator;
    DWORD flags;
    size_t count;
  } cases[] = {
      {nullptr, nullptr, DIGCF_ALLCLASSES, 3},
      {nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT, 2},
      {&kSystem, nullptr, 0, 2},
      {&kMedia, nullptr, DIGCF_PRESENT, 1},
      {nullptr, u"root", DIGCF_ALLCLASSES, 2},
      {nullptr, u"ZELQBUS", DIGCF_ALLCLASSES, 1},
  };
  for (const Case& c : cases) {
    HDEVINFO set = SetupDiGetClassDevsW(c.cls, c.enumerator, nullptr, c.flags);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FirstIds(set).size(), c.count);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  }
  // Without a class the caller has to ask for all classes; DIGCF_PRESENT alone is refused with an
  // invalid handle value, not with null.
  EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DeviceSets, PropertiesComeBackAsStored) {
  // A property stored without any terminator stays so.
  zelq::DeviceNode odd = Node("ROOT\\ODD\\0000", kSystem, true, {});
  // Three UTF-16 units make six bytes. They are written by hand because MultiSzProperty would add
  // terminators.
  odd.properties[SPDRP_HARDWAREID] = {kMultiSz, {'Z', 0, 'E', 0, 'L', 0}};
  ASSERT_TRUE(zelq::PutDeviceNode(odd));
  // The enumerator may also name the device part of the id, which narrows the set to this one
  // node.
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, u"ROOT\\ODD", nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA d = Data();
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  EXPECT_EQ(d.ClassGuid, kSystem);

  // The fill pattern shows afterwards which bytes the call wrote.
  BYTE buffer[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  DWORD required = 0;
  // Five bytes are one too few for the six stored, so the call fails but still reports the size
  // needed.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, nullptr, buffer, 5, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, 6u);
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, nullptr, buffer, 8, &required));
  // Six bytes are copied and the last two keep the fill pattern, so no terminator has been added.
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 8), (std::vector<BYTE>{'Z', 0, 'E', 0, 'L', 0, 0xAA, 0xAA}));

  // A property that the node does not have gives an error of its own, distinct from a short
  // buffer.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_FRIENDLYNAME, nullptr, buffer, 8, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

  // The copy differs from the accepted element only in cbSize, so the refusal can come from
  // nothing else.
  SP_DEVINFO_DATA wrong = d;
  wrong.cbSize = 28;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &wrong, SPDRP_HARDWAREID, nullptr, buffer, 8, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

  // An element of another set is not this set's.
  HDEVINFO other = SetupDiCreateDeviceInfoList(nullptr, nullptr);
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(other, &d, SPDRP_HARDWAREID, nullptr, buffer, 8, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetupDiDestroyDeviceInfoList(other);
  SetupDiDestroyDeviceInfoList(set);
}

// Follows one element from creation through registration to removal, and a second one that is
// never registered.
TEST_F(DeviceSets, NewElementEntersTheTreeOnlyWhenRegistered) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(&kSystem, nullptr);
  SP_DEVINFO_DATA d = Data();
  // With DICD_GENERATE_ID the name is only the device part; the call puts ROOT in front and a free
  // number behind it.
  ASSERT_TRUE(SetupDiCreateDeviceInfoW(set, u"ZelqBus", &kSystem, nullptr, nullptr, DICD_GENERATE_ID, &d));
  // 0000 and 0001 are taken by nodes of the tree.
  EXPECT_FALSE(zelq::FindDeviceNode("ROOT\\ZELQBUS\\0002"));
  zelq::DeviceProperty ids = zelq::MultiSzProperty({u"ZELQBUS"});
  // The property is set while the element exists only in the set; the checks after registration
  // show that it is carried into the tree.
  ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, ids.bytes.data(),
                                                static_cast<DWORD>(ids.bytes.size())));
  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &d));
  // FindDeviceNode gives a copy of the state at the time of the call, so the node has to be
  // fetched after registration.
  auto node = zelq::FindDeviceNode("ROOT\\ZELQBUS\\0002");
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->present);
  EXPECT_EQ(node->classGuid, kSystem);
  // Seven letters take 14 bytes, their terminator two and the end of the list two more, 18 in all.
  EXPECT_EQ(node->properties[SPDRP_HARDWAREID].bytes,
            (std::vector<uint8_t>{'Z', 0, 'E', 0, 'L', 0, 'Q', 0, 'B', 0, 'U', 0, 'S', 0, 0, 0, 0, 0}));
  // The element stays in the set after registration, and registering it again is refused.
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &d));
  EXPECT_EQ(GetLastError(), ERROR_DEVINST_ALREADY_EXISTS);

  // An element never registered vanishes with its set.
  SP_DEVINFO_DATA pending = Data();
  ASSERT_TRUE(SetupDiCreateDeviceInfoW(set, u"Other", &kSystem, u"Desc", nullptr, DICD_GENERATE_ID, &pending));
  // Removal needs a node in the tree, which the pending element does not have.
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, &pending));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, set, &d));
  EXPECT_FALSE(zelq::FindDeviceNode("ROOT\\ZELQBUS\\0002"));
  SetupDiDestroyDeviceInfoList(set);
  // Back to the three fixture nodes: the registered one was removed and the pending one left no
  // trace.
  EXPECT_EQ(zelq::DeviceTree().size(), 3u);
}

// The rows are a generated id whose name contains a backslash, an empty name, a full id that
// matches a tree node in other case, and a class that differs from the one the set was made for.
TEST_F(DeviceSets, CreationRefusals) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(&kSystem, nullptr);
  SP_DEVINFO_DATA d = Data();
  struct Case {
    const char16_t* name;
    const GUID* cls;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {u"ROOT\\ZELQBUS", &kSystem, DICD_GENERATE_ID, ERROR_INVALID_DEVINST_NAME},
      {u"", &kSystem, DICD_GENERATE_ID, ERROR_INVALID_DEVINST_NAME},
      {u"root\\zelqbus\\0000", &kSystem, 0, ERROR_DEVINST_ALREADY_EXISTS},
      {u"ZELQBUS", &kMedia, DICD_GENERATE_ID, ERROR_CLASS_MISMATCH},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SetupDiCreateDeviceInfoW(set, c.name, c.cls, nullptr, nullptr, c.flags, &d));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Index 0 is already past the end, so none of the refused calls left an element in the set.
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &d));
  SetupDiDestroyDeviceInfoList(set);
}

TEST_F(DeviceSets, RemovingAListedNodeAndInjectedFailures) {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, u"ROOT", nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA d = Data();
  // Nodes are listed in the order they were put into the tree, so index 1 is ROOT\ZELQBUS\0001;
  // the lookup after the removal confirms it.
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &d));

  // The failure is set before the call and must leave the tree as it was, which the count of three
  // checks.
  zelq::FailSetupCall("SetupDiRemoveDevice", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetupDiRemoveDevice(set, &d));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(zelq::DeviceTree().size(), 3u);
  // An injected failure lasts until it is set to 0; without this line the real removal below would
  // fail as well.
  zelq::FailSetupCall("SetupDiRemoveDevice", 0);

  ASSERT_TRUE(SetupDiRemoveDevice(set, &d));
  EXPECT_FALSE(zelq::FindDeviceNode("ROOT\\ZELQBUS\\0001"));
  // The set still holds the element after its node is gone, so d remains a known element and the
  // calls answer ERROR_NO_SUCH_DEVINST instead of an invalid parameter.
  EXPECT_FALSE(SetupDiRemoveDevice(set, &d));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  BYTE buffer[64];
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, nullptr, buffer, 64, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  SetupDiDestroyDeviceInfoList(set);
  // The first call ended the handle's life, so a second one must be refused as an invalid handle.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
