// Modules: the system libraries the programs load at run time.
//
// There are no Windows libraries here; LoadLibrary finds the stand-in's own
// built-in modules by file name (case-insensitive, path and ".dll" optional)
// and GetProcAddress answers functions of ours.
#pragma once
#include "win32/types.h"

// A generic function pointer; callers cast it to the function's real type.
typedef void(WINAPI* FARPROC)();

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L

// Takes a reference on the module; null and ERROR_MOD_NOT_FOUND when there is
// no such module. Built in: "msimg32.dll" (AlphaBlend).
HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
inline HMODULE LoadLibrary(LPCSTR name) { return LoadLibraryA(name); }
// The exported function, or null and ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Gives back a reference; false for a handle that holds none.
BOOL FreeLibrary(HMODULE module);
