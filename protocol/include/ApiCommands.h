// What the command table expands into:
//
//   ApiOpcode                 the opcodes by name (ApiOpcode::GetDeviceModel == 4)
//   ApiArgBlock::Name             the packed argument block of each command
//   ApiArgsFor<opcode>::type  the same, found by opcode (for decoders)
//   kApiCommands[opcode]      a constexpr descriptor of all 178 opcodes: name,
//                             shape, block size, fields with kinds and offsets,
//                             whether there is a result and a sender
//   ZELQ_API_REQUEST_FUNCTION the request function of one command, over any
//                             sender uint32_t(uint32_t opcode, void* block,
//                             uint32_t size); a transport binds its sender with
//                             a one-line wrapper and expands the whole table:
//
//     #define MY_REQUEST(...) ZELQ_API_REQUEST_FUNCTION(MySender, __VA_ARGS__)
//     ZELQ_API_COMMANDS(MY_REQUEST)
//
// A request function takes the caller's ApiStatus address, then the fields in
// block order: BufferRef and CallbackDescriptor by address (copied into the
// block), output and buffer addresses as pointers, numbers by value. It
// returns the driver's answer, or nothing for NoResult commands.
// ZELQ_API_ANSWER_FUNCTION is the same but returns the answer for every
// command (a kernel caller sees what the bus driver returned even when the
// command has no result).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "ApiCommandTable.h"
#include "DriverProtocol.h"

// Calls M(data, kind, name) for each parenthesised (kind, name) argument.
#define ZELQ_API_UNPAREN(...) __VA_ARGS__
#define ZELQ_API_APPLY_(M, data, ...) M(data, __VA_ARGS__)
#define ZELQ_API_APPLY(M, data, field) ZELQ_API_APPLY_(M, data, ZELQ_API_UNPAREN field)
#define ZELQ_API_FE_0(M, d)
#define ZELQ_API_FE_1(M, d, a) ZELQ_API_APPLY(M, d, a)
#define ZELQ_API_FE_2(M, d, a, ...) ZELQ_API_APPLY(M, d, a) ZELQ_API_FE_1(M, d, __VA_ARGS__)
#define ZELQ_API_FE_3(M, d, a, ...) ZELQ_API_APPLY(M, d, a) ZELQ_API_FE_2(M, d, __VA_ARGS__)
#define ZELQ_API_FE_4(M, d, a, ...) ZELQ_API_APPLY(M, d, a) ZELQ_API_FE_3(M, d, __VA_ARGS__)
#define ZELQ_API_FE_5(M, d, a, ...) ZELQ_API_APPLY(M, d, a) ZELQ_API_FE_4(M, d, __VA_ARGS__)
#define ZELQ_API_FE_PICK(_1, _2, _3, _4, _5, N, ...) N
#define ZELQ_API_FOR_EACH(M, d, ...)                                                                      \
  ZELQ_API_FE_PICK(__VA_ARGS__ __VA_OPT__(, ) ZELQ_API_FE_5, ZELQ_API_FE_4, ZELQ_API_FE_3, ZELQ_API_FE_2, \
                   ZELQ_API_FE_1, ZELQ_API_FE_0)                                                          \
  (M, d __VA_OPT__(, ) __VA_ARGS__)

enum class ApiFieldKind : uint8_t {
  DeviceId,       // D
  Uint32,         // u
  Uint64,         // q
  TextRef,        // T
  ValueRef,       // V
  Callback,       // C
  OutputAddress,  // o
  BufferAddress,  // b
};

constexpr uint32_t ApiFieldSize(ApiFieldKind kind) {
  switch (kind) {
    case ApiFieldKind::Uint32:
      return 4;
    case ApiFieldKind::TextRef:
    case ApiFieldKind::ValueRef:
      return sizeof(BufferRef);
    case ApiFieldKind::Callback:
      return sizeof(CallbackDescriptor);
    default:
      return 8;
  }
}

// The table's letter for a kind.
constexpr char ApiFieldLetter(ApiFieldKind kind) { return "DuqTVCob"[static_cast<int>(kind)]; }

enum class ApiCommandShape : uint8_t {
  Block,      // opcode in the value, argument block address in the argument
  Handshake,  // the argument is the API version itself
  Unused,     // nothing sends it
};

inline constexpr size_t kApiMaxFields = 4;
inline constexpr uint32_t kApiCommandCount = 178;
inline constexpr uint32_t kApiStatusFieldSize = 8;

struct ApiFieldInfo {
  ApiFieldKind kind;
  uint32_t offset;  // from the start of the block
  const char* name;
};

struct ApiCommandInfo {
  uint32_t opcode;
  const char* name;
  ApiCommandShape shape;
  bool hasResult;
  bool hasSender;
  uint32_t blockSize;  // 0 without a block
  uint32_t fieldCount;
  ApiFieldInfo fields[kApiMaxFields];
};

namespace apitable {

// A field as the table declares it: its kind and name; its offset follows.
struct FieldDecl {
  ApiFieldKind kind;
  const char* name;
};

constexpr ApiCommandInfo Blockless(uint32_t opcode, const char* name, ApiCommandShape shape, bool result, bool sender) {
  return ApiCommandInfo{opcode, name, shape, result, sender, 0, 0, {}};
}

constexpr ApiCommandInfo WithBlock(uint32_t opcode, const char* name, bool result, bool sender,
                                   std::initializer_list<FieldDecl> fields) {
  ApiCommandInfo info{opcode, name, ApiCommandShape::Block, result, sender, kApiStatusFieldSize, 0, {}};
  for (const FieldDecl& f : fields) {
    info.fields[info.fieldCount++] = ApiFieldInfo{f.kind, info.blockSize, f.name};
    info.blockSize += ApiFieldSize(f.kind);
  }
  return info;
}

}  // namespace apitable

#define ZELQ_API_KIND_D ApiFieldKind::DeviceId
#define ZELQ_API_KIND_u ApiFieldKind::Uint32
#define ZELQ_API_KIND_q ApiFieldKind::Uint64
#define ZELQ_API_KIND_T ApiFieldKind::TextRef
#define ZELQ_API_KIND_V ApiFieldKind::ValueRef
#define ZELQ_API_KIND_C ApiFieldKind::Callback
#define ZELQ_API_KIND_o ApiFieldKind::OutputAddress
#define ZELQ_API_KIND_b ApiFieldKind::BufferAddress
#define ZELQ_API_FLAG_Result true
#define ZELQ_API_FLAG_NoResult false
#define ZELQ_API_FLAG_Sent true
#define ZELQ_API_FLAG_NoSender false

#define ZELQ_API_FIELD_DECL(d, kind, name) apitable::FieldDecl{ZELQ_API_KIND_##kind, #name},
#define ZELQ_API_BLOCKLESS_INFO(op, Name, shape, res, snd) \
  apitable::Blockless(op, #Name, ApiCommandShape::shape, ZELQ_API_FLAG_##res, ZELQ_API_FLAG_##snd),
#define ZELQ_API_COMMAND_INFO(op, Name, res, snd, ...)                     \
  apitable::WithBlock(op, #Name, ZELQ_API_FLAG_##res, ZELQ_API_FLAG_##snd, \
                      {ZELQ_API_FOR_EACH(ZELQ_API_FIELD_DECL, _, __VA_ARGS__)}),

// Every opcode, indexed by opcode.
inline constexpr std::array<ApiCommandInfo, kApiCommandCount> kApiCommands = {
    {ZELQ_API_BLOCKLESS_COMMANDS(ZELQ_API_BLOCKLESS_INFO) ZELQ_API_COMMANDS(ZELQ_API_COMMAND_INFO)}};

// The descriptor of an opcode, or null for an opcode the protocol lacks.
constexpr const ApiCommandInfo* FindApiCommand(uint32_t opcode) {
  return opcode < kApiCommands.size() ? &kApiCommands[opcode] : nullptr;
}

// Offset of a named field of a command; 0 when there is none.
constexpr uint32_t ApiFieldOffset(uint32_t opcode, std::string_view field) {
  const ApiCommandInfo& c = kApiCommands[opcode];
  for (uint32_t i = 0; i < c.fieldCount; ++i)
    if (field == c.fields[i].name) return c.fields[i].offset;
  return 0;
}

namespace apitable {
constexpr bool IndexedByOpcode() {
  for (uint32_t i = 0; i < kApiCommands.size(); ++i)
    if (kApiCommands[i].opcode != i) return false;
  return true;
}
}  // namespace apitable
static_assert(apitable::IndexedByOpcode(), "the command table must list every opcode once, in order");

#define ZELQ_API_OPCODE_BLOCKLESS(op, Name, ...) Name = op,
#define ZELQ_API_OPCODE(op, Name, ...) Name = op,
enum class ApiOpcode : uint32_t {
  ZELQ_API_BLOCKLESS_COMMANDS(ZELQ_API_OPCODE_BLOCKLESS) ZELQ_API_COMMANDS(ZELQ_API_OPCODE)
};

// The packed argument blocks.
#define ZELQ_API_TYPE_D uint64_t
#define ZELQ_API_TYPE_u uint32_t
#define ZELQ_API_TYPE_q uint64_t
#define ZELQ_API_TYPE_T BufferRef
#define ZELQ_API_TYPE_V BufferRef
#define ZELQ_API_TYPE_C CallbackDescriptor
#define ZELQ_API_TYPE_o uint64_t
#define ZELQ_API_TYPE_b uint64_t
#define ZELQ_API_MEMBER(d, kind, name) ZELQ_API_TYPE_##kind name;
#define ZELQ_API_ARGS_STRUCT(op, Name, res, snd, ...)  \
  struct Name {                                        \
    uint64_t status;                                   \
    ZELQ_API_FOR_EACH(ZELQ_API_MEMBER, _, __VA_ARGS__) \
  };
#pragma pack(push, 1)
namespace ApiArgBlock {
ZELQ_API_COMMANDS(ZELQ_API_ARGS_STRUCT)
}  // namespace ApiArgBlock
#pragma pack(pop)

// Each block's layout is the descriptor's, field by field.
#define ZELQ_API_CHECK_FIELD(Name, kind, name)                                                                      \
  static_assert(offsetof(ApiArgBlock::Name, name) == ApiFieldOffset(static_cast<uint32_t>(ApiOpcode::Name), #name), \
                #Name "." #name);
#define ZELQ_API_CHECK_BLOCK(op, Name, res, snd, ...)                                          \
  static_assert(sizeof(ApiArgBlock::Name) == kApiCommands[op].blockSize, #Name " block size"); \
  ZELQ_API_FOR_EACH(ZELQ_API_CHECK_FIELD, Name, __VA_ARGS__)
ZELQ_API_COMMANDS(ZELQ_API_CHECK_BLOCK)

template <uint32_t Opcode>
struct ApiArgsFor;
#define ZELQ_API_ARGS_FOR(op, Name, ...) \
  template <>                            \
  struct ApiArgsFor<op> {                \
    using type = ApiArgBlock::Name;      \
  };
ZELQ_API_COMMANDS(ZELQ_API_ARGS_FOR)

// Address of the caller's memory as the protocol carries it.
inline uint64_t ApiAddress(const volatile void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Request functions.
#define ZELQ_API_PARAM_D uint64_t
#define ZELQ_API_PARAM_u uint32_t
#define ZELQ_API_PARAM_q uint64_t
#define ZELQ_API_PARAM_T const BufferRef*
#define ZELQ_API_PARAM_V const BufferRef*
#define ZELQ_API_PARAM_C const CallbackDescriptor*
#define ZELQ_API_PARAM_o uint32_t*
#define ZELQ_API_PARAM_b void*
#define ZELQ_API_PACK_D(v) (v)
#define ZELQ_API_PACK_u(v) (v)
#define ZELQ_API_PACK_q(v) (v)
#define ZELQ_API_PACK_T(v) (*(v))
#define ZELQ_API_PACK_V(v) (*(v))
#define ZELQ_API_PACK_C(v) (*(v))
#define ZELQ_API_PACK_o(v) ApiAddress(v)
#define ZELQ_API_PACK_b(v) ApiAddress(v)
#define ZELQ_API_RETURN_Result uint32_t
#define ZELQ_API_RETURN_NoResult void
#define ZELQ_API_KEEP_Result return
#define ZELQ_API_KEEP_NoResult (void)
#define ZELQ_API_PARAM(d, kind, name) , ZELQ_API_PARAM_##kind name
#define ZELQ_API_PACK(d, kind, name) block.name = ZELQ_API_PACK_##kind(name);

#define ZELQ_API_REQUEST_FUNCTION(SEND, op, Name, res, snd, ...)                                           \
  inline ZELQ_API_RETURN_##res Name(ApiStatus* status ZELQ_API_FOR_EACH(ZELQ_API_PARAM, _, __VA_ARGS__)) { \
    ApiArgBlock::Name block{};                                                                             \
    block.status = ApiAddress(status);                                                                     \
    ZELQ_API_FOR_EACH(ZELQ_API_PACK, _, __VA_ARGS__)                                                       \
    ZELQ_API_KEEP_##res SEND(op, &block, static_cast<uint32_t>(sizeof block));                             \
  }

#define ZELQ_API_ANSWER_FUNCTION(SEND, op, Name, res, snd, ...) \
  ZELQ_API_REQUEST_FUNCTION(SEND, op, Name, Result, snd __VA_OPT__(, ) __VA_ARGS__)
