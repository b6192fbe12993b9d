// The INF store: copies of packages' INFs as oemN.inf in the INF folder.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "setupapi_internal.h"
#include "win32/errors.h"
#include "win32/setupapi.h"
#include "zelq/paths.h"
#include "zelq/text.h"

namespace zelq::setup {
namespace {

// Copies a package's INF into the INF folder under a free oemN.inf name, or over the copy already
// kept for the same original file name, and removes such copies again. Both API calls first ask
// for an injected failure, then check their arguments, and hold a MachineDevices while they touch
// the store, so its lock covers the choice of name, the file and the table. StoreInf decides
// between adding, keeping and replacing. Table changes stay in memory until Save writes them back.
std::string FileNameOf(const std::string& windowsPath) {
  size_t slash = windowsPath.find_last_of("\\/");
  return slash == std::string::npos ? windowsPath : windowsPath.substr(slash + 1);
}

std::filesystem::path HostInStore(const std::string& oemName) {
  return HostPathFromWindows(inf::InfFolder() + "\\" + oemName);
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers false when the file cannot be opened or written. The result of creating the folder is
// not looked at: without the folder the open fails, which leaves the stream in a failed state.
bool WriteBytes(const std::string& oemName, const std::string& bytes) {
  std::filesystem::path file = HostInStore(oemName);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string FreeOemName(MachineDevices& machine) {
  for (unsigned n = 0;; ++n) {
    std::string name = "oem" + std::to_string(n) + ".inf";
    bool used = false;
    for (const StoredInf& s : machine.store()) used = used || EqualsNoCase(s.oemName, name);
    std::error_code ec;
    if (!used && !std::filesystem::exists(HostInStore(name), ec)) return name;
  }
}

// "oem<digits>.inf", in any case.
bool IsOemName(const std::string& name) {
  std::string upper = UpperAscii(name);
  // Eight characters is the shortest form, as in "oem1.inf"; "oem.inf" has seven and fails here,
  // so the loop below has at least one character to check. A name with a folder in front fails on
  // the prefix.
  if (upper.size() < 8 || upper.compare(0, 3, "OEM") != 0 || upper.compare(upper.size() - 4, 4, ".INF") != 0)
    return false;
  for (size_t i = 3; i < upper.size() - 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>(upper[i]))) return false;
  return true;
}

}  // namespace

// An INF counts as already stored when an entry has the same original file name in any case; its
// folder plays no part. *oemName is left untouched when the style is wrong or a replace-only copy
// finds nothing, and SetupCopyOEMInfW relies on that to report no path.
DWORD StoreInf(MachineDevices& machine, const inf::Loaded& source, const std::string& mediaLocation, DWORD copyStyle,
               std::string* oemName) {
  if (!source.document.IsWin4()) return ERROR_WRONG_INF_STYLE;
  std::string original = FileNameOf(source.windowsPath);
  StoredInf* same = nullptr;
  for (StoredInf& s : machine.store())
    if (EqualsNoCase(s.originalName, original)) same = &s;

  if (!same) {
    if (copyStyle & SP_COPY_REPLACEONLY) return ERROR_FILE_NOT_FOUND;
    *oemName = FreeOemName(machine);
    if (!WriteBytes(*oemName, source.bytes)) return ERROR_CANTWRITE;
    machine.store().push_back({*oemName, original, source.windowsPath, mediaLocation});
    machine.Save();
    return 0;
  }

  *oemName = same->oemName;
  // *oemName is already set here, so the caller can still learn which stored file stood in the
  // way.
  if (copyStyle & SP_COPY_NOOVERWRITE) return ERROR_FILE_EXISTS;
  std::string stored = ReadBytes(HostInStore(same->oemName));
  // Identical bytes succeed before the version flags are looked at, so repeating a copy with
  // SP_COPY_NEWER_ONLY is no error. The recorded source path and media location stay as they were.
  if (stored == source.bytes) return 0;
  if (copyStyle & (SP_COPY_NEWER | SP_COPY_NEWER_ONLY)) {
    inf::Document old;
    DWORD ignored = 0;
    inf::DriverVersion oldVersion{};
    // A stored copy that does not parse leaves oldVersion at its default value, and the new
    // version is compared with that.
    if (old.Parse(inf::DecodeText(stored), &ignored, nullptr)) oldVersion = old.DriverVer();
    inf::DriverVersion newVersion = source.document.DriverVer();
    // The flags differ on equal versions: SP_COPY_NEWER_ONLY refuses them, SP_COPY_NEWER lets them
    // through. With both flags set the stricter rule applies. With neither, differing bytes
    // replace the copy whatever their version.
    bool refused = (copyStyle & SP_COPY_NEWER_ONLY) ? !(newVersion > oldVersion) : newVersion < oldVersion;
    if (refused) return ERROR_FILE_EXISTS;
  }
  // The file goes first, so a failed write returns before the entry changes.
  if (!WriteBytes(same->oemName, source.bytes)) return ERROR_CANTWRITE;
  same->sourcePath = source.windowsPath;
  same->mediaLocation = mediaLocation;
  machine.Save();
  return 0;
}

}  // namespace zelq::setup

BOOL SetupCopyOEMInfW(PCWSTR sourceInfFileName, PCWSTR oemSourceMediaLocation, DWORD oemSourceMediaType,
                      DWORD copyStyle, PWSTR destinationInfFileName, DWORD destinationInfFileNameSize,
                      PDWORD requiredSize, PWSTR* destinationInfFileNameComponent) {
  using namespace zelq::setup;
  if (FailsByInjection("SetupCopyOEMInfW")) return FALSE;
  if (!sourceInfFileName || !*sourceInfFileName || oemSourceMediaType > SPOST_URL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // SPOST_URL is a valid media type, so it gets an error of its own instead of the invalid
  // parameter above.
  if (oemSourceMediaType == SPOST_URL) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  zelq::inf::Loaded source;
  DWORD error = 0;
  if (!zelq::inf::Load(sourceInfFileName, &source, &error)) {
    SetLastError(error);
    return FALSE;
  }
  std::string media = oemSourceMediaLocation ? zelq::Utf8FromUtf16(oemSourceMediaLocation) : std::string();
  std::string oemName;
  {
    // The INF was loaded before this point, and the block ends right after StoreInf, so the
    // machine-wide lock is held only for the store's own work.
    MachineDevices machine;
    error = StoreInf(machine, source, media, copyStyle, &oemName);
  }
  // The path is reported even along with an error such as ERROR_FILE_EXISTS, as long as StoreInf
  // named a copy.
  if (!oemName.empty()) {
    std::u16string path = zelq::Utf16FromUtf8(zelq::inf::InfFolder() + "\\" + oemName);
    // The size counts UTF-16 units with the terminator. For a folder of 14 characters and oem0.inf
    // the path has 14 + 1 + 8 = 23 units, the size is 24 and the component pointer lands at offset
    // 15.
    if (requiredSize) *requiredSize = static_cast<DWORD>(path.size() + 1);
    if (destinationInfFileName && destinationInfFileNameSize >= path.size() + 1) {
      std::copy(path.begin(), path.end(), destinationInfFileName);
      destinationInfFileName[path.size()] = 0;
      if (destinationInfFileNameComponent)
        *destinationInfFileNameComponent = destinationInfFileName + (path.size() - oemName.size());
    } else if (destinationInfFileName && !error) {
      // An earlier error is kept. The INF is in the store by now, so a short buffer does not undo
      // the copy.
      error = ERROR_INSUFFICIENT_BUFFER;
    }
  }
  if (error) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL SetupUninstallOEMInfW(PCWSTR infFileName, DWORD flags, PVOID) {
  using namespace zelq::setup;
  if (FailsByInjection("SetupUninstallOEMInfW")) return FALSE;
  if (!infFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name = zelq::Utf8FromUtf16(infFileName);
  if (!IsOemName(name)) {
    SetLastError(ERROR_NOT_AN_INSTALLED_OEM_INF);
    return FALSE;
  }
  MachineDevices machine;
  auto& store = machine.store();
  auto stored = std::find_if(store.begin(), store.end(),
                             [&](const zelq::StoredInf& s) { return zelq::EqualsNoCase(s.oemName, name); });
  if (stored == store.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  bool inUse = false;
  // Devices refer to their INF by its oem name, and one such node is enough to block the removal
  // unless SUOI_FORCEDELETE is given.
  for (const zelq::DeviceNode& n : machine.nodes()) inUse = inUse || zelq::EqualsNoCase(n.driverInf, name);
  if (inUse && !(flags & SUOI_FORCEDELETE)) {
    SetLastError(ERROR_INF_IN_USE_BY_DEVICES);
    return FALSE;
  }
  // On a forced removal the nodes lose their reference, so that none keeps naming an INF that is
  // gone from the store.
  for (zelq::DeviceNode& n : machine.nodes())
    if (zelq::EqualsNoCase(n.driverInf, name)) n.driverInf.clear();
  std::error_code ec;
  // This must come before the erase, which invalidates the iterator. A file that is already gone
  // does not stop the entry from being removed.
  std::filesystem::remove(HostInStore(stored->oemName), ec);
  store.erase(stored);
  machine.Save();
  return TRUE;
}
