// Stands in for the mixer console in the launcher's tests: records how it
// was started in MachineRoot()/console.started ("name=value" lines: the
// command line, the image it was started as, the show state), then writes
// "started\n" to the FIFO the machine setting "console.notify" names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "windows.h"
#include "zelq/machine.h"
#include "zelq/process.h"

int main() {
  char image[MAX_PATH * 2] = "";
  GetModuleFileNameA(nullptr, image, sizeof image);
  const char* show = std::getenv(zelq::kShowWindowVariable);
  {
    std::ofstream out(zelq::MachineRoot() / "console.started", std::ios::trunc);
    out << "cmdline=" << GetCommandLineA() << "\nimage=" << image << "\nshow=" << (show ? show : "") << "\n";
  }
  std::string notify = zelq::MachineSetting("console.notify");
  if (!notify.empty()) {
    int fd = open(notify.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      [[maybe_unused]] auto n = write(fd, "started\n", 8);
      close(fd);
    }
  }
  return 0;
}
