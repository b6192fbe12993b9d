// Helper program of the device transport tests: serves the echo device or is
// a client of it, and reports on its standard output.
//
//   serve NAME           serves until its standard input ends
//   client NAME HANDLES  opens HANDLES handles, checks each, waits for their
//                        later writes, closes them when its input ends
//   hold NAME            opens one handle and waits to be killed
//   silent NAME COUNT    makes COUNT connections to the device's socket that
//                        never say a word, until its input ends
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "device_transport_echo.h"
#include "windows.h"
#include "zelq/device_server.h"

namespace {

using namespace zelq::testing;

// Flushes each line, because stdout to a pipe is block buffered and a test waiting for "ready"
// would not see it.
void Say(const std::string& line) {
  printf("%s\n", line.c_str());
  fflush(stdout);
}

int Fail(const std::string& what) {
  Say("error " + what + " " + std::to_string(GetLastError()));
  return 1;
}

// Blocks until end of input or a read error, so the parent can end the helper by closing the pipe.
void WaitForInputEnd() {
  char c;
  while (read(0, &c, 1) > 0) {
  }
}

int Serve(const std::string& name) {
  auto provider = std::make_shared<EchoProvider>();
  provider->OnStall([] { Say("stalled"); });
  zelq::DeviceServer server(name, provider);
  if (uint32_t error = server.Start(); error != ERROR_SUCCESS) {
    Say("error start " + std::to_string(error));
    return 1;
  }
  // The thread loops until WaitForLater returns false. It uses provider by reference, so it is
  // joined before Serve returns.
  std::thread completer([&] {
    while (provider->WaitForLater(1, 60000)) provider->FlushLater();
  });
  Say("ready");
  WaitForInputEnd();
  provider->Close();
  completer.join();
  server.Stop();
  return 0;
}

HANDLE Open(const std::string& name) {
  return CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Works in three phases: every handle is opened, checked and given a later request; then each
// event is awaited and its text compared; then the handles stay open until input ends. A failure
// returns at once and leaves open handles to process exit.
int Client(const std::string& name, int count) {
  struct Handle {
    HANDLE device;
    HANDLE event;
    char later[64];
  };
  // Sized once and never grown: the later requests carry the addresses of these buffers, which a
  // reallocation would leave dangling.
  std::vector<Handle> handles(static_cast<size_t>(count));
  std::string me = std::to_string(getpid());
  for (int i = 0; i < count; ++i) {
    Handle& h = handles[static_cast<size_t>(i)];
    h.device = Open(name);
    if (h.device == INVALID_HANDLE_VALUE) return Fail("open");
    std::string text = "handle " + std::to_string(i) + " of " + me;
    char out[64] = {};
    DWORD got = 0;
    // The terminating NUL is sent too, so out can be compared as a C string; "handle 0 of 42"
    // makes 15 bytes.
    if (!DeviceIoControl(h.device, kEcho, text.data(), static_cast<DWORD>(text.size() + 1), out, sizeof out, &got,
                         nullptr) ||
        got != text.size() + 1 || text != out) {
      return Fail("echo");
    }
    uint32_t pid = 0;
    if (!DeviceIoControl(h.device, kWhoAmI, nullptr, 0, &pid, sizeof pid, &got, nullptr) ||
        pid != static_cast<uint32_t>(getpid())) {
      return Fail("whoami");
    }
    // Auto-reset and unsignalled at first, so the wait below blocks until something sets the
    // event.
    h.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EchoLater later{reinterpret_cast<uint64_t>(h.later), reinterpret_cast<uint64_t>(h.event), sizeof h.later};
    if (!DeviceIoControl(h.device, kLater, &later, sizeof later, nullptr, 0, &got, nullptr)) return Fail("later");
  }
  Say("open " + me);
  for (auto& h : handles) {
    if (WaitForSingleObject(h.event, zelq::testing::kEchoHangGuardMs) != WAIT_OBJECT_0) return Fail("wait");
    if ("later " + me != h.later) return Fail("text");
  }
  Say("signalled");
  WaitForInputEnd();
  for (auto& h : handles) {
    CloseHandle(h.device);
    CloseHandle(h.event);
  }
  return 0;
}

// The handle is never closed here, so it is released only when the process ends, by a kill or
// after the end of input.
int Hold(const std::string& name) {
  if (Open(name) == INVALID_HANDLE_VALUE) return Fail("open");
  Say("open");
  WaitForInputEnd();
  return 0;
}

}  // namespace

int Silent(const std::string& name, int count) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Each connection takes a descriptor, so the soft limit is raised to the hard one to allow large
  // counts.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = zelq::DeviceSocketPath(name);
  // The path needs room for its NUL: one exactly as long as sun_path is refused.
  if (path.size() >= sizeof address.sun_path) return Fail("path");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  std::vector<int> held;
  for (int i = 0; i < count; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return Fail("connect");
    held.push_back(fd);
  }
  Say("held " + std::to_string(held.size()));
  WaitForInputEnd();
  for (int fd : held) close(fd);
  return 0;
}

// The argument count must match the mode exactly; otherwise the usage goes to stderr and the exit
// code is 2, distinct from the 1 of a failed run.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "serve") return Serve(args[1]);
  if (args.size() == 3 && args[0] == "client") return Client(args[1], std::stoi(args[2]));
  if (args.size() == 2 && args[0] == "hold") return Hold(args[1]);
  if (args.size() == 3 && args[0] == "silent") return Silent(args[1], std::stoi(args[2]));
  fprintf(stderr, "usage: device_transport_helper serve|client|hold|silent NAME [COUNT]\n");
  return 2;
}
