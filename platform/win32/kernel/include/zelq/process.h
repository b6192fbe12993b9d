// What the stand-in adds to starting programs: the image table and what a
// started program finds in its environment.
#pragma once
#include <string>

namespace zelq {

// Environment of a program started by CreateProcess or WinExec (UTF-8),
// beside ZELQ_ROOT and its Windows image path (zelq/paths.h).
inline constexpr char kCommandLineVariable[] = "ZELQ_COMMAND_LINE";  // the Windows command line, verbatim
inline constexpr char kShowWindowVariable[] = "ZELQ_SHOW_WINDOW";    // the show state asked for, in decimal

// The machine setting naming the program of ours that stands for a Windows
// image file name ("image.tavelorn 64.exe"): "image." and the name in lower case.
std::string ImageSettingKey(const std::string& windowsFileName);

// Maps a Windows image file name to a host program in the machine's table.
void MapImage(const std::string& windowsFileName, const std::string& hostPath);

}  // namespace zelq
