/*
 * Answers control requests in the test's process and plays the driver's side of the shared session
 * block. A request enters through a Connection, and Control decodes and records it under lock_,
 * then runs a command's handler with the lock released. A start request with a nonzero answer
 * fills session_, which the posting methods need to find the caller's block, ring and event.
 * Closing the connection that started the session clears it, and posting fails from then on.
 */
#include "FakeBusDriver.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "win32/errors.h"

#if defined(__SANITIZE_THREAD__)
#define ZELQ_FAKEBUS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELQ_FAKEBUS_TSAN 1
#endif
#endif
#ifdef ZELQ_FAKEBUS_TSAN
extern "C" void __tsan_release(void* address);
#endif

namespace {

// The caller's memory is written by a system call, which the thread
// sanitizer does not see; publishing the write index is the release that the
// session's acquiring load of it pairs with, so it must come before the store.
void PublishedIndex(zelq::DeviceCaller& caller, uint64_t address) {
#ifdef ZELQ_FAKEBUS_TSAN
  // Only a caller in this process shares its addresses with this code; another process's address
  // means nothing to the sanitizer here.
  if (caller.ProcessId() == static_cast<uint32_t>(getpid())) __tsan_release(reinterpret_cast<void*>(address));
#else
  (void)caller;
  (void)address;
#endif
}

template <class T>
T Read(const std::vector<uint8_t>& bytes, size_t offset) {
  T value{};
  // A value that does not fit whole reads as zero: eight bytes at offset 4 of an 8-byte block
  // answer 0.
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

constexpr uint64_t kRingOffset = offsetof(SessionBlock, ring);
constexpr uint64_t kWriteIndexOffset = offsetof(SessionBlock, writeIndex);
constexpr uint64_t kReadIndexOffset = offsetof(SessionBlock, readIndex);

}  // namespace

// An open handle. It shares ownership of the driver, so the driver outlives Uninstall for as long
// as a handle is left.
class FakeBusDriver::Connection : public zelq::DeviceConnection {
 public:
  Connection(std::shared_ptr<FakeBusDriver> driver, std::shared_ptr<zelq::DeviceCaller> caller)
      : driver_(std::move(driver)), caller_(std::move(caller)) {}
  ~Connection() override { driver_->Closed(*this); }
  uint32_t Control(uint32_t code, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                   uint32_t* returned) override {
    return driver_->Control(*this, code, in, inSize, out, outSize, returned);
  }
  zelq::DeviceCaller& caller() { return *caller_; }
  std::shared_ptr<zelq::DeviceCaller> sharedCaller() { return caller_; }

 private:
  std::shared_ptr<FakeBusDriver> driver_;
  std::shared_ptr<zelq::DeviceCaller> caller_;
};

uint64_t FakeBusDriver::Command::StatusAddress() const { return Read<uint64_t>(block, 0); }

uint64_t FakeBusDriver::Command::Word(size_t field) const {
  const ApiFieldInfo& f = info->fields[field];
  // A Uint32 field is read at its own width; eight bytes would drag in whatever follows it.
  return f.kind == ApiFieldKind::Uint32 ? Read<uint32_t>(block, f.offset) : Read<uint64_t>(block, f.offset);
}

BufferRef FakeBusDriver::Command::Ref(size_t field) const { return Read<BufferRef>(block, info->fields[field].offset); }

CallbackDescriptor FakeBusDriver::Command::Callback(size_t field) const {
  return Read<CallbackDescriptor>(block, info->fields[field].offset);
}

std::optional<uint64_t> FakeBusDriver::Command::DeviceId() const {
  if (!info || info->fieldCount == 0 || info->fields[0].kind != ApiFieldKind::DeviceId) return std::nullopt;
  return Word(0);
}

void FakeBusDriver::Command::WriteDeviceId(zelq::DeviceCaller& caller, uint64_t id) const {
  // Here field 0 is the buffer for the answer, not a device id. With room for fewer than eight
  // bytes nothing is written.
  BufferRef out = Ref(0);
  if (out.capacity >= sizeof id) caller.WriteMemory(out.address, &id, sizeof id);
}

std::shared_ptr<FakeBusDriver> FakeBusDriver::Install() {
  // Open calls shared_from_this, which needs the driver to be owned by a shared_ptr.
  auto driver = std::make_shared<FakeBusDriver>();
  zelq::RegisterDeviceProvider(kBusDeviceName, driver);
  return driver;
}

void FakeBusDriver::Uninstall() { zelq::UnregisterDeviceProvider(kBusDeviceName); }

void FakeBusDriver::SetProbeAnswer(uint32_t answer) { StoreLocked(lock_, probeAnswer_, answer); }
void FakeBusDriver::SetStartAnswer(uint32_t answer) { StoreLocked(lock_, startAnswer_, answer); }
void FakeBusDriver::SetHandshakeAnswer(uint32_t answer) { StoreLocked(lock_, handshakeAnswer_, answer); }
void FakeBusDriver::SetCookie(uint64_t cookie) { StoreLocked(lock_, cookie_, cookie); }
void FakeBusDriver::RefuseRequests(uint32_t error) { StoreLocked(lock_, refuse_, error); }
void FakeBusDriver::SetHandler(Handler handler) { StoreLocked(lock_, handler_, std::move(handler)); }
void FakeBusDriver::SetStartHook(std::function<void()> hook) { StoreLocked(lock_, startHook_, std::move(hook)); }

std::unique_ptr<zelq::DeviceConnection> FakeBusDriver::Open(std::shared_ptr<zelq::DeviceCaller> caller, uint32_t*) {
  std::lock_guard<std::mutex> g(lock_);
  ++opens_;
  return std::make_unique<Connection>(shared_from_this(), std::move(caller));
}

// Counts each closed handle, but ends the session only for the handle that started it; closing a
// second handle leaves it running.
void FakeBusDriver::Closed(Connection& connection) {
  std::lock_guard<std::mutex> g(lock_);
  ++closes_;
  // The session ends with its handle: nothing touches the block afterwards.
  if (session_.connection == &connection) session_ = Session{};
}

// Decodes, checks and answers one request. Those turned away inside the locked part return before
// they are recorded, so Requests() does not show them. The start hook and the handler are copied
// out and called after the lock is released, because lock_ is not recursive and they may call
// methods that take it.
uint32_t FakeBusDriver::Control(Connection& connection, uint32_t code, uint64_t in, uint32_t inSize, uint64_t out,
                                uint32_t outSize, uint32_t* returned) {
  Request request;
  request.code = code;
  // Composed codes lie four apart: ComposedControlCode(0) + 12 is request 3. A code below the
  // base, or not a multiple of four above it, is taken as the number itself.
  request.composed = code >= ComposedControlCode(0) && (code - ComposedControlCode(0)) % 4 == 0;
  request.number = request.composed ? (code - ComposedControlCode(0)) / 4 : code;
  DriverRequest fields{};
  // The caller may leave off the tail from `unused` on, which then stays zero; a longer input is
  // read only up to the struct's size.
  if (inSize < offsetof(DriverRequest, unused) ||
      !connection.caller().ReadMemory(in, &fields, std::min<size_t>(inSize, sizeof fields)))
    return ERROR_INVALID_PARAMETER;
  request.block = fields.block;
  request.value = fields.value;
  request.argument = fields.argument;

  uint32_t answer = 0;
  std::function<void()> startHook;
  Handler handler;
  Command command;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (refuse_ != 0) return refuse_;
    switch (request.number) {
      case CtlProbeCodes:
        if (!request.composed) return ERROR_INVALID_FUNCTION;
        answer = probeAnswer_;
        break;
      case CtlStartSession:
        answer = startAnswer_;
        // An answer of 0 leaves session_ as it was; any other replaces it, with the write index
        // back at 0.
        if (answer != 0) {
          session_ = Session{&connection, connection.sharedCaller(), request.block, 0};
          startHook = startHook_;
        }
        break;
      case CtlCallApi:
        // Value 0 is the handshake: it is recorded without arguments and never reaches the
        // handler.
        if (request.value == 0) {
          answer = handshakeAnswer_;
          break;
        }
        command.opcode = request.value;
        command.blockAddress = request.argument;
        command.info = FindApiCommand(request.value);
        // The block's size comes from the command table, as the request carries only its address;
        // an opcode without a Block entry is refused.
        if (!command.info || command.info->shape != ApiCommandShape::Block) return ERROR_INVALID_FUNCTION;
        command.block.resize(command.info->blockSize);
        if (!connection.caller().ReadMemory(request.argument, command.block.data(), command.block.size()))
          return ERROR_NOACCESS;
        request.args = command.block;
        handler = handler_;
        break;
      case CtlAckRecord:
        acks_.push_back(request.argument);
        break;
      case CtlQuerySession: {
        // The cookie goes into the record that the argument points at; the answer itself stays 0.
        uint64_t cookie = cookie_;
        if (!connection.caller().WriteMemory(request.argument + kRecordCookieOffset, &cookie, sizeof cookie))
          return ERROR_NOACCESS;
        break;
      }
      default:
        return ERROR_INVALID_FUNCTION;
    }
    // Recorded before the hook or handler runs, so a handler that looks at Requests() finds its
    // own command there.
    requests_.push_back(request);
  }
  if (startHook) startHook();
  if (handler) answer = handler(command, connection.caller());
  // An output buffer under four bytes gets no answer, and the request still succeeds with
  // *returned at 0.
  if (outSize >= sizeof answer && !connection.caller().WriteMemory(out, &answer, sizeof answer)) return ERROR_NOACCESS;
  *returned = outSize >= sizeof answer ? sizeof answer : 0;
  return ERROR_SUCCESS;
}

// Reads a field of the session block, false without a session. Clearing *value first keeps the
// upper half zero when only four bytes are read.
bool FakeBusDriver::BlockWord(uint64_t offset, uint64_t* value, size_t size) const {
  *value = 0;
  return session_.caller && session_.caller->ReadMemory(session_.block + offset, value, size);
}

bool FakeBusDriver::PostRingRecord(uint32_t type, const void* payload, size_t size) {
  std::lock_guard<std::mutex> g(lock_);
  if (!session_.caller) return false;
  uint64_t read = 0, event = 0;
  if (!BlockWord(kReadIndexOffset, &read, 4) || !BlockWord(offsetof(SessionBlock, event), &event, 8)) return false;
  uint32_t write = session_.writeIndex;
  // One slot stays free so that a full ring differs from an empty one: with 8 slots, write 7 and
  // read 0, (7 + 1) % 8 is 0 and the post is refused.
  if ((write + 1) % kRingRecords == read) return false;  // full
  DriverRecord record{};
  record.block = session_.block;
  record.type = type;
  // A longer payload is cut to the record's size; a shorter one leaves zeros behind it.
  std::memcpy(record.payload, payload, std::min(size, sizeof record.payload));
  auto& caller = *session_.caller;
  // The record goes in before the index moves past it, and the event comes last; otherwise the
  // session could read a slot that is not filled yet.
  if (!caller.WriteMemory(session_.block + kRingOffset + uint64_t{write} * sizeof record, &record, sizeof record))
    return false;
  write = (write + 1) % kRingRecords;
  PublishedIndex(caller, session_.block + kWriteIndexOffset);
  if (!caller.WriteMemory(session_.block + kWriteIndexOffset, &write, sizeof write)) return false;
  // Moves only once the index is published, so a failed write leaves the slot for the next post. A
  // false from SignalEvent comes after the record is already in the ring.
  session_.writeIndex = write;
  return caller.SignalEvent(event);
}

// The index is stored as given, with no wrap or range check, and later posts continue from it.
bool FakeBusDriver::PokeWriteIndex(uint32_t index) {
  std::lock_guard<std::mutex> g(lock_);
  uint64_t event = 0;
  if (!session_.caller || !BlockWord(offsetof(SessionBlock, event), &event, 8)) return false;
  PublishedIndex(*session_.caller, session_.block + kWriteIndexOffset);
  if (!session_.caller->WriteMemory(session_.block + kWriteIndexOffset, &index, sizeof index)) return false;
  session_.writeIndex = index;
  return session_.caller->SignalEvent(event);
}

// Thread and routine come from the session block. Only the record's address is queued, so the
// record must stay alive until the worker is done with it.
bool FakeBusDriver::PostApcRecord(DriverRecord* record) {
  std::lock_guard<std::mutex> g(lock_);
  uint64_t thread = 0, routine = 0;
  if (!BlockWord(offsetof(SessionBlock, thread), &thread, 8) ||
      !BlockWord(offsetof(SessionBlock, apcRoutine), &routine, 8))
    return false;
  record->block = session_.block;
  // Without a session the first BlockWord has already failed, so the caller is set here.
  return session_.caller->QueueApc(thread, routine, reinterpret_cast<uintptr_t>(record));
}

std::vector<FakeBusDriver::Request> FakeBusDriver::Requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

// A handshake shows up here as opcode 0.
std::vector<uint32_t> FakeBusDriver::Opcodes() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<uint32_t> opcodes;
  for (const Request& r : requests_)
    if (r.number == CtlCallApi) opcodes.push_back(r.value);
  return opcodes;
}

std::vector<uint64_t> FakeBusDriver::Acks() const {
  std::lock_guard<std::mutex> g(lock_);
  return acks_;
}

// Leaves the open and close counts, the settings and the session alone.
void FakeBusDriver::ClearRequests() {
  std::lock_guard<std::mutex> g(lock_);
  requests_.clear();
  acks_.clear();
}

int FakeBusDriver::Opens() const {
  std::lock_guard<std::mutex> g(lock_);
  return opens_;
}

int FakeBusDriver::Closes() const {
  std::lock_guard<std::mutex> g(lock_);
  return closes_;
}

bool FakeBusDriver::SessionOpen() const {
  std::lock_guard<std::mutex> g(lock_);
  return session_.caller != nullptr;
}

uint64_t FakeBusDriver::SessionBlockAddress() const {
  std::lock_guard<std::mutex> g(lock_);
  return session_.block;
}

bool FakeBusDriver::WriteStatus(zelq::DeviceCaller& caller, uint64_t statusAddress, int32_t code, const char* file) {
  ApiStatus status{};
  // The zeroed struct and the limit of one byte less than the field keep the name terminated; a
  // null file becomes an empty name.
  std::strncpy(status.driverFile, file ? file : "", sizeof status.driverFile - 1);
  status.code = code;
  return caller.WriteMemory(statusAddress, &status, sizeof status);
}

bool FakeBusDriver::WriteText(zelq::DeviceCaller& caller, const BufferRef& ref, const std::u16string& text) {
  // Capacity counts bytes: 8 bytes hold 4 units, so "Studio" arrives as "Stu" and a NUL. With no
  // room for even one unit nothing is written and the result is true.
  size_t units = ref.capacity / sizeof(char16_t);
  if (units == 0) return true;
  std::u16string cut = text.substr(0, units - 1);
  cut.push_back(0);
  return caller.WriteMemory(ref.address, cut.data(), cut.size() * sizeof(char16_t));
}
