// Record dispatch: which callback each record type reaches, with which
// arguments taken from which payload offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DriverProtocol.h"
#include "RecordDispatch.h"

namespace {

// None is what a fresh Seen holds, so it stands for "no callback ran" in the expected results as
// well as the observed ones.
enum class Shape { None, Period, Notify, Shape2, Position, Shape4 };

// Each callback gets the address of a Seen as its context word and overwrites the whole struct.
// Arguments are widened to 64 bits so that one vector can hold pointers, words and flags in call
// order.
struct Seen {
  Shape shape = Shape::None;
  std::vector<uint64_t> args;  // after the context; addresses as numbers
  void* context = nullptr;
};

uint64_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The five callbacks answer 100 to 104, a different number each, so the answer passed back by the
// dispatcher also tells which of them ran.
uint32_t OnPeriod(void* c, const uint8_t* period, uint64_t value, uint64_t in, uint64_t out) {
  *static_cast<Seen*>(c) = {Shape::Period, {Addr(period), value, in, out}, c};
  return 100;
}
uint32_t OnNotify(void* c, uint32_t flags, uint32_t w2, uint32_t w3) {
  *static_cast<Seen*>(c) = {Shape::Notify, {flags, w2, w3}, c};
  return 101;
}
uint32_t OnShape2(void* c, uint64_t v, uint32_t a, uint32_t b) {
  *static_cast<Seen*>(c) = {Shape::Shape2, {v, a, b}, c};
  return 102;
}
// The last argument is recorded because it comes from no payload field: the cases for types 3 and
// 9 expect a plain 0 there.
uint32_t OnPosition(void* c, const uint8_t* position, uint32_t zero) {
  *static_cast<Seen*>(c) = {Shape::Position, {Addr(position), zero}, c};
  return 103;
}
uint32_t OnShape4(void* c, uint64_t v, const uint8_t* bytes, uint32_t w) {
  *static_cast<Seen*>(c) = {Shape::Shape4, {v, Addr(bytes), w}, c};
  return 104;
}

// Copies instead of casting, so the offset need not be aligned for T, and widens the result to
// match Seen::args.
template <class T>
uint64_t At(const uint8_t* p, size_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

TEST(RecordDispatch, EachTypeReachesItsCallbackWithItsPayloadFields) {
  Seen seen;
  uint8_t payload[sizeof(DriverRecord::payload)];
  // Neighbouring bytes differ by 7, so a field taken from a wrong offset gives a wrong value: byte
  // 24 is 24 * 7 + 3 = 171, byte 25 is 178.
  for (size_t i = 0; i < sizeof payload; ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
  const uint8_t* p = payload;

  struct Case {
    uint32_t type;
    uint64_t function;
    Shape shape;
    std::vector<uint64_t> args;
    uint32_t answer;
  };
  // The expected values are read once, here, from byte 24 on. The loop then copies a descriptor
  // over the front of the same payload, which must stay clear of byte 24 for these values to hold.
  const Case cases[] = {
      {0,
       CallbackAddress(&OnPeriod),
       Shape::Period,
       {Addr(p + 24), At<uint64_t>(p, 56), At<uint64_t>(p, 64), At<uint64_t>(p, 72)},
       100},
      {8,
       CallbackAddress(&OnPeriod),
       Shape::Period,
       {Addr(p + 24), At<uint64_t>(p, 56), At<uint64_t>(p, 64), At<uint64_t>(p, 72)},
       100},
      {1,
       CallbackAddress(&OnNotify),
       Shape::Notify,
       {At<uint32_t>(p, 24), At<uint32_t>(p, 28), At<uint32_t>(p, 32)},
       101},
      {2,
       CallbackAddress(&OnShape2),
       Shape::Shape2,
       {At<uint64_t>(p, 24), At<uint32_t>(p, 32), At<uint32_t>(p, 36)},
       102},
      {3, CallbackAddress(&OnPosition), Shape::Position, {Addr(p + 24), 0}, 103},
      {9, CallbackAddress(&OnPosition), Shape::Position, {Addr(p + 24), 0}, 103},
      {4, CallbackAddress(&OnShape4), Shape::Shape4, {At<uint64_t>(p, 24), Addr(p + 32), At<uint32_t>(p, 116)}, 104},
      // Nothing is called for these, whatever the descriptor holds.
      {5, CallbackAddress(&OnNotify), Shape::None, {}, 0},
      {6, CallbackAddress(&OnNotify), Shape::None, {}, 0},
      {7, CallbackAddress(&OnNotify), Shape::None, {}, 0},
      {10, CallbackAddress(&OnNotify), Shape::None, {}, 0},
      {0xFFFFFFFF, CallbackAddress(&OnNotify), Shape::None, {}, 0},
      // A record that names no function.
      {1, 0, Shape::None, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type);
    // Without the reset, a case that expects no call would see what the case before it recorded.
    seen = Seen{};
    // Type 5 would call the context word: make it a function that records.
    CallbackDescriptor d{c.function, c.type == 5 ? CallbackAddress(&OnNotify) : Addr(&seen), Addr(&seen)};
    std::memcpy(payload, &d, sizeof d);
    uint32_t answer = 0;
    bool called = DispatchRecord(c.type, payload, &answer);
    EXPECT_EQ(called, c.shape != Shape::None);
    EXPECT_EQ(seen.shape, c.shape);
    EXPECT_EQ(seen.args, c.args);
    EXPECT_EQ(answer, c.answer);
    // When nothing ran, the context is still null and there is nothing to compare.
    if (called) {
      EXPECT_EQ(seen.context, &seen);
    }
  }
}

}  // namespace
