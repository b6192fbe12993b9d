#include "pastrevo/SetupMode.h"

#include <vector>

namespace pastrevo {
namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::vector<std::u16string> Split(const std::u16string& text) {
  std::vector<std::u16string> out;
  std::u16string current;
  bool quoted = false, any = false;
  for (char16_t c : text) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if (Blank(c) && !quoted) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

}  // namespace

SetupMode SetupModeFromArguments(const std::u16string& arguments) {
  for (const std::u16string& arg : Split(arguments))
    if (arg == u"InstallDriver" || arg == u"/InstallDriver" || arg == u"-InstallDriver") return SetupMode::kInstall;
  return SetupMode::kUninstall;
}

}  // namespace pastrevo
