/*
 * Moves data to and from a calling program's memory, either at once or, when deferred, by keeping
 * writes until Flush sends them as one list. Texts and values are first checked against the room
 * their reference states. The helpers build on Write and Read, so they need not know which mode is
 * on.
 */
#include "zelqbus/caller_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelqbus {

bool CallerMemory::Write(uint64_t address, const void* from, size_t size) {
  // Fails at once in both modes. For a deferred write, true means only that it was kept; whether
  // it can be done shows in Flush.
  if (!address) return false;
  if (!deferred_) return caller_.WriteMemory(address, from, size);
  // An offset and not a pointer, since bytes_ may move as it grows. Flush makes the pointers when
  // nothing more is added.
  kept_.push_back({address, bytes_.size(), size});
  auto* p = static_cast<const uint8_t*>(from);
  bytes_.insert(bytes_.end(), p, p + size);
  return true;
}

bool CallerMemory::Flush() {
  std::vector<zelq::DeviceCaller::Span> spans;
  spans.reserve(kept_.size());
  for (auto& k : kept_) spans.push_back({k.address, bytes_.data() + k.offset, k.size});
  bool ok = caller_.WriteMemoryList(spans.data(), spans.size());
  // Cleared after a failure too, so a second Flush does not repeat these writes.
  kept_.clear();
  bytes_.clear();
  return ok;
}

bool CallerMemory::WriteText(const BufferRef& ref, const std::u16string& text) {
  size_t room = ref.capacity / sizeof(char16_t);
  if (room == 0) return false;
  // One unit is held back for the terminator: a capacity of 10 bytes has room for 5 units, so a
  // longer text is cut to 4.
  size_t units = std::min(text.size(), room - 1);
  std::vector<char16_t> out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(units));
  out.push_back(0);
  return Write(ref.address, out.data(), out.size() * sizeof(char16_t));
}

bool CallerMemory::WriteValue(const BufferRef& ref, uint64_t value) {
  return ref.capacity >= sizeof value && Write(ref.address, value);
}

bool CallerMemory::ReadText(const BufferRef& ref, std::u16string* text) {
  std::vector<char16_t> in(ref.capacity / sizeof(char16_t));
  if (!Read(ref.address, in.data(), in.size() * sizeof(char16_t))) return false;
  // Text without a terminator fills the whole buffer and is taken in full; an odd last byte is
  // ignored.
  auto end = std::find(in.begin(), in.end(), u'\0');
  text->assign(in.begin(), end);
  return true;
}

bool CallerMemory::WriteStatus(uint64_t address, int32_t code, const std::string& file, bool unterminated) {
  ApiStatus status;
  std::memset(&status, 0, sizeof status);
  // A terminated name leaves at least one zero byte from the memset; an unterminated one may fill
  // the field, with x in what is left.
  size_t n = std::min(file.size(), sizeof status.driverFile - (unterminated ? 0 : 1));
  std::memcpy(status.driverFile, file.data(), n);
  if (unterminated) std::memset(status.driverFile + n, 'x', sizeof status.driverFile - n);
  status.code = code;
  return Write(address, status);
}

}  // namespace zelqbus
