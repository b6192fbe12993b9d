/*
 * Builds bounded UTF-16 text in an array inside the object. The assigning and appending methods
 * write characters until the text ends or 255 are held, dropping the rest without an error, and
 * Sync then terminates the text and refreshes the counted view. A null text adds nothing, and a
 * failed conversion leaves the text empty.
 */
#include "FixedWString.h"

namespace ostrelin {

void FixedWString::Sync() {
  // At 255 characters the terminator takes the array's last element. The view counts bytes without
  // it, so 510.
  text_[length_] = 0;
  view_.Buffer = text_;
  view_.Length = view_.MaximumLength = static_cast<USHORT>(length_ * sizeof(WCHAR));
}

FixedWString& FixedWString::Assign(PCWSTR text) {
  length_ = 0;
  return Append(text);
}

FixedWString& FixedWString::Append(PCWSTR text) {
  for (; text && *text && length_ < kCapacity; ++text) text_[length_++] = *text;
  Sync();
  return *this;
}

FixedWString& FixedWString::AssignGuid(const GUID& guid) {
  UNICODE_STRING s{};
  length_ = 0;
  if (NT_SUCCESS(RtlStringFromGUID(guid, &s))) {
    for (ULONG i = 0; i < s.Length / sizeof(WCHAR) && length_ < kCapacity; ++i) text_[length_++] = s.Buffer[i];
    RtlFreeUnicodeString(&s);
  }
  Sync();
  return *this;
}

FixedWString& FixedWString::AssignAnsi(PCSTR text) {
  ANSI_STRING a;
  RtlInitAnsiString(&a, text);
  UNICODE_STRING s{};
  length_ = 0;
  if (NT_SUCCESS(RtlAnsiStringToUnicodeString(&s, &a, TRUE))) {
    for (ULONG i = 0; i < s.Length / sizeof(WCHAR) && length_ < kCapacity; ++i) text_[length_++] = s.Buffer[i];
    RtlFreeUnicodeString(&s);
  }
  Sync();
  return *this;
}

FixedWString& FixedWString::AppendNumber(LONG number) {
  WCHAR digits[12];
  int n = 0;
  bool negative = number < 0;
  // Negating as unsigned keeps the lowest LONG from overflowing. Digits come out lowest first, so
  // 120 is stored as 0, 2, 1 and copied from the end.
  unsigned long value = negative ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value);
  WCHAR text[13];
  int k = 0;
  if (negative) text[k++] = u'-';
  while (n) text[k++] = digits[--n];
  text[k] = 0;
  return Append(text);
}

FixedWString& FixedWString::Replace(WCHAR from, WCHAR to) {
  for (ULONG i = 0; i < length_; ++i)
    if (text_[i] == from) text_[i] = to;
  return *this;
}

}  // namespace ostrelin
