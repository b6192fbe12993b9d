// zelqbusd: serves the simulated bus driver to every program of the machine.
//
//   zelqbusd [--manual-clock] [--no-kernel] [--peer-timeout-ms N]
//
// The daemon is the machine's kernel too: the wave driver and the GSIF
// driver run on the interfaces inside it (--no-kernel serves the programs
// only). --peer-timeout-ms is how long a program's connection may wait
// before it sends its request, or stop reading what it is sent (5000).
//
// The machine is $ZELQ_ROOT/zelqbus.conf, or two interfaces without one.
// zelqbusctl is its front panel. Ends on SIGINT, SIGTERM or "zelqbusctl shutdown".
#include <dlfcn.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "brolvane/driver.h"
#include "ostrelin/driver.h"
#include "zelqbus/bus_daemon.h"
#include "zelqbus/door_line.h"
#include "zelqbus/door_server.h"
#include "zelqbusd/kernel_host.h"

namespace {

zelqbus::BusDaemon* g_daemon = nullptr;

// The machine's kernel, with the wave driver on the interfaces.
class Kernel : public zelqbus::BusDaemon::Extension {
 public:
  explicit Kernel(std::unique_ptr<zelqbus::KernelHost> host) : host_(std::move(host)) {}
  bool HandleLine(const std::string& line, std::string* reply) override { return host_->HandleLine(line, reply); }
  void Tick() override { host_->Tick(); }

 private:
  std::unique_ptr<zelqbus::KernelHost> host_;
};

// A driver's image beside the daemon and its one entry.
struct Image {
  void Load(const char* file, const char* entryName, const char* what) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    std::string path = dir.substr(0, dir.rfind('/') + 1) + file;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) entry = reinterpret_cast<PDRIVER_INITIALIZE>(dlsym(handle, entryName));
    if (!entry) std::fprintf(stderr, "zelqbusd: no %s: %s\n", what, dlerror());
  }
  void Close() {
    if (handle) dlclose(handle);
    handle = nullptr;
    entry = nullptr;
  }
  void* handle = nullptr;
  PDRIVER_INITIALIZE entry = nullptr;
};

bool PeerTimeout(const char* text) {
  uint64_t ms = 0;
  if (!zelqbus::ParseDecimal(text, 1, 3600000, &ms)) return false;
  zelqbus::PeerLimits limits = zelqbus::DefaultPeerLimits();
  limits.timeout = std::chrono::milliseconds(ms);
  zelqbus::SetDefaultPeerLimits(limits);
  return true;
}

void OnSignal(int) {
  if (g_daemon) g_daemon->RequestStop();
}

}  // namespace

int main(int argc, char** argv) {
  zelqbus::BusDaemon::Options options;
  bool withKernel = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--manual-clock") == 0) {
      options.manualClock = true;
    } else if (std::strcmp(argv[i], "--no-kernel") == 0) {
      withKernel = false;
    } else if (std::strcmp(argv[i], "--peer-timeout-ms") == 0 && i + 1 < argc && PeerTimeout(argv[++i])) {
      continue;
    } else {
      std::fprintf(stderr, "usage: zelqbusd [--manual-clock] [--no-kernel] [--peer-timeout-ms N]\n");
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
  std::unique_ptr<Kernel> kernel;
  // The drivers' images, beside the daemon.
  Image wave, gsif;
  if (withKernel) {
    wave.Load(kOstrelinImage, "OstrelinDriverEntry", "wave driver");
    gsif.Load(kBrolvaneImage, "BrolvaneDriverEntry", "GSIF driver");
  }
  if (wave.entry) {
    if (auto host = zelqbus::KernelHost::Start(daemon.SharedEngine(), wave.entry, gsif.entry, &error)) {
      kernel = std::make_unique<Kernel>(std::move(host));
      daemon.SetExtension(kernel.get());
    } else {
      std::fprintf(stderr, "zelqbusd: no wave devices: %s\n", error.c_str());
    }
  }
  g_daemon = &daemon;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // The drivers are on the interfaces before the daemon says it serves.
  if (kernel) kernel->Tick();
  if (!daemon.ServeFrontPanel(&error)) {
    std::fprintf(stderr, "zelqbusd: %s\n", error.c_str());
    g_daemon = nullptr;
    daemon.SetExtension(nullptr);
    return 1;
  }
  std::printf("zelqbusd: serving ZelqFWA64\n");
  std::fflush(stdout);
  daemon.Run();
  g_daemon = nullptr;
  daemon.SetExtension(nullptr);
  // The hosts let the drivers go before their images do.
  kernel.reset();
  wave.Close();
  gsif.Close();
  std::printf("zelqbusd: stopped\n");
  return 0;
}
