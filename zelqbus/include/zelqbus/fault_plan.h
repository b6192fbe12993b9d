// Faults the front panel and tests ask the driver to show: a chosen status
// and driver file for an opcode, a forced answer, a command that quietly
// does nothing, a refused handshake, a probe answering 0, a session that
// will not start, no device at all.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zelqbus {

struct Fault {
  int32_t code = 0;                // nonzero: the command fails with it and changes nothing
  std::string file;                // driver file text written with the code
  bool unterminatedFile = false;   // fill all 80 bytes of the file text, no terminator
  std::optional<uint32_t> answer;  // the command's result instead of its own
  bool ignore = false;             // succeed without doing anything
  uint32_t times = 0;              // calls it applies to; 0 = until cleared
};

class FaultPlan {
 public:
  void Set(uint32_t opcode, const Fault& fault) { faults_[opcode] = fault; }
  void Clear(uint32_t opcode) { faults_.erase(opcode); }
  // Clears the per-opcode faults and the session faults alike.
  void ClearAll();
  // The fault for this call of the opcode, counted down.
  std::optional<Fault> Take(uint32_t opcode);
  const std::map<uint32_t, Fault>& Faults() const { return faults_; }

  // Answer of the version handshake (19 or 20 refuse it).
  uint32_t handshakeAnswer = 0;
  // The probe for composed control codes answers 0.
  bool probeAnswersZero = false;
  // Starting a session answers 0.
  bool refuseSession = false;
  // The device cannot be opened at all.
  bool noDevice = false;

 private:
  std::map<uint32_t, Fault> faults_;
};

}  // namespace zelqbus
