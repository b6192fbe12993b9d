// The engine as the bus driver's kernel entry reaches it: one connection of
// this process carrying the kernel drivers' sessions, addressed by their
// blocks. Commands go through the same decoding as those of programs.
#pragma once
#include <cstdint>
#include <memory>

#include "zelqbus/bus_engine.h"
#include "zelqbus/client_registry.h"

namespace zelqbus {

class BusConnection;

class KernelPort {
 public:
  explicit KernelPort(std::shared_ptr<BusEngine> engine);
  // Ends the sessions still open.
  ~KernelPort();

  // CtlStartSession: mark must be 0xCCCC; records go to the sink. Answers
  // 1 when the session is open, 0 otherwise.
  uint32_t StartSession(uint64_t block, uint64_t mark, std::unique_ptr<RecordSink> sink);
  // Any other request of the kernel entry; 0 when it fails outright.
  uint32_t Request(uint64_t block, uint32_t request, uint64_t value, uint64_t argument);

 private:
  std::shared_ptr<BusEngine> engine_;
  std::unique_ptr<BusConnection> connection_;
};

}  // namespace zelqbus
