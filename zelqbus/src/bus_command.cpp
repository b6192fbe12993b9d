/*
 * Helpers here turn a failure into the command's status rather than an error code, so a handler
 * can make several calls and the first failure decides the outcome. Lookups go through the machine
 * and give null when they fail. Reads and writes go through the caller's memory, and a failed one
 * ends in kBadParameter by way of MemoryFault.
 */
#include "bus_command.h"

#include <algorithm>

#include "zelq/text.h"

namespace zelqbus {

bool BusCommand::Check(Status status) {
  // Only the first failure is kept. A later one still makes this return false but leaves the
  // status as it was.
  if (!status.ok() && status_.ok()) status_ = status;
  return status.ok();
}

SimDevice* BusCommand::Device(uint64_t id) {
  SimDevice* d = nullptr;
  return Check(machine.Device(id, &d)) ? d : nullptr;
}

SimDevice* BusCommand::Reachable(uint64_t id) {
  SimDevice* d = nullptr;
  return Check(machine.ReachableDevice(id, &d)) ? d : nullptr;
}

Client* BusCommand::ClientById(uint32_t id) {
  // Another program's client is not there for this one.
  if (!machine.Clients().MayActOn(session, id)) {
    // An id held by a stranger gets the same code as an id that does not exist, so the answer does
    // not tell the two apart.
    Fail(Code::kUnknownClient, file::kClients);
    return nullptr;
  }
  Client* c = nullptr;
  return Check(machine.Clients().Lookup(id, &c)) ? c : nullptr;
}

void BusCommand::Text(const BufferRef& ref, const std::string& utf8) { Text16(ref, zelq::Utf16FromUtf8(utf8)); }

void BusCommand::Text16(const BufferRef& ref, const std::u16string& text) {
  if (!memory.WriteText(ref, text)) MemoryFault();
}

void BusCommand::Value(const BufferRef& ref, uint64_t value) {
  if (!memory.WriteValue(ref, value)) MemoryFault();
}

void BusCommand::Word(uint64_t address, uint32_t value) {
  if (!memory.Write(address, value)) MemoryFault();
}

bool BusCommand::Bytes(uint64_t address, const void* data, size_t size) {
  if (memory.Write(address, data, size)) return true;
  MemoryFault();
  return false;
}

bool BusCommand::ReadBytes(uint64_t address, void* data, size_t size) {
  if (memory.Read(address, data, size)) return true;
  MemoryFault();
  return false;
}

bool BusCommand::ReadText(const BufferRef& ref, size_t maxBytes, std::u16string* text) {
  // The smaller of the caller's capacity and the handler's limit bounds the read: a capacity of
  // 4096 with a limit of 512 reads at most 512 bytes.
  BufferRef bounded{static_cast<uint32_t>(std::min<size_t>(ref.capacity, maxBytes)), ref.address};
  if (memory.ReadText(bounded, text)) return true;
  MemoryFault();
  return false;
}

}  // namespace zelqbus
