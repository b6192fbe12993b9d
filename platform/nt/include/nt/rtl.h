// Run-time library: counted UTF-16 strings and memory helpers.
#pragma once
#include <cstring>

#include "nt/status.h"
#include "win32/guid.h"

typedef struct _UNICODE_STRING {
  USHORT Length;         // bytes, without a terminator
  USHORT MaximumLength;  // bytes of Buffer
  PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

// Points the string at a terminated text (null: the empty string).
void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);
// Compares by length and content, optionally ignoring case (ASCII letters).
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
// Copies what fits into destination's buffer; terminates when room is left.
void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source);

inline void RtlZeroMemory(void* destination, SIZE_T length) { std::memset(destination, 0, length); }
inline void RtlFillMemory(void* destination, SIZE_T length, UCHAR fill) { std::memset(destination, fill, length); }
inline void RtlCopyMemory(void* destination, const void* source, SIZE_T length) {
  std::memcpy(destination, source, length);
}
inline void RtlMoveMemory(void* destination, const void* source, SIZE_T length) {
  std::memmove(destination, source, length);
}

typedef struct _STRING {
  USHORT Length;
  USHORT MaximumLength;
  PCHAR Buffer;
} ANSI_STRING, *PANSI_STRING;
typedef const ANSI_STRING* PCANSI_STRING;

void RtlInitAnsiString(PANSI_STRING destination, PCSTR source);
// Windows-1252 to UTF-16; allocate: the buffer comes from the pool (free it
// with RtlFreeUnicodeString), else it must fit destination's.
NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING destination, PCANSI_STRING source, BOOLEAN allocate);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, in a pool buffer.
NTSTATUS RtlStringFromGUID(const GUID& guid, PUNICODE_STRING text);
void RtlFreeUnicodeString(PUNICODE_STRING text);
