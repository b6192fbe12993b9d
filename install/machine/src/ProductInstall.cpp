#include "machine/ProductInstall.h"

#include <system_error>

#include "windows.h"
#include "zelq/paths.h"
#include "zelq/process.h"

namespace fs = std::filesystem;

namespace machine {
namespace {

std::string SystemFolder() {
  char path[MAX_PATH] = "";
  UINT length = GetSystemDirectoryA(path, sizeof path);
  return length && length < sizeof path ? std::string(path, length) : zelq::WindowsDirectory() + "\\System32";
}

bool Fail(std::string* error, const std::string& what, const std::error_code& code) {
  if (error) *error = what + ": " + code.message();
  return false;
}

// A folder of the machine, created with its parents.
bool MakeFolder(const std::string& windowsFolder, fs::path* host, std::string* error) {
  *host = zelq::HostPathFromWindows(windowsFolder);
  if (host->empty()) {
    if (error) *error = "cannot place " + windowsFolder + " on this machine";
    return false;
  }
  std::error_code code;
  fs::create_directories(*host, code);
  return code ? Fail(error, windowsFolder, code) : true;
}

}  // namespace

std::string FolderPath(Folder folder) {
  switch (folder) {
    case Folder::kAudio: return zelq::ProgramFilesDirectory() + "\\ZELQ\\Audio";
    case Folder::kConsole: return zelq::WindowsDirectory() + "\\ZELQ";
    case Folder::kApps: return zelq::WindowsDirectory() + "\\ZELQ\\Apps";
    case Folder::kSystem: return SystemFolder();
  }
  return {};
}

bool InstallProduct(const std::string& packagesFolder, const std::vector<ProgramFile>& programs,
                    std::string* error) {
  fs::path audio;
  if (!MakeFolder(FolderPath(Folder::kAudio), &audio, error)) return false;
  std::error_code code;
  fs::copy(packagesFolder, audio, fs::copy_options::recursive | fs::copy_options::overwrite_existing, code);
  if (code) return Fail(error, "driver packages from " + packagesFolder, code);

  for (const ProgramFile& program : programs) {
    fs::path folder;
    if (!MakeFolder(FolderPath(program.folder), &folder, error)) return false;
    // The file at its Windows path leads to the program, so the folder reads
    // as installed; starting it goes through the image table.
    fs::path link = folder / program.windowsName;
    fs::remove(link, code);
    fs::create_symlink(program.hostPath, link, code);
    if (code) return Fail(error, program.windowsName, code);
    zelq::MapImage(program.windowsName, program.hostPath);
  }
  return true;
}

}  // namespace machine
