/*
 * Builds and assigns CString values from C strings, storing null as empty text.
 */
#include "mfc/string.h"

CString::CString(LPCSTR text) : text_(text ? text : "") {}

CString& CString::operator=(LPCSTR text) {
  text_ = text ? text : "";
  return *this;
}
