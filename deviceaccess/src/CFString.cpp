/*
 * Holds a reference-counted copy of a text, cut to kMaxChars; static strings survive even when
 * their count runs out.
 */
#include "CFString.h"

#include <cstring>

CFString::CFString(const char* text) : text_(new char[kMaxChars + 1]) {
  size_t n = strnlen(text, kMaxChars);
  memcpy(text_, text, n);
  text_[n] = 0;
}

CFString::~CFString() { delete[] text_; }

CFString* CFString::Create(const char* text) { return text ? new CFString(text) : nullptr; }

CFString* CFString::CreateStatic(const char* text) {
  CFString* s = Create(text);
  if (s) s->static_ = 1;
  return s;
}

void CFString::Release(CFString* handle) {
  if (!handle) return;
  if (--handle->refCount_ <= 0 && !handle->static_) delete handle;
}

void CFString::Assign(CFString*& handle, const char* text) {
  // Copied before the release, since text may point into the old string.
  CFString* fresh = Create(text);
  Release(handle);
  handle = fresh;
}

void CFString::Share(CFString*& owner, CFString* value) {
  // Taking the reference first keeps value alive when owner already holds it.
  if (value) value->AddRef();
  Release(owner);
  owner = value;
}
