// The requests the engine targets make from an input: each a request
// number, a session block (ours or any address), a value and an argument
// (any number, or the address of an argument block the input fills; its
// first word can point at a status record of ours, as callers' blocks do).
#pragma once
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "ApiCommands.h"
#include "DriverProtocol.h"
#include "fuzz_support.h"

namespace zelqbus::fuzz {

struct Request {
  uint32_t request = 0;
  uint32_t code = 0;  // a control code of its own, when not 0
  uint64_t block = 0;
  uint32_t value = 0;
  uint64_t argument = 0;
  uint32_t outSize = 4;
};

constexpr size_t LargestApiBlock() {
  size_t most = 0;
  for (const ApiCommandInfo& c : kApiCommands) most = c.blockSize > most ? c.blockSize : most;
  return most;
}

// The argument blocks and status records come from pools that live as long
// as the process, and each argument block is as large as a session block:
// the engine writes a caller's memory through a path the address sanitizer
// does not see, and an input may make any address it learnt a session block
// (the engine then writes records there for as long as the session lives).
// A caller that does so damages only itself; the target must not, and here
// the two share one process. So wild addresses stay wild, since the fuzzer
// learns real addresses from the comparisons it sees: every number from the
// input that the engine takes for an address (a block, an argument, and in an
// argument block the status record's and the command's address fields, by
// the command's layout) is cut to its low 16 bits, below the lowest address
// the kernel maps, when it could be one of this process. Below 4 GB is no
// safe place: the address sanitizer keeps its low shadow there.
// A block shorter than an address is no exception: its last bytes and the
// zeros after them are the address. The block's other numbers stay as they
// are.
class RequestScript {
 public:
  explicit RequestScript(uint64_t ourBlock) : ourBlock_(ourBlock) {}

  bool Next(zelq::fuzz::Input& in, Request* out) {
    if (in.Empty() || count_ >= kMostRequests) return false;
    const int n = count_++;
    const uint8_t op = in.Byte();
    const uint8_t how = in.Byte();
    Request r;
    r.request = op & 7;
    if (op & 0x80) r.code = in.Word();
    r.block = (how & 1) ? Wild(in.Wide()) : ourBlock_;
    r.value = in.Word();
    if (how & 2) {
      Slot& block = Arguments()[n];
      std::memset(block.data(), 0, kCleared);
      std::string bytes = in.Bytes(in.Byte() * 2);
      std::memcpy(block.data(), bytes.data(), bytes.size());
      Defang(block.data(), r.value);
      if (how & 4) {
        const uint64_t status = reinterpret_cast<uintptr_t>(&Statuses()[n]);
        std::memcpy(block.data(), &status, sizeof status);
      }
      if (how & 8) {
        // A buffer reference of the input's capacity at 8 pointing into the block's end.
        const uint64_t text = reinterpret_cast<uintptr_t>(block.data() + 256);
        std::memcpy(block.data() + 12 + (how >> 6), &text, sizeof text);
      }
      r.argument = reinterpret_cast<uintptr_t>(block.data());
    } else {
      r.argument = Wild(in.Wide());
    }
    r.outSize = (how & 0x10) ? in.Byte() % 9 : 4;
    *out = r;
    return true;
  }

 private:
  static uint64_t Wild(uint64_t value) { return value < kUserSpaceEnd ? value & (kNeverMapped - 1) : value; }
  static void Defang(uint8_t* block, uint32_t opcode) {
    Cut(block, 0);  // the status record
    const ApiCommandInfo* info = FindApiCommand(opcode);
    for (uint32_t i = 0; info && i < info->fieldCount; ++i) {
      const ApiFieldInfo& f = info->fields[i];
      switch (f.kind) {
        case ApiFieldKind::TextRef:
        case ApiFieldKind::ValueRef:
          Cut(block, f.offset + offsetof(BufferRef, address));
          break;
        case ApiFieldKind::Callback:
        case ApiFieldKind::OutputAddress:
        case ApiFieldKind::BufferAddress:
          Cut(block, f.offset);
          break;
        default:
          break;
      }
    }
  }
  static void Cut(uint8_t* block, size_t offset) {
    uint64_t v;
    std::memcpy(&v, block + offset, sizeof v);
    v = Wild(v);
    std::memcpy(block + offset, &v, sizeof v);
  }

  static constexpr uint64_t kUserSpaceEnd = uint64_t{1} << 47;
  static constexpr uint64_t kNeverMapped = 0x10000;
  // Cleared for each request: what an input can fill and what the engine
  // reads, so that nothing an earlier input left there counts.
  static constexpr size_t kCleared = (LargestApiBlock() > 255 * 2 ? LargestApiBlock() : 255 * 2) + sizeof(uint64_t);

  // One pool per thread, so that threads making requests at once each
  // damage only their own.
  static constexpr int kMostRequests = 32;
  using Slot = std::array<uint8_t, sizeof(SessionBlock)>;
  static std::array<Slot, kMostRequests>& Arguments() {
    static thread_local auto pool = std::make_unique<std::array<Slot, kMostRequests>>();
    return *pool;
  }
  static std::array<ApiStatus, kMostRequests>& Statuses() {
    static thread_local auto pool = std::make_unique<std::array<ApiStatus, kMostRequests>>();
    return *pool;
  }

  uint64_t ourBlock_;
  int count_ = 0;
};

}  // namespace zelqbus::fuzz
