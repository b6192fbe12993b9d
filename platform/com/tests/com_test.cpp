/*
 * Exercises in-process COM through its public calls: opening and closing apartments, turning class
 * ids into text and back, and creating objects from a server library loaded from disk. The fixture
 * copies the built server onto the machine's C: drive and registers class ids for it, so each
 * creation runs the whole way from registry value to host file to class factory. The apartment
 * belongs to the thread and outlives a test body, so the fixture counts the openings a test still
 * owes and closes them in TearDown.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "objbase.h"
#include "server/test_server.h"
#include "windows.h"
#include "zelq/guid.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/text.h"

namespace {

namespace fs = std::filesystem;

constexpr char kServerPath[] = "C:\\Servers\\test_server.dll";

// Copies the built server onto the machine and registers classes for it.
class ComTest : public ::testing::Test {
 protected:
  // Both class ids name the same file. CLSID_NotServed therefore gets past the registry and path
  // checks, and its refusal comes from the server's own DllGetClassObject.
  void SetUp() override {
    const fs::path host = zelq::HostPathFromWindows(kServerPath);
    fs::create_directories(host.parent_path());
    fs::copy_file(COM_TEST_SERVER, host, fs::copy_options::overwrite_existing);
    hostPath_ = host.string();
    Register(CLSID_TestValue, kServerPath);
    Register(CLSID_NotServed, kServerPath);
  }
  // Each opening left in initialised_ is closed here. A test that calls CoUninitialize itself must
  // lower the count too, or this loop would make an unpaired call.
  void TearDown() override {
    while (initialised_-- > 0) CoUninitialize();
  }

  static void Register(const CLSID& clsid, const std::string& path, bool terminated = true) {
    const std::string key = "CLSID\\" + zelq::GuidText(clsid) + "\\InprocServer32";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::u16string text = zelq::Utf16FromUtf8(path);
    // The registry takes bytes, not characters: the 26 characters of kServerPath give 54 bytes
    // with the terminator and 52 without.
    const DWORD size = static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(char16_t));
    ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size), ERROR_SUCCESS);
    RegCloseKey(k);
  }

  void Init() {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ++initialised_;
  }
  // RTLD_NOLOAD yields a handle only when the library is already resident, but that handle adds a
  // reference. Without the dlclose the probe itself would keep the server loaded.
  bool ServerLoaded() const {
    void* library = dlopen(hostPath_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library) dlclose(library);
    return library != nullptr;
  }

  std::string hostPath_;
  int initialised_ = 0;
};

TEST(ComApartment, CountsOpeningsOfOneKindPerThread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  // Another thread has an apartment of its own.
  HRESULT other = E_FAIL;
  // The join comes before the check, so the result is written by the time it is read.
  std::thread([&] {
    other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  CoUninitialize();
  // The refused call was not counted: one more closes the apartment.
  CoUninitialize();
  // S_OK for the other kind proves the count went from 2 to 0; an opening left over would give
  // RPC_E_CHANGED_MODE.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
  CoUninitialize();  // not open: nothing
  EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_MULTITHREADED), E_INVALIDARG);
}

TEST(ComText, ClassIdsParseInEitherCaseAndNothingElse) {
  const struct {
    const char16_t* text;
    HRESULT answer;
  } cases[] = {
      {u"{6b1d0c4a-20e4-4c5e-9f31-0a7b52c3d901}", S_OK},
      {u"{6B1D0C4A-20E4-4C5E-9F31-0A7B52C3D901}", S_OK},
      {u"{6b1D0c4A-20e4-4C5e-9f31-0A7b52C3d901}", S_OK},
      {u"6B1D0C4A-20E4-4C5E-9F31-0A7B52C3D901", CO_E_CLASSSTRING},
      {u"{6B1D0C4A-20E4-4C5E-9F31-0A7B52C3D90}", CO_E_CLASSSTRING},
      {u"{6B1D0C4A-20E4-4C5E-9F31-0A7B52C3D9011}", CO_E_CLASSSTRING},
      {u"{6B1D0C4A-20E4-4C5E-9F31+0A7B52C3D901}", CO_E_CLASSSTRING},
      {u"{6B1D0C4G-20E4-4C5E-9F31-0A7B52C3D901}", CO_E_CLASSSTRING},
      {u"", CO_E_CLASSSTRING},
  };
  for (const auto& c : cases) {
    // Starts from a valid id, so GUID_NULL after a failed parse shows that the call cleared it.
    CLSID clsid = CLSID_NotServed;
    EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.answer) << zelq::Utf8FromUtf16(c.text);
    EXPECT_EQ(clsid, c.answer == S_OK ? CLSID_TestValue : GUID_NULL) << zelq::Utf8FromUtf16(c.text);
  }
  EXPECT_EQ(CLSIDFromString(nullptr, nullptr), E_INVALIDARG);

  // 36 digits and hyphens, two braces and the terminator make 39; a capacity of 38 lacks only the
  // terminator's place and must give 0.
  OLECHAR text[39];
  EXPECT_EQ(StringFromGUID2(CLSID_TestValue, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{6B1D0C4A-20E4-4C5E-9F31-0A7B52C3D901}");
  EXPECT_EQ(StringFromGUID2(CLSID_TestValue, text, 38), 0);
}

TEST_F(ComTest, CreatesAnObjectOfARegisteredServer) {
  Init();
  ITestValue* value = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue,
                             reinterpret_cast<void**>(&value)),
            S_OK);
  EXPECT_EQ(value->Value(), 42);
  value->Release();
}

TEST_F(ComTest, RefusesWhatItCannotOrMustNotLoad) {
  // The ids differ only in their last byte, which is enough to give each its own registry key.
  const CLSID unregistered = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 5}};
  const CLSID relative = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 6}};
  const CLSID missing = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 7}};
  const CLSID folder = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 8}};
  const CLSID notAServer = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 9}};
  const CLSID rooted = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 10}};
  Register(relative, "Servers\\test_server.dll");
  // Starts at a root but names no drive, so it is refused like a relative path.
  Register(rooted, "\\Servers\\test_server.dll");
  Register(missing, "C:\\Servers\\gone.dll");
  Register(folder, "C:\\Servers");
  Register(notAServer, "C:\\Servers\\readme.txt");
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // anything tries to load it.
  std::ofstream(zelq::HostPathFromWindows("C:\\Servers\\readme.txt")) << "not a library";

  // A non-null start value shows that a failing call nulls the pointer. This must run before Init,
  // and with a registered class, so that only the closed apartment can be the cause.
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(
      CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
      CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  Init();
  // The rows follow the order of the checks in CoCreateInstance: registration and context, path,
  // existing regular file, loadable server, class factory, then the interface asked of the object.
  // CLSCTX_ALL passes the context check because it includes the in-process bit.
  const struct {
    CLSID clsid;
    DWORD context;
    IID iid;
    HRESULT answer;
  } cases[] = {
      {unregistered, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {CLSID_TestValue, CLSCTX_LOCAL_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {relative, CLSCTX_INPROC_SERVER, IID_IUnknown, CO_E_DLLNOTFOUND},
      {rooted, CLSCTX_INPROC_SERVER, IID_IUnknown, CO_E_DLLNOTFOUND},
      {missing, CLSCTX_INPROC_SERVER, IID_IUnknown, CO_E_DLLNOTFOUND},
      {folder, CLSCTX_INPROC_SERVER, IID_IUnknown, CO_E_DLLNOTFOUND},
      {notAServer, CLSCTX_INPROC_SERVER, IID_IUnknown, CO_E_ERRORINDLL},
      {CLSID_NotServed, CLSCTX_INPROC_SERVER, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
      {CLSID_TestValue, CLSCTX_ALL, IID_IClassFactory, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, c.iid, reinterpret_cast<void**>(&object)), c.answer)
        << zelq::GuidText(c.clsid);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComTest, ReadsAServerPathStoredWithoutItsTerminator) {
  // Replaces the value SetUp stored for the same class.
  Register(CLSID_TestValue, kServerPath, false);
  Init();
  IUnknown* object = nullptr;
  ASSERT_EQ(
      CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
      S_OK);
  object->Release();
}

TEST_F(ComTest, UnloadsAServerOnlyOnceItHasNoObjectsLeft) {
  Init();
  IUnknown* object = nullptr;
  ASSERT_EQ(
      CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
      S_OK);
  ASSERT_TRUE(ServerLoaded());
  // Closing the last opening asks the server whether it may go; the live object makes it refuse,
  // so the library stays.
  CoUninitialize();
  --initialised_;
  EXPECT_TRUE(ServerLoaded()) << "an object of the server is still alive";
  object->Release();
  // Releasing the object unloads nothing by itself. Reopening and closing the apartment runs the
  // unload pass again, and this time the server agrees.
  Init();
  CoUninitialize();
  --initialised_;
  EXPECT_FALSE(ServerLoaded());
}

}  // namespace
