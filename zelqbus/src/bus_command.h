// One command as its handler sees it: the decoded block, the machine, the
// sending session, and the ways to answer. A handler that cannot do its part
// fails the command; the caller then gets the status and nothing changes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ApiCommands.h"
#include "zelqbus/caller_memory.h"
#include "zelqbus/sim_machine.h"

namespace zelqbus {

class BusCommand {
 public:
  BusCommand(SimMachine& machine, CallerMemory& memory, uint64_t session, uint32_t opcode, std::vector<uint8_t> block)
      : machine(machine), memory(memory), session(session), opcode(opcode), block_(std::move(block)) {}

  SimMachine& machine;
  CallerMemory& memory;
  const uint64_t session;  // cookie of the sending session, 0 without one
  const uint32_t opcode;

  const uint8_t* Block() const { return block_.data(); }

  void Answer(uint32_t value) { answer_ = value; }
  uint32_t AnswerValue() const { return failed() ? 0 : answer_; }

  // Fails unless the status is success; answers whether it was.
  bool Check(Status status);
  void Fail(Code code, const char* file) { Check(Status::Error(code, file)); }
  bool failed() const { return !status_.ok(); }
  const Status& status() const { return status_; }

  // Lookups that fail the command (kNoDevice, kUnknownClient) and answer
  // null. A client is found only for the connection that registered it.
  SimDevice* Device(uint64_t id);
  SimDevice* Reachable(uint64_t id);
  Client* ClientById(uint32_t id);

  // Outputs into the caller's memory; each fails the command when the
  // memory cannot be written (kBadParameter).
  void Text(const BufferRef& ref, const std::string& utf8);
  void Text16(const BufferRef& ref, const std::u16string& text);
  void Value(const BufferRef& ref, uint64_t value);
  void Word(uint64_t address, uint32_t value);
  bool Bytes(uint64_t address, const void* data, size_t size);
  // Inputs from the caller's memory; false (and failed) when unreachable.
  bool ReadBytes(uint64_t address, void* data, size_t size);
  bool ReadText(const BufferRef& ref, size_t maxBytes, std::u16string* text);

  // What the command log shows besides the fields.
  std::string loggedText;

  // Done under the lock once the command's outputs reached the caller, for
  // state that may change only then.
  using Delivered = void (*)(SimMachine& machine, uint64_t device);
  Delivered delivered = nullptr;
  uint64_t deliveredDevice = 0;

 private:
  void MemoryFault() { Fail(Code::kBadParameter, file::kTransport); }

  std::vector<uint8_t> block_;
  uint32_t answer_ = 0;
  Status status_;
};

}  // namespace zelqbus
