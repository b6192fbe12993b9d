// The programs' own arguments in their command line.
#pragma once
#include <string>

namespace installers {

// A command line without its first token, the program's name (quoted, or up
// to the first blank), and the blanks after it: what a Windows program's
// entry gets as its arguments.
template <class C>
std::basic_string<C> ArgumentsOf(const std::basic_string<C>& commandLine) {
  auto blank = [](C c) { return c == C(' ') || c == C('\t'); };
  size_t i = 0;
  bool quoted = false;
  for (; i < commandLine.size() && (quoted || !blank(commandLine[i])); ++i)
    if (commandLine[i] == C('"')) quoted = !quoted;
  while (i < commandLine.size() && blank(commandLine[i])) ++i;
  return commandLine.substr(i);
}

}  // namespace installers
