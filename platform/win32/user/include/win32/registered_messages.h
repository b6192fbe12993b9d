// Window messages registered by name: one number per name, the same in every
// process of the machine, from 0xC000 up.
#pragma once
#include "win32/types.h"

// Names compare without regard to case. Answers 0 with
// ERROR_INVALID_PARAMETER for a null or empty name, and with
// ERROR_NOT_ENOUGH_MEMORY once all 0x4000 numbers are taken.
UINT RegisterWindowMessageA(LPCSTR name);
UINT RegisterWindowMessageW(LPCWSTR name);
