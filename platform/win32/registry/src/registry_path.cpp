/*
 * Turns the text of a key path into a list of names and moves such a list to its place in the
 * 32-bit view. Names are compared in folded form, so the case a caller writes does not matter
 * there.
 */
#include "registry_path.h"

#include "win32/errors.h"
#include "zelq/text.h"

namespace zelq::reg {
namespace {

constexpr size_t kMaxKeyName = 255;

bool Is(const std::u16string& name, const char* upper) { return Fold(name) == upper; }

// Inserts WOW6432Node at position at unless it is there already.
KeyPath InsertNode(const KeyPath& path, size_t at) {
  if (path.size() > at && Is(path[at], "WOW6432NODE")) return path;
  KeyPath out = path;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), u"WOW6432Node");
  return out;
}

}  // namespace

std::string Fold(const std::u16string& name) { return Utf8FromUtf16(FoldCase(name)); }

uint32_t ParseKeyPath(const char16_t* text, KeyPath* out) {
  out->clear();
  if (!text || !*text) return ERROR_SUCCESS;
  std::u16string s(text);
  while (!s.empty() && s.back() == u'\\') s.pop_back();
  // Text made of backslashes alone is empty by now and is refused, unlike text that was empty from
  // the start.
  if (s.empty() || s.front() == u'\\') return ERROR_BAD_PATHNAME;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(u'\\', start);
    std::u16string name = s.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    out->push_back(std::move(name));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

KeyPath RedirectTo32BitView(Hive hive, const KeyPath& path) {
  if (path.empty() || !Is(path[0], "SOFTWARE")) return path;
  if (path.size() >= 2 && Is(path[1], "CLASSES")) return InsertNode(path, 2);
  // On the machine Software\Foo becomes Software\WOW6432Node\Foo; for the user the same path falls
  // through unchanged, as only Classes is split there.
  if (hive == Hive::Machine) return InsertNode(path, 1);
  return path;
}

}  // namespace zelq::reg
