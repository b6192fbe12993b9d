/*
 * Builds, compares, copies and converts counted strings, whose lengths are in bytes and whose
 * terminator is optional. The Init routines only point at the caller's text, while the GUID
 * conversion, and the ANSI one on request, take their buffer from the pool under one tag.
 * RtlFreeUnicodeString gives back such pool buffers and must not be used on borrowed text, which
 * would stop the kernel.
 */
#include "nt/rtl.h"

#include <cstdio>

#include "nt/pool.h"
#include "zelq/ansi.h"

namespace {
// Folds ASCII letters only; an accented letter matches nothing but itself, even when case is
// ignored.
WCHAR Folded(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; }
}  // namespace

void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  size_t n = 0;
  if (source)
    while (source[n]) ++n;
  // For "abc" Length is 6 and MaximumLength 8. A null source gives an empty string with a null
  // buffer.
  destination->Length = static_cast<USHORT>(n * sizeof(WCHAR));
  // The string borrows the caller's text (no copy): MaximumLength counts the
  // terminator, which Length never does.
  destination->MaximumLength = source ? static_cast<USHORT>(destination->Length + sizeof(WCHAR)) : 0;
  destination->Buffer = const_cast<PWSTR>(source);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  if (a->Length != b->Length) return FALSE;
  for (size_t i = 0; i < a->Length / sizeof(WCHAR); ++i) {
    WCHAR x = a->Buffer[i], y = b->Buffer[i];
    if (caseInsensitive ? Folded(x) != Folded(y) : x != y) return FALSE;
  }
  return TRUE;
}

void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source) {
  if (!source) {
    destination->Length = 0;
    return;
  }
  // Copying truncates silently to the destination's room (there is no status
  // to report it) and never splits a character.
  USHORT n = source->Length < destination->MaximumLength ? source->Length : destination->MaximumLength;
  // Rounds down to whole WCHARs: with room for 7 bytes and a source of 10, n goes from 7 to 6.
  n &= static_cast<USHORT>(~1u);
  std::memmove(destination->Buffer, source->Buffer, n);
  destination->Length = n;
  // The terminator is written only if it fits, so a full destination has none and readers must go
  // by Length.
  if (n + sizeof(WCHAR) <= destination->MaximumLength) destination->Buffer[n / sizeof(WCHAR)] = 0;
}

namespace {
// Allocation and release must share this tag, as the pool stops on a mismatch.
constexpr ULONG kStringTag = ZelqPoolTag("RtlS");
}

void RtlInitAnsiString(PANSI_STRING destination, PCSTR source) {
  size_t n = source ? std::strlen(source) : 0;
  destination->Length = static_cast<USHORT>(n);
  destination->MaximumLength = source ? static_cast<USHORT>(n + 1) : 0;
  destination->Buffer = const_cast<PCHAR>(source);
}

NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING destination, PCANSI_STRING source, BOOLEAN allocate) {
  std::u16string wide = zelq::Utf16FromAnsi(std::string_view(source->Buffer, source->Length));
  size_t bytes = wide.size() * sizeof(WCHAR);
  // Keeps the size with its terminator within a USHORT: at most 32766 characters pass.
  if (bytes + sizeof(WCHAR) > 0xFFFF) return STATUS_INVALID_PARAMETER;
  if (allocate) {
    destination->Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), kStringTag));
    if (!destination->Buffer) return STATUS_INSUFFICIENT_RESOURCES;
    destination->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
  } else if (destination->MaximumLength < bytes) {
    // Unlike RtlCopyUnicodeString, conversion refuses rather than truncate.
    return STATUS_BUFFER_OVERFLOW;
  }
  std::memcpy(destination->Buffer, wide.data(), bytes);
  destination->Length = static_cast<USHORT>(bytes);
  if (bytes + sizeof(WCHAR) <= destination->MaximumLength) destination->Buffer[wide.size()] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS RtlStringFromGUID(const GUID& guid, PUNICODE_STRING text) {
  char narrow[40];
  std::snprintf(narrow, sizeof narrow, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  // Two braces, four hyphens and 32 hex digits. The loop below runs to kChars inclusive to copy
  // the terminator too.
  constexpr size_t kChars = 38;
  text->Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, (kChars + 1) * sizeof(WCHAR), kStringTag));
  if (!text->Buffer) return STATUS_INSUFFICIENT_RESOURCES;
  for (size_t i = 0; i <= kChars; ++i) text->Buffer[i] = static_cast<WCHAR>(narrow[i]);
  text->Length = kChars * sizeof(WCHAR);
  text->MaximumLength = (kChars + 1) * sizeof(WCHAR);
  return STATUS_SUCCESS;
}

void RtlFreeUnicodeString(PUNICODE_STRING text) {
  if (text->Buffer) ExFreePoolWithTag(text->Buffer, kStringTag);
  // Clearing the buffer makes a second call on the same string harmless.
  text->Buffer = nullptr;
  text->Length = text->MaximumLength = 0;
}
