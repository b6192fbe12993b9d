/*
 * Checks which callback a record reaches, by handing payloads straight to SessionKernelRoutine
 * and, in the last test, by raising a notification in the simulated bus. The callbacks note what
 * they were given in the shared reached object, which is cleared before a record is sent, so a
 * null kind afterwards means that nothing ran. Each callback returns its own number from 100 to
 * 104, which cannot be mistaken for the 1 of a dropped record. The direct tests need no running
 * session, only a block that holds the session's address at the owner offset.
 */
#include <cstring>
#include <vector>

#include "RecordDispatch.h"
#include "bus_fixture.h"

namespace busclient::testing {
namespace {

// Which callback a record reached, and with what.
struct Reached {
  const char* kind = nullptr;
  uint64_t value = 0;
  KIRQL irql = PASSIVE_LEVEL;
} reached;

uint32_t OnPeriod(void*, const uint8_t*, uint64_t value, uint64_t, uint64_t) {
  reached = {"period", value};
  return 100;
}
uint32_t OnNotify(void*, uint32_t flags, uint32_t, uint32_t) {
  // Only this callback notes the IRQL, for the delivery test; the others leave it at the default
  // PASSIVE_LEVEL.
  reached = {"notify", flags, KeGetCurrentIrql()};
  return 101;
}
uint32_t OnShape2(void*, uint64_t value, uint32_t, uint32_t) {
  reached = {"shape2", value};
  return 102;
}
uint32_t OnPosition(void*, const uint8_t* data, uint32_t) {
  uint64_t v;
  // The number arrives as raw bytes here, so it is copied out without assuming alignment.
  std::memcpy(&v, data, sizeof v);
  reached = {"position", v};
  return 103;
}
uint32_t OnShape4(void*, uint64_t value, const uint8_t*, uint32_t) {
  reached = {"shape4", value};
  return 104;
}

// Sends one record per row through the routine and checks the callback, its first number and the
// answer. Types 5, 6, 7, 10 and 0xFFFFFFFF name a registered period callback and still must call
// nothing, because KindOfRecord has no kind for them.
TEST(RecordDispatch, RecordsReachTheirCallbackByType) {
  struct Row {
    uint32_t type;
    uint64_t function;
    CallbackKind registered;
    const char* kind;  // null: nothing is called and the answer is 1
    uint32_t answer;
  };
  const uint64_t period = CallbackAddress(&OnPeriod);
  const Row rows[] = {
      {0, period, CallbackKind::Period, "period", 100},
      {8, period, CallbackKind::Period, "period", 100},
      {1, CallbackAddress(&OnNotify), CallbackKind::Notify, "notify", 101},
      {2, CallbackAddress(&OnShape2), CallbackKind::Shape2, "shape2", 102},
      {3, CallbackAddress(&OnPosition), CallbackKind::Position, "position", 103},
      {9, CallbackAddress(&OnPosition), CallbackKind::Position, "position", 103},
      {4, CallbackAddress(&OnShape4), CallbackKind::Shape4, "shape4", 104},
      {5, period, CallbackKind::Period, nullptr, 1},
      {6, period, CallbackKind::Period, nullptr, 1},
      {7, period, CallbackKind::Period, nullptr, 1},
      {10, period, CallbackKind::Period, nullptr, 1},
      {0xFFFFFFFF, period, CallbackKind::Period, nullptr, 1},
      {1, 0, CallbackKind::Notify, nullptr, 1},  // a record naming no callback
  };
  // Without a bus driver the session does not open; it dispatches all the same.
  KernelModeApiSession* session = new Audio_KernelModeApiSession;
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->IsNotRunning());
  // A block built by hand, since the session's own is protected. The owner is the one field the
  // routine reads from it.
  std::vector<UCHAR> block(kSessionBlockSize);
  uint64_t owner = reinterpret_cast<uintptr_t>(session);
  std::memcpy(block.data() + kSessionOwnerOffset, &owner, sizeof owner);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    UCHAR payload[sizeof(DriverRecord::payload)] = {};
    std::memcpy(payload, &row.function, sizeof row.function);
    // Rows that repeat a callback and kind share one slot. Remember ignores function 0, so the
    // last row's record finds nothing registered.
    session->Remember({row.function, 0, 0}, row.registered);
    // Differs per row, so a number left from another row would show: type 9 sends 0xABCD0009, and
    // type 0xFFFFFFFF wraps in 32 bits to 0xABCCFFFF.
    const uint64_t value = 0xABCD0000 + row.type;
    // Every shape reads its first number at the data's start, the period
    // record at 56.
    std::memcpy(payload + (row.kind && std::strcmp(row.kind, "period") == 0 ? 56 : kPayloadDataOffset), &value,
                sizeof value);
    reached = {};
    EXPECT_EQ(KernelModeApiSession::SessionKernelRoutine(block.data(), row.type, payload), row.answer);
    if (row.kind) {
      ASSERT_TRUE(reached.kind);
      EXPECT_STREQ(reached.kind, row.kind);
      // A notification's flags are 32 bits wide, so the expected number is narrowed the same way.
      EXPECT_EQ(reached.value, row.kind == std::string("notify") ? static_cast<uint32_t>(value) : value);
    } else {
      EXPECT_EQ(reached.kind, nullptr);
    }
  }
  // Drops the last reference, which frees the session and its block; the pool count below would
  // show either one left behind.
  session->Release();
  EXPECT_EQ(zelq::nt::PoolBlocks(), 0u);
}

// Each row is a type 1 record, so the kind always fits and only the function and context words
// decide. A match on one of the two is not enough: the right function with context 8 is dropped,
// as is another function with context 7.
TEST(RecordDispatch, ARecordNamingACallbackNeverRegisteredCallsNothing) {
  KernelModeApiSession* session = new Audio_KernelModeApiSession;
  ASSERT_TRUE(session);
  std::vector<UCHAR> block(kSessionBlockSize);
  uint64_t owner = reinterpret_cast<uintptr_t>(session);
  std::memcpy(block.data() + kSessionOwnerOffset, &owner, sizeof owner);
  session->Remember({CallbackAddress(&OnNotify), 7, 0}, CallbackKind::Notify);
  struct Row {
    const char* what;
    uint64_t function, context;
    uint32_t answer;
  };
  const Row rows[] = {
      {"the registered callback", CallbackAddress(&OnNotify), 7, 101},
      {"another context", CallbackAddress(&OnNotify), 8, 1},
      {"another function", CallbackAddress(&OnShape2), 7, 1},
      {"a wild address", 0x10, 7, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UCHAR payload[sizeof(DriverRecord::payload)] = {};
    std::memcpy(payload, &row.function, sizeof row.function);
    std::memcpy(payload + 8, &row.context, sizeof row.context);
    reached = {};
    EXPECT_EQ(KernelModeApiSession::SessionKernelRoutine(block.data(), 1, payload), row.answer);
    // Ties the two results together: 101 must come from a callback that ran, and 1 from none
    // having run.
    EXPECT_EQ(reached.kind != nullptr, row.answer == 101);
  }
  session->Release();
}

// The kernel drivers register a notification and a period callback; a
// record of any other type naming one of them would call it through the
// wrong function type.
TEST(RecordDispatch, ACallbackIsCalledOnlyThroughTheKindItWasRegisteredAs) {
  KernelModeApiSession* session = new Audio_KernelModeApiSession;
  ASSERT_TRUE(session);
  std::vector<UCHAR> block(kSessionBlockSize);
  uint64_t owner = reinterpret_cast<uintptr_t>(session);
  std::memcpy(block.data() + kSessionOwnerOffset, &owner, sizeof owner);
  const uint64_t notify = CallbackAddress(&OnNotify), period = CallbackAddress(&OnPeriod);
  // Both callbacks share context 7, so only the function and the kind tell their slots apart.
  session->Remember({notify, 7, 0}, CallbackKind::Notify);
  session->Remember({period, 7, 0}, CallbackKind::Period);
  struct Row {
    uint32_t type;
    uint64_t function;
    const char* kind;  // null: nothing is called and the answer is 1
  };
  // Type 1 alone reaches the notification callback, and types 0 and 8 alone reach the period
  // callback. The other pairings name a registered address with the wrong kind.
  const Row rows[] = {
      {1, notify, "notify"}, {9, notify, nullptr}, {3, notify, nullptr}, {0, notify, nullptr},
      {8, notify, nullptr},  {2, notify, nullptr}, {4, notify, nullptr}, {0, period, "period"},
      {8, period, "period"}, {1, period, nullptr}, {9, period, nullptr}, {4, period, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "type " << row.type << (row.function == notify ? " notify" : " period"));
    UCHAR payload[sizeof(DriverRecord::payload)] = {};
    const CallbackDescriptor named{row.function, 7, 0};
    // Copying the descriptor whole puts the function and context at bytes 0 and 8, where Dispatch
    // reads them.
    std::memcpy(payload, &named, sizeof named);
    reached = {};
    const uint32_t answer = KernelModeApiSession::SessionKernelRoutine(block.data(), row.type, payload);
    if (row.kind) {
      ASSERT_TRUE(reached.kind);
      EXPECT_STREQ(reached.kind, row.kind);
    } else {
      EXPECT_EQ(reached.kind, nullptr);
      EXPECT_EQ(answer, 1u);
    }
  }
  // The same words registered as a second kind are called through either.
  session->Remember({notify, 7, 0}, CallbackKind::Position);
  // The kind is part of what Remember compares, so the second registration takes a slot of its own
  // and leaves the first one valid.
  EXPECT_TRUE(session->Registered(notify, 7, CallbackKind::Notify));
  EXPECT_TRUE(session->Registered(notify, 7, CallbackKind::Position));
  EXPECT_FALSE(session->Registered(notify, 7, CallbackKind::Period));
  session->Release();
}

// Runs against the simulated bus driver, loaded in SetUp; TearDown destroys the session and checks
// that no pool is left.
class RecordDelivery : public BusClientTest {};

// Follows a notification the whole way: registering opens the session and remembers the callback,
// and the simulated bus then delivers through the block's routine.
TEST_F(RecordDelivery, BusNotificationsReachTheKernelCallbackAtDispatchLevel) {
  CallbackDescriptor notify{CallbackAddress(&OnNotify), 0, 0};
  ApiStatus status{};
  ASSERT_NE(RegisterKernelClient(&status, 0, &notify), 0u);
  reached = {};
  uint32_t delivered = engine->With([](zelqbus::SimMachine& m) { return m.Clients().Notify(NotifyChanged20, 1, 2); });
  EXPECT_EQ(delivered, 1u);
  ASSERT_TRUE(reached.kind);
  EXPECT_STREQ(reached.kind, "notify");
  EXPECT_EQ(reached.value, NotifyChanged20);
  // Noted inside the callback, since the level is back at PASSIVE_LEVEL by the time the test can
  // look.
  EXPECT_EQ(reached.irql, DISPATCH_LEVEL);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  // An ended session gets nothing more.
  DestroySession();
  // Still holds the first notification, so it has to be cleared before silence can be checked.
  reached = {};
  engine->With([](zelqbus::SimMachine& m) { return m.Clients().Notify(NotifyChanged20, 1, 2); });
  EXPECT_EQ(reached.kind, nullptr);
}

}  // namespace
}  // namespace busclient::testing
