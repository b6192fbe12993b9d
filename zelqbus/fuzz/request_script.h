// The requests the engine targets make from an input: each a request
// number, a session block (ours or any address), a value and an argument
// (any number, or the address of an argument block the input fills; its
// first word can point at a status record of ours, as callers' blocks do).
#pragma once
#include <cstring>
#include <vector>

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

class RequestScript {
 public:
  explicit RequestScript(uint64_t ourBlock) : ourBlock_(ourBlock) {}

  bool Next(zelq::fuzz::Input& in, Request* out) {
    if (in.Empty() || count_++ >= 32) return false;
    const uint8_t op = in.Byte();
    const uint8_t how = in.Byte();
    Request r;
    r.request = op & 7;
    if (op & 0x80) r.code = in.Word();
    r.block = (how & 1) ? in.Wide() : ourBlock_;
    r.value = in.Word();
    if (how & 2) {
      std::vector<uint8_t>& block = arguments_.emplace_back(512, 0);
      std::string bytes = in.Bytes(in.Byte() * 2);
      std::memcpy(block.data(), bytes.data(), bytes.size());
      if (how & 4) {
        const uint64_t status = reinterpret_cast<uintptr_t>(&statuses_.emplace_back());
        std::memcpy(block.data(), &status, sizeof status);
      }
      if (how & 8) {
        // A buffer reference of the input's capacity at 8 pointing into the block's end.
        const uint64_t text = reinterpret_cast<uintptr_t>(block.data() + 256);
        std::memcpy(block.data() + 12 + (how >> 6), &text, sizeof text);
      }
      r.argument = reinterpret_cast<uintptr_t>(block.data());
    } else {
      r.argument = in.Wide();
    }
    r.outSize = (how & 0x10) ? in.Byte() % 9 : 4;
    *out = r;
    return true;
  }

 private:
  uint64_t ourBlock_;
  int count_ = 0;
  // Kept until the script ends: a session may hold a status address.
  std::vector<std::vector<uint8_t>> arguments_;
  std::vector<ApiStatus> statuses_;
};

}  // namespace zelqbus::fuzz
