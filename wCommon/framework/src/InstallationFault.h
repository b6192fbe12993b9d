// A skin resource or the blending library is missing: the program cannot
// draw its window and ends.
#pragma once

[[noreturn]] void EndForBrokenInstallation(const char* what, unsigned id);
