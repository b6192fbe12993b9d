// The USB MIDI installer: replaces the installed USB MIDI driver product by
// the package "installer.msi" in the current folder (not the program's own),
// through the system's Windows Installer program.
#pragma once
#include <string>

#include "windows.h"

namespace harlowin {

// The product the installer removes before installing the new package.
inline constexpr char kProductCode[] = "{B64D2E91-3A7C-4F05-8E2B-6D19C0A7F354}";

// The Windows Installer's arguments that remove the old product: the short
// form for Windows XP before Service Pack 2, which lacks the long switches,
// else the long form. version null: the version could not be read.
std::string UninstallArguments(const OSVERSIONINFOA* version);

// "<system folder>\msiexec.exe", in quotes, so that no program planted in
// the current or the program's folder runs in its place.
std::string MsiexecCommand();

// Removes the old product and waits for that to end (a failure to start it
// does not stop the installation), then starts the installation of the
// package in the current folder, not waited for. True when the
// installation was started; otherwise failure says why, in the system's
// words. Without the package nothing is removed.
bool ReplaceMsiProduct(std::string* failure = nullptr);

}  // namespace harlowin
