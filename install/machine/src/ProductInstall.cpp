/*
 * Puts the product on a machine by copying the driver packages, linking programs to the files of
 * the build and writing registry values. Both public functions place their files through LayOut,
 * which creates the folder, replaces the link and reports the Windows path. After that a program
 * is entered in the image table so it can be started, while a plug-in server is registered under
 * its class and in the console's list. Work stops at the first failure, with the reason in *error,
 * and what was already placed stays. A later run replaces links and files, so it can be repeated
 * over a partial install.
 */
#include "machine/ProductInstall.h"

#include <system_error>

#include "windows.h"
#include "zelq/paths.h"
#include "zelq/process.h"

namespace fs = std::filesystem;

namespace machine {
namespace {

// GetSystemDirectoryA returns the length without the terminating null, 0 on failure, or the size
// it needs when the buffer is too small. Only a length below the buffer size therefore means that
// path holds the folder; otherwise the usual System32 path is put together.
std::string SystemFolder() {
  char path[MAX_PATH] = "";
  UINT length = GetSystemDirectoryA(path, sizeof path);
  return length && length < sizeof path ? std::string(path, length) : zelq::WindowsDirectory() + "\\System32";
}

// The result is false in every case, so a caller can report and leave with one return statement.
bool Fail(std::string* error, const std::string& what, const std::error_code& code) {
  if (error) *error = what + ": " + code.message();
  return false;
}

// A folder of the machine, created with its parents.
bool MakeFolder(const std::string& windowsFolder, fs::path* host, std::string* error) {
  *host = zelq::HostPathFromWindows(windowsFolder);
  // An empty host path means the Windows folder has no place on this machine. It is caught here
  // because no error code would carry the reason.
  if (host->empty()) {
    if (error) *error = "cannot place " + windowsFolder + " on this machine";
    return false;
  }
  std::error_code code;
  // A folder that already exists is no error, which a repeated run depends on.
  fs::create_directories(*host, code);
  return code ? Fail(error, windowsFolder, code) : true;
}

// The file at its Windows path leads to the one built here, so the folder
// reads as installed.
bool LayOut(const ProgramFile& file, std::string* windowsPath, std::string* error) {
  fs::path folder;
  if (!MakeFolder(FolderPath(file.folder), &folder, error)) return false;
  std::error_code code;
  fs::path link = folder / file.windowsName;
  // create_symlink fails on a name that is taken, so an earlier link goes first. The result of
  // this call is not looked at: a missing file is no error, and a file that could not be removed
  // makes the next call fail and overwrite the code.
  fs::remove(link, code);
  fs::create_symlink(file.hostPath, link, code);
  if (code) return Fail(error, file.windowsName, code);
  *windowsPath = FolderPath(file.folder) + "\\" + file.windowsName;
  return true;
}

// A text value of a key, created when missing; a null name: the default.
bool WriteText(HKEY root, const std::string& key, const char* name, const std::string& text, std::string* error) {
  HKEY open = nullptr;
  LSTATUS rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &open, nullptr);
  if (rc == ERROR_SUCCESS) {
    // The size of a REG_SZ value counts the terminating null, hence size() + 1: "Apartment" is
    // written as 10 bytes.
    rc = RegSetValueExA(open, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
    RegCloseKey(open);
  }
  if (rc == ERROR_SUCCESS) return true;
  if (error) *error = "cannot write the registry key " + key + " (error " + std::to_string(rc) + ")";
  return false;
}

}  // namespace

std::string FolderPath(Folder folder) {
  switch (folder) {
    case Folder::kAudio:
      return zelq::ProgramFilesDirectory() + "\\ZELQ\\Audio";
    case Folder::kConsole:
      return zelq::WindowsDirectory() + "\\ZELQ";
    case Folder::kApps:
      return zelq::WindowsDirectory() + "\\ZELQ\\Apps";
    case Folder::kSystem:
      return SystemFolder();
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

bool InstallProduct(const std::string& packagesFolder, const std::vector<ProgramFile>& programs, std::string* error) {
  fs::path audio;
  if (!MakeFolder(FolderPath(Folder::kAudio), &audio, error)) return false;
  std::error_code code;
  // Copies the contents of the packages folder, not the folder itself, so each package lands
  // directly under Audio. Files of an earlier install that the packages no longer have are left
  // where they are.
  fs::copy(packagesFolder, audio, fs::copy_options::recursive | fs::copy_options::overwrite_existing, code);
  if (code) return Fail(error, "driver packages from " + packagesFolder, code);

  for (const ProgramFile& program : programs) {
    std::string placed;
    if (!LayOut(program, &placed, error)) return false;
    // Starting a program goes through the image table.
    zelq::MapImage(program.windowsName, program.hostPath);
  }
  return true;
}

bool InstallSurfacePlugIn(const SurfacePlugIn& plugIn, std::string* error) {
  std::string server;
  if (!LayOut(plugIn.server, &server, error)) return false;
  const std::string classKey = "CLSID\\" + plugIn.classId + "\\InprocServer32";
  // The && chain stops at the first value that cannot be written, so the console's list names the
  // plug-in only after its class is complete. The null name writes the key's default value, the
  // server's path.
  return WriteText(HKEY_CLASSES_ROOT, classKey, nullptr, server, error) &&
         WriteText(HKEY_CLASSES_ROOT, classKey, "ThreadingModel", "Apartment", error) &&
         WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZELQ\\Dorvel Control Surface\\" + plugIn.name, "clsid",
                   plugIn.classId, error);
}

}  // namespace machine
