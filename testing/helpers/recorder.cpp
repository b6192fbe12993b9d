// Stands in for a started program: records what it was started with in
// MachineRoot()/recorded as NUL-terminated "key=value" entries, then
// optionally reports and waits, and ends with the code the machine setting
// "recorder.exit" gives.
//
// Settings: "recorder.notify" a FIFO to write "done\n" to once recorded;
// "recorder.hold" a FIFO to read one byte from before ending.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "windows.h"
#include "zelq/machine.h"
#include "zelq/process.h"
#include "zelq/text.h"

int main(int argc, char** argv) {
  std::string record;
  auto add = [&](const std::string& key, const std::string& value) { record += key + "=" + value + '\0'; };
  for (int i = 0; i < argc; ++i) add("argv", argv[i]);
  add("cmdline", zelq::Utf8FromUtf16(GetCommandLineW()));
  add("cmdlineA", GetCommandLineA());
  char module[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  const char* show = getenv(zelq::kShowWindowVariable);
  const char* leftover = getenv(zelq::kCommandLineVariable);
  add("module", module);
  add("show", show ? show : "none");
  add("leftover", leftover ? leftover : "none");
  char cwd[4096] = "";
  add("cwd", getcwd(cwd, sizeof cwd) ? cwd : "");
  auto root = zelq::MachineRoot();
  {
    std::ofstream out(root / "recorded.tmp", std::ios::binary | std::ios::trunc);
    out << record;
  }
  rename((root / "recorded.tmp").c_str(), (root / "recorded").c_str());

  std::string notify = zelq::MachineSetting("recorder.notify");
  if (!notify.empty()) {
    int fd = open(notify.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      [[maybe_unused]] auto n = write(fd, "done\n", 5);
      close(fd);
    }
  }
  std::string hold = zelq::MachineSetting("recorder.hold");
  if (!hold.empty()) {
    int fd = open(hold.c_str(), O_RDONLY | O_CLOEXEC);
    char c;
    if (fd >= 0) [[maybe_unused]]
      auto n = read(fd, &c, 1);
  }
  return atoi(zelq::MachineSetting("recorder.exit", "0").c_str());
}
