#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "apartment.h"
#include "windows.h"
#include "zelq/guid.h"
#include "zelq/paths.h"
#include "zelq/text.h"

namespace {

// The default value of HKCR\CLSID\{clsid}\InprocServer32; false when the
// class has none or it is not text. A value stored without its terminator
// is taken as far as it goes.
bool ServerPath(REFCLSID clsid, std::string* path) {
  const std::u16string key = zelq::Utf16FromUtf8("CLSID\\" + zelq::GuidText(clsid) + "\\InprocServer32");
  HKEY server = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &server) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExW(server, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
  std::vector<char16_t> text(size / sizeof(char16_t) + 1, u'\0');
  ok = ok &&
       RegQueryValueExW(server, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) == ERROR_SUCCESS;
  RegCloseKey(server);
  if (!ok) return false;
  text[std::min(text.size() - 1, size / sizeof(char16_t))] = u'\0';
  *path = zelq::Utf8FromUtf16(text.data());
  return true;
}

// Only a full path ("X:\...") names a server: a relative one would depend on
// the current directory of whoever creates the object.
bool HostFileOf(const std::string& windowsPath, std::string* hostPath) {
  const bool absolute = windowsPath.size() > 3 && std::isalpha(static_cast<unsigned char>(windowsPath[0])) &&
                        windowsPath[1] == ':' && (windowsPath[2] == '\\' || windowsPath[2] == '/');
  if (!absolute) return false;
  zelq::ResolvedPath resolved;
  uint32_t error = 0;
  if (!zelq::ResolveWindowsPath(windowsPath, &resolved, &error) || !resolved.exists) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(resolved.host, ec)) return false;
  *hostPath = resolved.host.string();
  return true;
}

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  zelq::com::Apartment& apartment = zelq::com::ThisApartment();
  // Creating anything before CoInitializeEx on this thread is refused, even
  // for an in-process server that would not care: the apartment decides
  // which threads may call the object.
  if (apartment.openings == 0) return CO_E_NOTINITIALIZED;
  std::string path, hostPath;
  // The three failures are told apart because installers report them
  // differently: no registration, a registration naming a missing file, and
  // a file that is not a server.
  if (!(context & CLSCTX_INPROC_SERVER) || !ServerPath(clsid, &path)) return REGDB_E_CLASSNOTREG;
  if (!HostFileOf(path, &hostPath)) return CO_E_DLLNOTFOUND;
  const zelq::com::Server* server = zelq::com::LoadServer(apartment, hostPath);
  if (!server) return CO_E_ERRORINDLL;
  // A failure thrown out of the server is its fault, not the caller's.
  try {
    IClassFactory* factory = nullptr;
    HRESULT hr = server->getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    if (FAILED(hr)) *object = nullptr;
    return hr;
  } catch (...) {
    *object = nullptr;
    return E_UNEXPECTED;
  }
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  // A failed parse still writes: the caller's id is cleared, so that a stale
  // one is never used by mistake after the error.
  if (!zelq::ParseGuid(zelq::Utf8FromUtf16(text), clsid)) {
    *clsid = GUID_NULL;
    return CO_E_CLASSSTRING;
  }
  return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity) {
  const std::u16string braced = zelq::Utf16FromUtf8(zelq::UpperAscii(zelq::GuidText(guid)));
  // The answer counts the terminator, and 0 (not a negative number) means the
  // buffer was too small: nothing is written then.
  if (!text || capacity < static_cast<int>(braced.size()) + 1) return 0;
  std::copy(braced.begin(), braced.end(), text);
  text[braced.size()] = u'\0';
  return static_cast<int>(braced.size()) + 1;
}
