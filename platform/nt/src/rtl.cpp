#include "nt/rtl.h"

namespace {
WCHAR Folded(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; }
}  // namespace

void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  size_t n = 0;
  if (source)
    while (source[n]) ++n;
  destination->Length = static_cast<USHORT>(n * sizeof(WCHAR));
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
  USHORT n = source->Length < destination->MaximumLength ? source->Length : destination->MaximumLength;
  n &= static_cast<USHORT>(~1u);
  std::memmove(destination->Buffer, source->Buffer, n);
  destination->Length = n;
  if (n + sizeof(WCHAR) <= destination->MaximumLength) destination->Buffer[n / sizeof(WCHAR)] = 0;
}
