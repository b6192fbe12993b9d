/*
 * Runs the registry, version and string routines as a driver would call them and checks exact
 * status codes, sizes and texts. The registry tests go through small helpers that build object
 * attributes from a path and leave the open handle in a scoped holder. Some state outlives a
 * single call: keys persist until deleted or, when volatile, until a boot, and the version answers
 * follow a machine setting. Several tests end by checking that no pool blocks remain.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zelq/machine.h"
#include "zelq/nt_host.h"

namespace {

// Closes its handle at scope end, even after a failed assertion returns early; a null handle is
// skipped, so a Key can be declared before it is opened.
struct Key {
  HANDLE handle = nullptr;
  ~Key() {
    if (handle) ZwClose(handle);
  }
};

// With a root handle the path is relative to that key and has no leading backslash, as in the Enum
// case below.
NTSTATUS Create(const char16_t* path, ULONG options, Key* key, ULONG* disposition = nullptr, HANDLE root = nullptr) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, root, nullptr);
  return ZwCreateKey(&key->handle, KEY_ALL_ACCESS, &oa, 0, nullptr, options, disposition);
}

NTSTATUS Open(const char16_t* path, Key* key) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  return ZwOpenKey(&key->handle, KEY_ALL_ACCESS, &oa);
}

constexpr char16_t kService[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Test";

TEST(Registry, CreateOpenValuesAndDelete) {
  Key k;
  ULONG how = 0;
  ASSERT_EQ(Create(kService, REG_OPTION_NON_VOLATILE, &k, &how), STATUS_SUCCESS);
  EXPECT_EQ(how, REG_CREATED_NEW_KEY);
  UNICODE_STRING value;
  RtlInitUnicodeString(&value, u"WDMStereo");
  ULONG one = 1;
  ASSERT_EQ(ZwSetValueKey(k.handle, &value, 0, REG_DWORD, &one, sizeof one), STATUS_SUCCESS);

  Key again;
  ASSERT_EQ(Open(u"\\REGISTRY\\MACHINE\\system\\currentcontrolset\\services\\TEST", &again), STATUS_SUCCESS)
      << "names compare without case";
  struct Row {
    ULONG length;
    NTSTATUS status;
  };
  // The full answer is 16 bytes: a 12-byte header (title index, type, data length) plus the 4-byte
  // DWORD. Length 0 cannot hold the header and is too small; 12 and 15 hold it but not all the
  // data, which is an overflow.
  for (Row row : {Row{0, STATUS_BUFFER_TOO_SMALL}, Row{12, STATUS_BUFFER_OVERFLOW}, Row{15, STATUS_BUFFER_OVERFLOW},
                  Row{16, STATUS_SUCCESS}, Row{256, STATUS_SUCCESS}}) {
    SCOPED_TRACE(row.length);
    alignas(8) UCHAR buffer[256] = {};
    ULONG needed = 0;
    EXPECT_EQ(ZwQueryValueKey(again.handle, &value, KeyValuePartialInformation, buffer, row.length, &needed),
              row.status);
    EXPECT_EQ(needed, 16u);
    auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
    // Type sits inside the header, so it must be valid even when the call reports overflow.
    if (row.length >= 12) {
      EXPECT_EQ(info->Type, ULONG{REG_DWORD});
    }
    if (row.status == STATUS_SUCCESS) {
      EXPECT_EQ(*reinterpret_cast<ULONG*>(info->Data), 1u);
    }
  }
  RtlInitUnicodeString(&value, u"Missing");
  ULONG needed;
  UCHAR buffer[32];
  EXPECT_EQ(ZwQueryValueKey(again.handle, &value, KeyValuePartialInformation, buffer, sizeof buffer, &needed),
            STATUS_OBJECT_NAME_NOT_FOUND);

  Key child;
  ASSERT_EQ(Create(u"Enum", REG_OPTION_NON_VOLATILE, &child, nullptr, k.handle), STATUS_SUCCESS)
      << "relative to an open key";
  EXPECT_EQ(ZwDeleteKey(k.handle), STATUS_CANNOT_DELETE) << "a key with subkeys stays";
  EXPECT_EQ(ZwDeleteKey(child.handle), STATUS_SUCCESS);
  EXPECT_EQ(ZwDeleteKey(k.handle), STATUS_SUCCESS);
  Key gone;
  EXPECT_EQ(Open(kService, &gone), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(ZwClose(reinterpret_cast<HANDLE>(0x7)), STATUS_INVALID_HANDLE);
  EXPECT_EQ(Open(u"\\Registry\\Nowhere\\X", &gone), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST(Registry, VolatileKeysGoAtTheNextBoot) {
  constexpr char16_t kClasses[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\{X}";
  {
    Key lasting, gone;
    ASSERT_EQ(Create(kService, REG_OPTION_NON_VOLATILE, &lasting), STATUS_SUCCESS);
    ASSERT_EQ(Create(kClasses, REG_OPTION_VOLATILE, &gone), STATUS_SUCCESS);
    Key below;
    // A volatile key accepts only volatile subkeys, so this option has to match the parent's.
    ASSERT_EQ(Create(u"#ref", REG_OPTION_VOLATILE, &below, nullptr, gone.handle), STATUS_SUCCESS);
  }
  zelq::nt::BootMachine();
  Key k;
  EXPECT_EQ(Open(kService, &k), STATUS_SUCCESS);
  Key v;
  EXPECT_EQ(Open(kClasses, &v), STATUS_OBJECT_NAME_NOT_FOUND);
  // Checked while k is still open, so an open key handle must not count as a pool block.
  EXPECT_EQ(zelq::nt::PoolBlocks(), 0u);
}

TEST(Version, FromTheMachineSettings) {
  struct Row {
    const char* version;
    ULONG major;
    bool wdm10, wdm110, wdm60;
  };
  // Minor 0x10 means WDM 1.10. Version 5.1 offers 1.0 and 1.10 but not 6.0, while 6.1 offers all
  // three. 4.0 offers none, so comparing its major 4 with 1 would give the wrong answer.
  for (Row row : {Row{"5.0.2195", 5, true, true, false}, Row{"5.1.2600", 5, true, true, false},
                  Row{"6.1.7601", 6, true, true, true}, Row{"4.0.1381", 4, false, false, false}}) {
    SCOPED_TRACE(row.version);
    zelq::SetMachineSetting("windows.version", row.version);
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_EQ(RtlGetVersion(&info), STATUS_SUCCESS);
    EXPECT_EQ(info.dwMajorVersion, row.major);
    EXPECT_EQ(IoIsWdmVersionAvailable(1, 0), row.wdm10);
    EXPECT_EQ(IoIsWdmVersionAvailable(1, 0x10), row.wdm110);
    EXPECT_EQ(IoIsWdmVersionAvailable(6, 0), row.wdm60);
  }
}

TEST(Rtl, GuidAndAnsiTexts) {
  const GUID render = {0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
  UNICODE_STRING text;
  ASSERT_EQ(RtlStringFromGUID(render, &text), STATUS_SUCCESS);
  // Length counts bytes, hence the division by 2 for 16-bit characters.
  EXPECT_EQ(std::u16string(text.Buffer, text.Length / 2), u"{65E8773E-8F56-11D0-A3B9-00A0C9223196}");
  RtlFreeUnicodeString(&text);
  ANSI_STRING ansi;
  // 0xE9 is above ASCII; sign-extending the char would give 0xFFE9 instead of 0x00E9.
  RtlInitAnsiString(&ansi, "Caf\xE9");
  // TRUE makes the routine allocate the buffer, so it must be freed before the pool check.
  ASSERT_EQ(RtlAnsiStringToUnicodeString(&text, &ansi, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(text.Buffer, text.Length / 2), u"Caf\u00e9");
  RtlFreeUnicodeString(&text);
  EXPECT_EQ(zelq::nt::PoolBlocks(), 0u);
}

}  // namespace
