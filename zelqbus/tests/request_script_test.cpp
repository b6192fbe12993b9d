// The engine's fuzz target shares its process with the engine, which writes
// wherever a caller's block points. The requests it makes from an input must
// never point the engine at this process's own memory, or an input that
// learnt an address overwrites the target's heap.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ApiCommands.h"
#include "request_script.h"

namespace zelqbus::fuzz {
namespace {

// The address ranges this process can read or write.
class Mappings {
 public:
  Mappings() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      uint64_t from = 0, to = 0;
      char read = '-', write = '-';
      if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %c%c", &from, &to, &read, &write) == 4 &&
          (read == 'r' || write == 'w'))
        ranges_.push_back({from, to});
    }
  }
  bool Has(uint64_t address) const {
    for (const auto& [from, to] : ranges_)
      if (address >= from && address < to) return true;
    return false;
  }
  size_t Count() const { return ranges_.size(); }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
};

// One CtlCallApi request of the opcode whose argument block is `bytes`.
std::vector<uint8_t> CallWithBlock(uint32_t opcode, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> in = {CtlCallApi, 2};
  for (int i = 0; i < 4; ++i) in.push_back(static_cast<uint8_t>(opcode >> (8 * i)));
  in.push_back(static_cast<uint8_t>(bytes.size() / 2));
  in.insert(in.end(), bytes.begin(), bytes.end());
  return in;
}

Request Only(const std::vector<uint8_t>& input) {
  zelq::fuzz::Input in(input.data(), input.size());
  RequestScript script(0x1000);
  Request r;
  EXPECT_TRUE(script.Next(in, &r));
  return r;
}

TEST(RequestScript, NoAddressOfThisProcessReachesTheEngineFromTheInput) {
  auto heap = std::make_unique<uint64_t[]>(4);
  const uint64_t ours[] = {reinterpret_cast<uintptr_t>(heap.get()), reinterpret_cast<uintptr_t>(&heap),
                           reinterpret_cast<uintptr_t>(&CallWithBlock)};
  struct Row {
    const char* what;
    uint32_t opcode;
    size_t at;    // where the address starts
    size_t size;  // bytes of the block (even)
  };
  const uint32_t kGetSetupSnapshot = 29, kGetInputName = 57;
  const uint32_t text = ApiFieldOffset(kGetInputName, "text") + offsetof(BufferRef, address);
  const uint32_t buffer = ApiFieldOffset(kGetSetupSnapshot, "buffer");
  const uint32_t size = ApiFieldOffset(kGetSetupSnapshot, "size");
  const Mappings mapped;
  ASSERT_GT(mapped.Count(), 0u);
  const Row rows[] = {
      {"the status record's, cut by the block's end", 7, 0, 6},
      {"the status record's, whole", 7, 0, 8},
      {"the status record's, among other numbers", kGetInputName, 0, 40},
      {"a text buffer's", kGetInputName, text, text + 8},
      {"a text buffer's, cut by the block's end", kGetInputName, text, text + 6},
      {"a buffer's", kGetSetupSnapshot, buffer, 40},
      {"an output word's", kGetSetupSnapshot, size, size + 6},
  };
  for (uint64_t address : ours) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << row.what << " " << std::hex << address);
      std::vector<uint8_t> bytes(row.size, 0x11);
      std::memcpy(bytes.data() + row.at, &address, std::min<size_t>(8, row.size - row.at));
      const Request r = Only(CallWithBlock(row.opcode, bytes));
      ASSERT_NE(r.argument, 0u);
      const auto* block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(r.argument));
      uint64_t v;
      std::memcpy(&v, block + row.at, sizeof v);
      EXPECT_FALSE(mapped.Has(v)) << std::hex << v;
    }
  }
  // The session block and the argument as bare numbers.
  std::vector<uint8_t> in = {CtlCallApi, 1};
  for (int i = 0; i < 8; ++i) in.push_back(static_cast<uint8_t>(ours[0] >> (8 * i)));
  in.insert(in.end(), 4, 0);
  for (int i = 0; i < 8; ++i) in.push_back(static_cast<uint8_t>(ours[0] >> (8 * i)));
  const Request wild = Only(in);
  EXPECT_FALSE(mapped.Has(wild.block));
  EXPECT_FALSE(mapped.Has(wild.argument));
}

// Made safe, a block still carries what the input put in it: the numbers
// that are not addresses reach the commands as they are.
TEST(RequestScript, ArgumentBlocksKeepTheInputsNumbers) {
  std::vector<uint8_t> bytes(40);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 4 == 0 ? 0x21 + i : i);
  const uint32_t kUnregisterClient = 7;
  const Request r = Only(CallWithBlock(kUnregisterClient, bytes));
  const auto* block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(r.argument));
  EXPECT_EQ(std::vector<uint8_t>(block + 8, block + bytes.size()),
            std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
  EXPECT_EQ(r.value, kUnregisterClient);
  EXPECT_EQ(r.request, uint32_t{CtlCallApi});
}

}  // namespace
}  // namespace zelqbus::fuzz
