// msiexec: installs and removes products of the machine (msiexec/msiexec.h).
#include <string>
#include <vector>

#include "msiexec/msiexec.h"
#include "windows.h"
#include "zelq/text.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto command = msiexec::ParseCommand(args);
  if (!command) return msiexec::kInvalidCommandLine;
  return msiexec::Run(*command, zelq::Utf8FromUtf16(GetCommandLineW()));
}
