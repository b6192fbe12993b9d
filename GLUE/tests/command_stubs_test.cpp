// The setup program's stubs send what the command table lays out (the
// table itself is checked field by field beside the protocol).
#include <cstring>
#include <map>
#include <type_traits>

#include "glue_fixture.h"

namespace {

// decltype leaves both calls unevaluated, so the null arguments are never used; only the return
// types are checked, void for a command without an answer.
static_assert(std::is_void_v<decltype(stubs::GetDriverVersion(nullptr, nullptr))>);
static_assert(std::is_same_v<decltype(stubs::RegisterClient(nullptr, 0, nullptr, 0)), uint32_t>);

// Copies with memcpy because fields may be unaligned: the 64-bit cookie below sits at offset 36.
// There is no bounds check, so assert the block's size first.
template <class T>
T At(const std::vector<uint8_t>& block, size_t offset) {
  T value{};
  std::memcpy(&value, block.data() + offset, sizeof value);
  return value;
}

using StubTest = GlueTest;

TEST_F(StubTest, BlocksOfRegisterClientAndGetDeviceStringAndAnIgnoredAnswer) {
  // The answer carries the opcode, so the 0xA006 expected below proves that opcode 6 was sent and
  // its result handed back unchanged.
  fake_->SetHandler([](const FakeBusDriver::Command& c, zelq::DeviceCaller&) { return 0xA000 + c.opcode; });
  ApiStatus status{};
  CallbackDescriptor callback{0x1111222233334444ull, 0x5555666677778888ull, 0};
  EXPECT_EQ(stubs::RegisterClient(&status, 3, &callback, 0xC00C1Eull), 0xA006u);
  char16_t text[32];
  BufferRef ref{sizeof text, ApiAddress(text)};
  stubs::GetDeviceString(&status, 0x0001F2000000AB01ull, 1, &ref);
  // The driver answers nonzero; the stub has nothing to hand back.
  stubs::UnregisterClient(&status, 7);

  std::map<uint32_t, std::vector<uint8_t>> blocks;
  for (const auto& r : fake_->Requests())
    if (r.number == CtlCallApi && r.value != 0) blocks[r.value] = r.args;

  const std::vector<uint8_t>& reg = blocks[Op(ApiOpcode::RegisterClient)];
  // 8 bytes of status address, 4 of mode, 24 of descriptor and 8 of cookie, without padding.
  ASSERT_EQ(reg.size(), 44u);
  EXPECT_EQ(At<uint64_t>(reg, 0), ApiAddress(&status));
  EXPECT_EQ(At<uint32_t>(reg, 8), 3u);
  EXPECT_EQ(0, std::memcmp(reg.data() + 12, &callback, sizeof callback));
  EXPECT_EQ(At<uint64_t>(reg, 36), 0xC00C1Eull);

  const std::vector<uint8_t>& str = blocks[Op(ApiOpcode::GetDeviceString)];
  // 8 bytes of status address, 8 of device id, 4 for the third field and 12 for the buffer
  // reference.
  ASSERT_EQ(str.size(), 32u);
  EXPECT_EQ(At<uint64_t>(str, 8), 0x0001F2000000AB01ull);
  EXPECT_EQ(At<uint32_t>(str, 16), 1u);
  EXPECT_EQ(0, std::memcmp(str.data() + 20, &ref, sizeof ref));

  EXPECT_EQ(blocks[Op(ApiOpcode::UnregisterClient)].size(), 12u);
  // A nonzero answer is a result, not a failure: the stubs leave the status as it was.
  EXPECT_EQ(status.code, 0);
}

}  // namespace
