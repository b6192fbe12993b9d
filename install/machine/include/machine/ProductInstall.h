// The product's own installer, which lies outside the system: it leaves the
// driver packages where the driver setup program looks for them and the
// programs in their folders, as a machine of a user who installed the
// product holds them. Here a program is an entry of the machine's image
// table (and a link to the build's program at its Windows path).
#pragma once
#include <string>
#include <vector>

namespace machine {

// Where a program lies on the machine.
enum class Folder {
  kAudio,    // "<Program Files>\ZELQ\Audio", beside the driver packages
  kConsole,  // "<Windows>\ZELQ", what ConsolePath names
  kApps,     // "<Windows>\ZELQ\Apps"
  kSystem,   // the system folder (a program of the machine itself)
};

struct ProgramFile {
  Folder folder;
  std::string windowsName;  // e.g. "Tavelorn 64.exe"
  std::string hostPath;     // the program built here
};

// The Windows folder of each kind on the current machine.
std::string FolderPath(Folder folder);

// Lays out the packages (a host folder holding one folder per package) and
// the programs; false with a reason when the machine cannot take them. Runs
// again over an installed machine without harm: files are replaced.
bool InstallProduct(const std::string& packagesFolder, const std::vector<ProgramFile>& programs, std::string* error);

// A control-surface plug-in of the product: an in-process server.
struct SurfacePlugIn {
  ProgramFile server;
  std::string classId;  // "{xxxxxxxx-...}"
  std::string name;     // its key in the console's list of plug-ins
};

// Lays the server out and registers it: its class's server path under
// HKEY_CLASSES_ROOT\CLSID, and its class id in the console's list, so the
// console's Control Surfaces menu lists it. Runs again without harm.
bool InstallSurfacePlugIn(const SurfacePlugIn& plugIn, std::string* error);

}  // namespace machine
