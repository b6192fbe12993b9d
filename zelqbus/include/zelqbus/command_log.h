// The driver's record of the commands it was sent, newest last, bounded.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zelqbus {

struct LoggedCommand {
  uint64_t sequence = 0;  // numbers every command since the machine started
  uint64_t session = 0;   // cookie of the sending session
  uint32_t opcode = 0;
  std::vector<uint64_t> fields;  // number fields in block order (addresses as sent)
  std::string text;              // a text the command carried, as UTF-8
  int32_t code = 0;              // status code answered
  uint32_t answer = 0;
};

// A command as tests compare it: "Name number ... text", with the 32-bit
// number fields in block order and the text it carried, if any.
std::string DescribeCommand(const LoggedCommand& entry);
// Whether the command only asks the driver (Get..., Is..., Has...).
bool IsQuestion(uint32_t opcode);

class CommandLog {
 public:
  explicit CommandLog(size_t capacity = 4096) : capacity_(capacity) {}

  // Stamps the sequence number and keeps the entry; the oldest entries go
  // once the log is full.
  void Add(LoggedCommand entry);
  // Corrects the outcome of an entry still kept (a command whose answer
  // could not be delivered after all).
  void Amend(uint64_t sequence, int32_t code, uint32_t answer);
  // Entries with a sequence number above `after`.
  std::vector<LoggedCommand> Since(uint64_t after) const;
  std::vector<uint32_t> Opcodes() const;
  uint64_t LastSequence() const { return sequence_; }
  size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  size_t capacity_;
  uint64_t sequence_ = 0;
  std::deque<LoggedCommand> entries_;
};

}  // namespace zelqbus
