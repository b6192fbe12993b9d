// The registry: keys, values and the 32-bit view.
//
// One registry per simulated machine, shared by every process of it. Key and
// value names compare without regard to case and keep the case they were
// created with. Values keep their type and exact bytes; the A functions turn
// text values and names from and to the ANSI code page, the W functions take
// UTF-16 as it is. The calls answer a Win32 error code (ERROR_SUCCESS on
// success) and leave the last error alone.
//
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes. With
// KEY_WOW64_32KEY a path below HKLM\SOFTWARE (HKCR and the user's
// Software\Classes likewise) is redirected to a separate WOW6432Node subtree,
// so the 32-bit and the native view do not see each other's keys; without
// it, or with KEY_WOW64_64KEY, the native view is used.
//
// Writes below HKEY_LOCAL_MACHINE need an administrator (machine setting
// "user.admin", "1" by default): for anyone else opening such a key for
// writing, creating, setting or deleting answers ERROR_ACCESS_DENIED.
#pragma once
#include "win32/types.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;
struct _FILETIME;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000002u))))

// Value types
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Access rights
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ (READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY)
#define KEY_EXECUTE KEY_READ
#define KEY_WRITE (READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY)
#define KEY_ALL_ACCESS                                                                                      \
  (DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | \
   KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK)

// Options and dispositions of RegCreateKeyEx
#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Creates subKey below key (with any missing keys between) or opens it when it
// exists; *disposition tells which. An empty subKey opens key itself.
// Creating needs KEY_CREATE_SUB_KEY on key. The new handle has the rights
// asked for in access. Volatile keys are kept like the others.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        const LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        const LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// Opens an existing key (ERROR_FILE_NOT_FOUND when it is missing). A null or
// empty subKey opens a new handle to key itself.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Closes a handle; closing a predefined key does nothing and succeeds.
LSTATUS RegCloseKey(HKEY key);

// Reads a value (null or empty name: the default value). With data null the
// size is stored in *size; when *size is too small the answer is
// ERROR_MORE_DATA with the size needed in *size. type may be null. The A form
// answers text values in the ANSI code page, sizes counted in its bytes.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// Stores size bytes of data as the value's type and bytes. A text value
// through the A form is converted byte by byte to UTF-16, so a size that
// counts the terminator stores the UTF-16 terminator too.
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

// The name of subkey number index, in alphabetical order without regard to
// case; ERROR_NO_MORE_ITEMS past the last. *nameSize holds the buffer's
// capacity in characters and gets the name's length without the terminator;
// a name that does not fit answers ERROR_MORE_DATA. Keys have no class: a
// class buffer gets the empty text. lastWrite is not filled in.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                      LPDWORD classSize, _FILETIME* lastWrite);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classSize, _FILETIME* lastWrite);

// Deletes subKey with its values (the native view; RegDeleteKeyEx takes the
// view in access). A key that has subkeys is not deleted: ERROR_ACCESS_DENIED.
// An empty subKey deletes key itself. Open handles to a deleted key answer
// ERROR_KEY_DELETED.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS RegDeleteKeyExA(HKEY key, LPCSTR subKey, REGSAM access, DWORD reserved);
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM access, DWORD reserved);

// The old default-value calls. RegSetValue creates subKey when needed and
// stores data as its REG_SZ default value with the terminator; the size is
// taken from the text, size is not read. type must be REG_SZ.
LSTATUS RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size);
LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD size);
// Reads subKey's default value (the size protocol of RegQueryValueEx, sizes
// in bytes). A key without a default value answers the empty text.
LSTATUS RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG size);
LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG size);
