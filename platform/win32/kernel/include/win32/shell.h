// Shell folders.
#pragma once
#include "win32/types.h"

#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// Writes the folder's path (at most MAX_PATH characters with the NUL) to
// path. Only the folders the programs use are known: others give
// E_INVALIDARG. The folder always exists.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
