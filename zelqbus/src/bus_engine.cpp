/*
 * Answers the control requests of open connections and moves the simulated machine's clock.
 * Control decodes a request; session requests run wholly under lock_, while an API call reads its
 * block first, runs its handler under the lock, and writes outputs and status after letting go.
 * The lock guards the machine, the sessions of the connections and the tick state. Where the clock
 * moves or a connection closes, the courier is woken only once the lock is released.
 */
#include "zelqbus/bus_engine.h"

#include <cstring>

#include "ApiCommands.h"
#include "bus_connection.h"
#include "command_table.h"
#include "win32/errors.h"
#include "zelqbus/caller_memory.h"

namespace zelqbus {

namespace {

constexpr uint32_t kMinRequestSize = offsetof(DriverRequest, unused);
constexpr uint32_t Win32(long error) { return static_cast<uint32_t>(error); }

// The request number a control code stands for, composed or bare; 0 for
// none.
uint32_t RequestNumber(uint32_t code) {
  // The bare and the composed form of a code give the same number. Each number between the two
  // ends counts as a request, so they must stay the first and last of the range.
  for (uint32_t n = CtlStartSession; n <= CtlQuerySession; ++n)
    if (code == n || code == ComposedControlCode(n)) return n;
  return 0;
}

// Copied bytewise because an offset need not be aligned for T. The caller must make sure that the
// offset plus the size of T lies within the block.
template <class T>
T FieldAt(const std::vector<uint8_t>& block, uint32_t offset) {
  T v{};
  std::memcpy(&v, block.data() + offset, sizeof v);
  return v;
}

// The fields of a block as numbers for the log: addresses as sent, the
// function of a callback.
std::vector<uint64_t> LoggedFields(const ApiCommandInfo& info, const std::vector<uint8_t>& block) {
  std::vector<uint64_t> out;
  for (uint32_t i = 0; i < info.fieldCount; ++i) {
    const ApiFieldInfo& f = info.fields[i];
    switch (f.kind) {
      case ApiFieldKind::Uint32:
        out.push_back(FieldAt<uint32_t>(block, f.offset));
        break;
      case ApiFieldKind::TextRef:
      case ApiFieldKind::ValueRef:
        out.push_back(uint64_t{FieldAt<BufferRef>(block, f.offset).address});
        break;
      case ApiFieldKind::Callback:
        out.push_back(uint64_t{FieldAt<CallbackDescriptor>(block, f.offset).function});
        break;
      default:
        // Any other kind is read as eight bytes, so a narrower kind would need a case of its own.
        out.push_back(FieldAt<uint64_t>(block, f.offset));
    }
  }
  return out;
}

// The answer of the version handshake to a client's API version.
uint32_t HandshakeAnswer(uint64_t version, const FaultPlan& faults) {
  // A planned answer replaces the comparison. Otherwise an equal version gives 0, a newer client
  // hears kDriverTooOld and an older one kNotCompatible.
  if (faults.handshakeAnswer) return faults.handshakeAnswer;
  if (version == kApiVersion) return 0;
  return static_cast<uint32_t>(version > kApiVersion ? Code::kDriverTooOld : Code::kNotCompatible);
}

}  // namespace

std::shared_ptr<BusEngine> BusEngine::Create(const SimConfig& config, std::string* error) {
  std::unique_ptr<SimMachine> machine = SimMachine::Create(config, error);
  if (!machine) return nullptr;
  return std::shared_ptr<BusEngine>(new BusEngine(std::move(machine)));
}

void BusEngine::Install() { zelq::RegisterDeviceProvider(kBusDeviceName, shared_from_this()); }

void BusEngine::Uninstall() { zelq::UnregisterDeviceProvider(kBusDeviceName); }

std::unique_ptr<zelq::DeviceConnection> BusEngine::Open(std::shared_ptr<zelq::DeviceCaller> caller, uint32_t* error) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (machine_->Faults().noDevice) {
      *error = Win32(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  // Built without the lock, since the constructor reads the process name from a file. The
  // connection is entered under the lock only when it is complete.
  auto connection = std::make_unique<BusConnection>(shared_from_this(), std::move(caller));
  std::lock_guard<std::mutex> g(lock_);
  connections_.insert(connection.get());
  return connection;
}

// Mirrors what CallApi reads: the block at the request's argument, sized by the opcode in value,
// then the status record whose address is the block's first field. A change to those reads has to
// be made here too.
zelq::CarryPlan BusEngine::Carried() const {
  zelq::CarryPlan plan;
  plan.codes = {CtlCallApi, ComposedControlCode(CtlCallApi)};
  zelq::CarryPlan::Step block;
  block.addressAt = offsetof(DriverRequest, argument);
  block.picked = true;
  block.keyAt = offsetof(DriverRequest, value);
  zelq::CarryPlan::Step status;
  status.from = 1;
  status.size = sizeof(ApiStatus);
  plan.steps = {block, status};
  // One size for each table entry, in table order; an entry without a block gets 0, so the
  // positions still match.
  for (const ApiCommandInfo& info : kApiCommands)
    plan.sizes.push_back(info.shape == ApiCommandShape::Block ? info.blockSize : 0);
  return plan;
}

void BusEngine::Advance(uint64_t microseconds) {
  {
    std::lock_guard<std::mutex> g(lock_);
    machine_->Advance(microseconds);
  }
  courier_.Wake();
}

void BusEngine::FollowRealTime() {
  std::lock_guard<std::mutex> g(lock_);
  realTime_ = true;
  // The first catch-up counts from here and not from the engine's creation.
  clockAt_ = std::chrono::steady_clock::now();
}

void BusEngine::Tick() {
  {
    std::lock_guard<std::mutex> g(lock_);
    CatchUp();
  }
  courier_.Wake();
}

void BusEngine::CatchUp() {
  // Until FollowRealTime is called, only Advance moves the clock.
  if (!realTime_) return;
  auto now = std::chrono::steady_clock::now();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - clockAt_).count();
  if (us <= 0) return;
  // Moves on by the whole microseconds handed over, not to now, so that fractions are not lost:
  // after 2.7 microseconds the machine advances 2 and the 0.7 counts in the next call.
  clockAt_ += std::chrono::microseconds(us);
  machine_->Advance(static_cast<uint64_t>(us));
}

bool BusEngine::NeedsTicks() {
  std::lock_guard<std::mutex> g(lock_);
  // The answer is also kept: once it is false, the next change that needs ticks asks for them
  // again in AfterChange.
  return ticking_ = MustTick();
}

// Timecode positions and audio periods are told as the clock moves.
bool BusEngine::MustTick() const { return machine_->Smpte().Reader().Moving() || machine_->AudioRunning(); }

void BusEngine::SetTicksWanted(std::function<void()> wake) {
  std::lock_guard<std::mutex> g(lock_);
  ticksWanted_ = std::move(wake);
}

// Call with lock_ held, after anything that may have started timecode or audio or changed the
// interfaces.
void BusEngine::AfterChange() {
  if (!ticksWanted_) return;
  // What follows the interfaces on the clock's side (the kernel's drivers)
  // is told once when they change, even while nothing else runs.
  uint64_t changes = machine_->Clients().DeviceChanges();
  bool devices = changes != deviceChangesSeen_;
  // Remembered even when ticks already run, so the same change does not ask for them a second time
  // later.
  deviceChangesSeen_ = changes;
  if (ticking_ || !(devices || MustTick())) return;
  ticking_ = true;
  // Runs with the lock held, so the callback must not call an engine method that takes it.
  ticksWanted_();
}

size_t BusEngine::Connections() const {
  std::lock_guard<std::mutex> g(lock_);
  return connections_.size();
}

void BusEngine::Closed(BusConnection& connection) {
  // Declared before the guard and so destroyed after it: the courier wakes only when the lock is
  // free.
  struct Records {
    RecordCourier& courier;
    ~Records() { courier.Wake(); }
  } records{courier_};  // a session's end is told to the others
  std::lock_guard<std::mutex> g(lock_);
  for (auto& [block, session] : connection.sessions) {
    machine_->CloseSession(session.cookie);
    if (session.ring) session.ring->Close();
  }
  connection.sessions.clear();
  connections_.erase(&connection);
}

uint32_t BusEngine::Control(BusConnection& connection, uint32_t code, uint64_t in, uint32_t inSize, uint64_t out,
                            uint32_t outSize, uint32_t* returned) {
  uint32_t request = RequestNumber(code);
  if (request == 0 || request == CtlGetKernelEntry) return Win32(ERROR_INVALID_FUNCTION);
  CallerMemory memory(connection.Caller());
  DriverRequest fields;
  // Only the first kMinRequestSize bytes are read, however large the input is; the rest of the
  // request stays zero.
  std::memset(&fields, 0, sizeof fields);
  if (inSize < kMinRequestSize) return Win32(ERROR_INVALID_PARAMETER);
  if (!memory.Read(in, &fields, kMinRequestSize)) return Win32(ERROR_NOACCESS);

  uint32_t answer = 0;
  uint32_t error = 0;
  // What the request made goes out once it is answered.
  if (request == CtlCallApi) {
    // CallApi takes the lock itself, so it has to stay outside the branch that holds it.
    if (!CallApi(connection, fields.block, fields.value, fields.argument, &answer, &error)) return error;
  } else {
    std::lock_guard<std::mutex> g(lock_);
    CatchUp();
    switch (request) {
      case CtlProbeCodes:
        answer = machine_->Faults().probeAnswersZero ? 0 : 1;
        break;
      case CtlStartSession:
        // A refused session leaves the answer at 0 while the request itself succeeds; the caller
        // learns of the refusal from the answer.
        StartSession(connection, fields.block, fields.argument, &answer);
        break;
      case CtlEndSession:
        EndSession(connection, fields.block);
        break;
      case CtlAckRecord:  // records go through the ring only; nothing waits for an acknowledgement
        break;
      case CtlQuerySession:
        if (!QuerySession(connection, fields.block, fields.argument, &error)) return error;
        break;
    }
    AfterChange();
  }
  *returned = 0;
  // With less room than an answer needs, nothing is written, the returned size stays 0 and the
  // request still succeeds.
  if (outSize >= sizeof answer) {
    if (!memory.Write(out, answer)) return Win32(ERROR_NOACCESS);
    *returned = sizeof answer;
  }
  return Win32(ERROR_SUCCESS);
}

bool BusEngine::StartSession(BusConnection& connection, uint64_t block, uint64_t mark, uint32_t* answer) {
  // Kernel sessions take records by a routine call, which only the kernel
  // entry can make; over a handle only user sessions start.
  if (mark != kUserSessionMark || machine_->Faults().refuseSession) return false;
  CallerMemory memory(connection.Caller());
  uint64_t event = 0;
  // Read before the old session is ended, so an unreadable block leaves that session running.
  if (!memory.Read(block + offsetof(SessionBlock, event), &event)) return false;
  // A second start on the same block replaces the first session, whose clients go with it.
  EndSession(connection, block);
  BusConnection::SessionEntry entry;
  entry.ring = std::make_shared<SessionRing>(connection.SharedCaller(), block, event, courier_);
  entry.sink = entry.ring;
  // Later user sessions of this connection reuse the owner, which lets them act on each other's
  // clients and makes them share one client limit.
  if (!connection.owner) connection.owner = ++ownersMade_;
  entry.cookie = machine_->Clients().OpenQueuedSession(entry.sink, connection.Name(), connection.owner);
  connection.sessions[block] = std::move(entry);
  *answer = 1;
  return true;
}

bool BusEngine::StartKernelSession(BusConnection& connection, uint64_t block, uint64_t mark,
                                   std::unique_ptr<RecordSink> sink, uint32_t* answer) {
  // Takes the lock itself, unlike StartSession, which Control calls with it held.
  std::lock_guard<std::mutex> g(lock_);
  *answer = 0;
  CatchUp();
  if (mark != kKernelSessionMark || machine_->Faults().refuseSession) return false;
  EndSession(connection, block);
  BusConnection::SessionEntry entry;
  // The entry owns the sink and the registry gets a bare pointer. Moving the entry into the map
  // does not move the sink, so the pointer stays good until the session ends.
  entry.sink = std::move(sink);
  // Kernel drivers share one connection but not their clients.
  entry.cookie = machine_->Clients().OpenSession(entry.sink.get(), connection.Name(), ++ownersMade_);
  connection.sessions[block] = std::move(entry);
  *answer = 1;
  return true;
}

void BusEngine::EndSession(BusConnection& connection, uint64_t block) {
  auto it = connection.sessions.find(block);
  if (it == connection.sessions.end()) return;
  // The machine must forget the session before its entry is erased, since the registry may hold a
  // bare pointer to the sink the entry owns.
  machine_->CloseSession(it->second.cookie);
  if (it->second.ring) it->second.ring->Close();
  connection.sessions.erase(it);
}

bool BusEngine::QuerySession(BusConnection& connection, uint64_t block, uint64_t buffer, uint32_t* error) {
  CallerMemory memory(connection.Caller());
  // A block without a session gets the cookie 0, and the query still succeeds.
  if (memory.Write(buffer + kRecordCookieOffset, connection.CookieOf(block))) return true;
  *error = Win32(ERROR_NOACCESS);
  return false;
}

bool BusEngine::CallApi(BusConnection& connection, uint64_t block, uint32_t opcode, uint64_t argument, uint32_t* answer,
                        uint32_t* error) {
  const ApiCommandInfo* info = FindApiCommand(opcode);
  if (!info || info->shape != ApiCommandShape::Block) {
    std::lock_guard<std::mutex> g(lock_);
    CatchUp();
    SimMachine& m = *machine_;
    uint64_t session = connection.CookieOf(block);
    if (info && info->shape == ApiCommandShape::Handshake) *answer = HandshakeAnswer(argument, m.Faults());
    // Anything else has nothing to do and nowhere to report.
    m.Log().Add({0, session, opcode, {argument}, {}, 0, *answer});
    return true;
  }

  // The caller's memory is read before the lock and written after it.
  CallerMemory memory(connection.Caller(), true);
  std::vector<uint8_t> bytes(info->blockSize);
  ApiStatus probe;
  uint64_t statusAddress = 0;
  // Without its block or its status record a command can neither run nor
  // report: the request itself fails and nothing changes.
  // (The status record's read confirms the block's.)
  if (!memory.ReadUnconfirmed(argument, bytes.data(), bytes.size()) ||
      !memory.Read(statusAddress = FieldAt<uint64_t>(bytes, 0), &probe)) {
    *error = Win32(ERROR_NOACCESS);
    return false;
  }

  Status status;
  std::string file;
  bool unterminated = false;
  uint64_t logged = 0;
  BusCommand::Delivered delivered = nullptr;
  uint64_t deliveredDevice = 0;
  // Taken now because the bytes are moved into the command below.
  std::vector<uint64_t> fields = LoggedFields(*info, bytes);
  {
    std::lock_guard<std::mutex> g(lock_);
    CatchUp();
    SimMachine& m = *machine_;
    uint64_t session = connection.CookieOf(block);
    BusCommand command(m, memory, session, opcode, std::move(bytes));
    std::optional<Fault> fault = m.Faults().Take(opcode);
    // A fault with a code fails the command before its handler runs. One with ignore skips the
    // handler but leaves the status at success. Any other fault lets the handler run and can only
    // change the answer.
    if (fault && fault->code) {
      command.Check({fault->code, ""});
      unterminated = fault->unterminatedFile;
    } else if (!fault || !fault->ignore) {
      // An opcode without a handler succeeds with the answer 0.
      if (CommandHandler handler = CommandTable::Get().At(opcode)) handler(command);
    }
    *answer = command.AnswerValue();
    // Applied after the command's own answer, so it also replaces the 0 of a failed one.
    if (fault && fault->answer) *answer = *fault->answer;
    status = command.status();
    // A planned failure was recorded with an empty file; the name to report comes from the plan.
    file = fault && fault->code ? fault->file : status.file;
    m.Log().Add({0, session, opcode, std::move(fields), std::move(command.loggedText), status.code, *answer});
    // Kept to find this entry again after the lock is released, when other commands may have
    // logged theirs.
    logged = m.Log().LastSequence();
    delivered = command.delivered;
    deliveredDevice = command.deliveredDevice;
    AfterChange();
  }

  // Outputs were only kept so far and go out together here. After a failure they are dropped, so
  // the caller sees the status and no partial result.
  if (status.ok() && memory.HasKeptWrites() && !memory.Flush()) {
    // Its outputs could not be written: the command failed after all.
    status = Status::Error(Code::kBadParameter, file::kTransport);
    file = status.file;
    *answer = 0;
    std::lock_guard<std::mutex> g(lock_);
    machine_->Log().Amend(logged, status.code, *answer);
  } else if (status.ok() && delivered) {
    // The lock was free during the flush and the machine may have changed, which is why the
    // callback gets a device id and not a pointer.
    std::lock_guard<std::mutex> g(lock_);
    delivered(*machine_, deliveredDevice);
  }
  // On success the status record is left as the caller had it.
  if (!status.ok()) {
    // A second memory without deferral, because the first would only keep the write and nothing
    // flushes it any more.
    CallerMemory direct(connection.Caller());
    direct.WriteStatus(statusAddress, status.code, file, unterminated);
  }
  return true;
}

}  // namespace zelqbus
