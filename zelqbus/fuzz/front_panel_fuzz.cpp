// The daemon's control socket: command lines as any program of the user can
// send them, through the socket (the first line) and to the front panel
// that answers them (every line).
#include <memory>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "zelqbus/bus_engine.h"
#include "zelqbus/control_socket.h"
#include "zelqbus/front_panel.h"
#include "zelqbus/sim_config.h"

namespace {

std::shared_ptr<zelqbus::BusEngine> g_engine;
std::unique_ptr<zelqbus::FrontPanel> g_panel;
std::unique_ptr<zelqbus::ControlServer> g_server;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  std::string error;
  g_engine = zelqbus::BusEngine::Create(zelqbus::SimConfig::Default(), &error);
  if (!g_engine) abort();
  g_panel = std::make_unique<zelqbus::FrontPanel>(g_engine);
  // The socket's own framing; what it hands on is the panel's, tried below.
  g_server = std::make_unique<zelqbus::ControlServer>([](const std::string& line) { return line; });
  if (!g_server->Start(&error)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string reply;
  if (size > 0 && data[0] == '!') zelqbus::SendControl(text.substr(1), &reply);
  std::istringstream lines(text);
  std::string line;
  for (int n = 0; n < 16 && std::getline(lines, line); ++n) g_panel->Run(line);
  return 0;
}
