/*
 * Ties one open handle to the engine: the connection takes its name from the calling process when
 * built and has the engine end its sessions when destroyed.
 */
#include "bus_connection.h"

#include <fstream>

namespace zelqbus {

namespace {

std::string ProcessName(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  // A missing or empty entry gives a name such as "process 4211", so the result is not empty.
  return name.empty() ? "process " + std::to_string(pid) : name;
}

}  // namespace

BusConnection::BusConnection(std::shared_ptr<BusEngine> engine, std::shared_ptr<zelq::DeviceCaller> caller)
    : engine_(std::move(engine)), caller_(std::move(caller)), name_(ProcessName(caller_->ProcessId())) {}

// Closed walks the sessions, so it has to run here, before the members are destroyed.
BusConnection::~BusConnection() { engine_->Closed(*this); }

uint64_t BusConnection::CookieOf(uint64_t block) const {
  auto it = sessions.find(block);
  return it == sessions.end() ? 0 : it->second.cookie;
}

}  // namespace zelqbus
