// A string of the program's string table, cut to the help's line length.
#pragma once
#include <string>

#include "windows.h"

std::string LoadResourceText(UINT id);
