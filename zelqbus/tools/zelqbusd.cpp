// zelqbusd: serves the simulated bus driver to every program of the machine.
//
//   zelqbusd [--manual-clock]
//
// The machine is $ZELQ_ROOT/zelqbus.conf, or two interfaces without one.
// zelqbusctl is its front panel. Ends on SIGINT, SIGTERM or "zelqbusctl shutdown".
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "zelqbus/bus_daemon.h"

namespace {

zelqbus::BusDaemon* g_daemon = nullptr;

void OnSignal(int) {
  if (g_daemon) g_daemon->RequestStop();
}

}  // namespace

int main(int argc, char** argv) {
  zelqbus::BusDaemon::Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--manual-clock") == 0) {
      options.manualClock = true;
    } else {
      std::fprintf(stderr, "usage: zelqbusd [--manual-clock]\n");
      return 2;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  // Every open handle of every program is a descriptor here.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  zelqbus::BusDaemon daemon;
  std::string error;
  if (!daemon.Start(options, &error)) {
    std::fprintf(stderr, "zelqbusd: %s\n", error.c_str());
    return 1;
  }
  g_daemon = &daemon;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("zelqbusd: serving ZelqFWA64\n");
  std::fflush(stdout);
  daemon.Run();
  g_daemon = nullptr;
  std::printf("zelqbusd: stopped\n");
  return 0;
}
