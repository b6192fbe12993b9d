// CString: the class library's 8-bit text value.
#pragma once
#include <string>

#include "win32/types.h"

class CString {
 public:
  CString() = default;
  CString(LPCSTR text);  // null gives an empty text
  CString& operator=(LPCSTR text);

  operator LPCSTR() const { return text_.c_str(); }
  int GetLength() const { return static_cast<int>(text_.size()); }
  BOOL IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }

  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.text_ == (b ? b : ""); }

 private:
  std::string text_;
};
