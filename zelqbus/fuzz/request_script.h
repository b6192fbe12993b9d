// The requests the engine targets make from an input: each a request
// number, a session block (ours or any address), a value and an argument
// (any number, or the address of an argument block the input fills; its
// first word can point at a status record of ours, as callers' blocks do).
#pragma once
#include <array>
#include <cstring>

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

// The argument blocks and status records come from pools that live as long
// as the process, and each argument block is as large as a session block:
// the engine writes a caller's memory through a path the address sanitizer
// does not see, and an input may make any address it learnt a session block
// (the engine then writes records there for as long as the session lives).
// A caller that does so damages only itself; the target must not. So wild
// addresses stay wild: every number from the input that could be an address
// of this process (above 4 GB) is cut to its low 32 bits, where nothing is
// mapped, since the fuzzer learns real addresses from the comparisons it
// sees.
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
      std::memset(block.data(), 0, 512);
      std::string bytes = in.Bytes(in.Byte() * 2);
      std::memcpy(block.data(), bytes.data(), bytes.size());
      Defang(block.data(), bytes.size());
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
  static uint64_t Wild(uint64_t value) { return value & 0xFFFFFFFFu; }
  // Cuts every 64-bit number at any offset of the bytes that could be an
  // address of ours.
  static void Defang(uint8_t* bytes, size_t size) {
    for (size_t i = 0; i + 8 <= size; ++i) {
      uint64_t v;
      std::memcpy(&v, bytes + i, sizeof v);
      if (v > 0xFFFFFFFFu) std::memset(bytes + i + 4, 0, 4);
    }
  }

  static constexpr int kMostRequests = 32;
  using Slot = std::array<uint8_t, sizeof(SessionBlock)>;
  static std::array<Slot, kMostRequests>& Arguments() {
    static auto* pool = new std::array<Slot, kMostRequests>();
    return *pool;
  }
  static std::array<ApiStatus, kMostRequests>& Statuses() {
    static auto* pool = new std::array<ApiStatus, kMostRequests>();
    return *pool;
  }

  uint64_t ourBlock_;
  int count_ = 0;
};

}  // namespace zelqbus::fuzz
