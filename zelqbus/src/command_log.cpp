/*
 * Keeps a bounded history of commands and turns entries into readable text. Add numbers an entry,
 * Amend finds it again by that number to fill in its result, and Since returns the entries after a
 * number the caller has already seen.
 */
#include "zelqbus/command_log.h"

#include "ApiCommands.h"

namespace zelqbus {

std::string DescribeCommand(const LoggedCommand& entry) {
  const ApiCommandInfo* info = FindApiCommand(entry.opcode);
  std::string text = info ? std::string(info->name) : std::to_string(entry.opcode);
  // An unknown opcode shows as its bare number, without fields. Fields that are not Uint32 are
  // passed over.
  for (uint32_t f = 0; info && f < info->fieldCount && f < entry.fields.size(); ++f)
    if (info->fields[f].kind == ApiFieldKind::Uint32) text += " " + std::to_string(entry.fields[f]);
  if (!entry.text.empty()) text += " " + entry.text;
  return text;
}

bool IsQuestion(uint32_t opcode) {
  const ApiCommandInfo* info = FindApiCommand(opcode);
  if (!info) return false;
  const std::string_view name = info->name;
  return name.starts_with("Get") || name.starts_with("Is") || name.starts_with("Has");
}

void CommandLog::Add(LoggedCommand entry) {
  // Numbering goes on when old entries are dropped, so the remaining entries stay in rising order.
  entry.sequence = ++sequence_;
  entries_.push_back(std::move(entry));
  while (entries_.size() > capacity_) entries_.pop_front();
}

void CommandLog::Amend(uint64_t sequence, int32_t code, uint32_t answer) {
  // Searched from the newest back. A number already dropped is ignored.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->sequence != sequence) continue;
    it->code = code;
    it->answer = answer;
    return;
  }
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
