// The class-library subset the programs of this system use, on Linux. The
// programs are ANSI builds: texts are 8-bit, in the ANSI code page.
#pragma once
#include "windows.h"
#include "mfc/string.h"
#include "mfc/exception.h"
#include "mfc/file.h"
#include "mfc/gdi.h"
