/*
 * Gives code inside the process its own connection to the bus engine, without a device handle. The
 * constructor registers the connection with the engine; after that, sessions start directly on the
 * engine, and other requests are packed into a DriverRequest and sent through the connection's
 * Control. Both return 0 when no answer was filled in.
 */
#include "zelqbus/kernel_port.h"

#include <cstring>

#include "bus_connection.h"

namespace zelqbus {

KernelPort::KernelPort(std::shared_ptr<BusEngine> engine)
    : engine_(engine), connection_(std::make_unique<BusConnection>(engine, zelq::SelfDeviceCaller())) {
  // The engine's connection set is shared, so it is changed only under the engine's lock.
  std::lock_guard<std::mutex> g(engine_->lock_);
  engine_->connections_.insert(connection_.get());
}

// Defined here because destroying the unique_ptr needs the full BusConnection type.
KernelPort::~KernelPort() = default;

uint32_t KernelPort::StartSession(uint64_t block, uint64_t mark, std::unique_ptr<RecordSink> sink) {
  uint32_t answer = 0;
  engine_->StartKernelSession(*connection_, block, mark, std::move(sink), &answer);
  return answer;
}

uint32_t KernelPort::Request(uint64_t block, uint32_t request, uint64_t value, uint64_t argument) {
  DriverRequest fields;
  std::memset(&fields, 0, sizeof fields);
  fields.block = block;
  fields.value = static_cast<uint32_t>(value);
  fields.argument = argument;
  uint32_t answer = 0;
  uint32_t returned = 0;
  uint32_t error = connection_->Control(request, reinterpret_cast<uintptr_t>(&fields), sizeof fields,
                                        reinterpret_cast<uintptr_t>(&answer), sizeof answer, &returned);
  connection_->Answered();
  // An error or a short answer gives 0, so a caller can't tell those from a real answer of 0.
  return error == 0 && returned == sizeof answer ? answer : 0;
}

}  // namespace zelqbus
