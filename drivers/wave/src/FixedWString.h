// A UTF-16 text of at most 255 characters with its counted-string view;
// every name and key path of the driver. A new one holds "EMPTY".
#pragma once
#include "kcommon.h"

namespace ostrelin {

class FixedWString {
 public:
  static constexpr ULONG kCapacity = 255;
  FixedWString() { Assign(u"EMPTY"); }

  FixedWString& Assign(PCWSTR text);
  FixedWString& AssignGuid(const GUID& guid);
  FixedWString& AssignAnsi(PCSTR text);
  FixedWString& Append(PCWSTR text);
  FixedWString& Append(const FixedWString& text) { return Append(text.Text()); }
  FixedWString& AppendNumber(LONG number);
  FixedWString& Replace(WCHAR from, WCHAR to);

  PCWSTR Text() const { return text_; }
  ULONG Length() const { return length_; }
  PUNICODE_STRING Unicode() { return &view_; }

 private:
  void Sync();
  WCHAR text_[kCapacity + 1];
  ULONG length_;
  UNICODE_STRING view_;
};

}  // namespace ostrelin
