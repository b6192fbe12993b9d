/*
 * Hands out planned faults by opcode.
 */
#include "zelqbus/fault_plan.h"

namespace zelqbus {

void FaultPlan::ClearAll() {
  faults_.clear();
  handshakeAnswer = 0;
  probeAnswersZero = false;
  refuseSession = false;
  noDevice = false;
}

std::optional<Fault> FaultPlan::Take(uint32_t opcode) {
  auto it = faults_.find(opcode);
  if (it == faults_.end()) return std::nullopt;
  Fault f = it->second;
  // With times at 2 the second Take removes the fault; at 0 it never runs out.
  if (it->second.times && --it->second.times == 0) faults_.erase(it);
  return f;
}

}  // namespace zelqbus
