#include "zelqbus/command_log.h"

namespace zelqbus {

void CommandLog::Add(LoggedCommand entry) {
  entry.sequence = ++sequence_;
  entries_.push_back(std::move(entry));
  while (entries_.size() > capacity_) entries_.pop_front();
}

std::vector<LoggedCommand> CommandLog::Since(uint64_t after) const {
  std::vector<LoggedCommand> out;
  for (auto& e : entries_)
    if (e.sequence > after) out.push_back(e);
  return out;
}

std::vector<uint32_t> CommandLog::Opcodes() const {
  std::vector<uint32_t> out;
  for (auto& e : entries_) out.push_back(e.opcode);
  return out;
}

}  // namespace zelqbus
