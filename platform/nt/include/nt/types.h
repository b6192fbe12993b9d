// Kernel base types: the Windows widths of win32/types.h, plus the kernel's
// own names.
#pragma once
#include "win32/types.h"

// Data types rather than code: the IN, OUT, OPTIONAL and NTAPI macros below expand to nothing, so
// a signature that uses them compiles as if they were absent.
typedef char CCHAR;
typedef const char* PCSTR;
typedef char* PCHAR;
typedef WCHAR* PWSTR;
typedef WCHAR* PWCH;
typedef const WCHAR* PCWSTR;
typedef UCHAR* PUCHAR;
typedef ULONG* PULONG;
typedef USHORT* PUSHORT;
typedef BOOLEAN* PBOOLEAN;
typedef ULONG_PTR* PULONG_PTR;
typedef SIZE_T* PSIZE_T;
typedef uint64_t ULONG64;
typedef LONGLONG* PLONGLONG;
typedef ULONG ACCESS_MASK;
typedef ULONG DEVICE_TYPE;
typedef LONG KPRIORITY;

typedef UCHAR KIRQL;
typedef KIRQL* PKIRQL;
// Levels are ordered by number, so code compares them with < and >: a delay is allowed at 0 and 1
// but stops the machine at 2.
inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;

typedef CCHAR KPROCESSOR_MODE;
enum _MODE { KernelMode = 0, UserMode = 1 };

#define IN
#define OUT
#define OPTIONAL
#define NTAPI
