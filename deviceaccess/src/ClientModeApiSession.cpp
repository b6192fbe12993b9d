#include <atomic>
#include <cstring>
#include <new>

#include "DriverSession.h"
#include "RecordDispatch.h"

namespace {

std::atomic<int> g_liveWorkers{0};

// How long the constructor waits for the driver to answer the start.
constexpr DWORD kStartWaitMs = 1000;

uint64_t Address(const volatile void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// The ring indices are shared with the driver while the session lives.
static_assert(offsetof(SessionBlock, writeIndex) % alignof(uint32_t) == 0 &&
              offsetof(SessionBlock, readIndex) % alignof(uint32_t) == 0);
std::atomic_ref<uint32_t> BlockWord(SessionBlock* block, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(block) + offset));
}

}  // namespace

ClientModeApiSession::ClientModeApiSession() {
  block_ = new (std::nothrow) SessionBlock();
  if (!block_) return;
  block_->self = Address(block_);
  block_->session = Address(this);
  block_->apcRoutine = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&SessionApcRoutine));
  device_.reset(new (std::nothrow) DriverDevice());
  if (!device_) return;
  block_->device = Address(device_.get());
  if (!device_->Open(kBusDeviceName)) return;
  event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (event_) block_->event = Address(event_);
}

ClientModeApiSession::~ClientModeApiSession() {
  StopWorker();
  if (event_) CloseHandle(event_);
  if (startEvent_) CloseHandle(startEvent_);
  if (thread_) CloseHandle(thread_);
  // Closing the device ends the driver's use of the block.
  device_.reset();
  delete block_;
}

void ClientModeApiSession::Start() {
  if (!event_) {
    state_.store(State::NotRunning);
    return;
  }
  // A start signal of its own: the record event may already carry the
  // driver's signal for a first record, which must stay for the worker.
  startEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!startEvent_) {
    state_.store(State::NotRunning);
    return;
  }
  g_liveWorkers.fetch_add(1);
  // Suspended until its handle is in the block, where the driver finds the
  // thread to queue records to as soon as the session starts.
  thread_ = CreateThread(nullptr, 0, SessionThreadStart, block_, CREATE_SUSPENDED, nullptr);
  if (!thread_) {
    g_liveWorkers.fetch_sub(1);
    state_.store(State::NotRunning);
    return;
  }
  block_->thread = Address(thread_);
  ResumeThread(thread_);
  WaitForSingleObject(startEvent_, kStartWaitMs);
}

void ClientModeApiSession::StopWorker() {
  if (workerJoined_) return;
  workerJoined_ = true;
  if (!thread_) return;
  state_.store(State::Stopping);
  SetEvent(event_);
  // Not bounded: the worker may be inside a client callback, and the block
  // and this object must outlive it.
  WaitForSingleObject(thread_, INFINITE);
}

bool ClientModeApiSession::IsNotRunning() const { return state_.load() != State::Running; }

int ClientModeApiSession::LiveWorkers() { return g_liveWorkers.load(); }

bool ClientModeApiSession::Transact(uint32_t request, uint32_t value, uint64_t argument, uint32_t* answer) {
  DriverRequest in{};
  in.block = Address(block_);
  in.value = value;
  in.argument = argument;
  uint32_t out = 0;
  DWORD returned = 0;
  bool sent = device_ && device_->Control(request, &in, sizeof in, &out, sizeof out, &returned);
  if (answer) *answer = sent ? out : 0;
  return sent;
}

uint32_t ClientModeApiSession::Send(uint32_t request, uint32_t value, uint64_t argument) {
  uint32_t answer = 0;
  Transact(request, value, argument, &answer);
  return answer;
}

uint32_t ClientModeApiSession::Call(uint32_t opcode, uint64_t argument) { return Send(CtlCallApi, opcode, argument); }

uint64_t ClientModeApiSession::QuerySession() {
  if (IsNotRunning()) return 0;
  DriverRecord answer{};
  Send(CtlQuerySession, 0, Address(&answer));
  uint64_t cookie = 0;
  std::memcpy(&cookie, reinterpret_cast<const uint8_t*>(&answer) + kRecordCookieOffset, sizeof cookie);
  return cookie;
}

DWORD WINAPI ClientModeApiSession::SessionThreadStart(LPVOID block) {
  auto* session = reinterpret_cast<ClientModeApiSession*>(static_cast<SessionBlock*>(block)->session);
  session->WorkerLoop();
  g_liveWorkers.fetch_sub(1);
  return 0;
}

void ClientModeApiSession::WorkerLoop() {
  uint32_t answer = 0;
  bool started = Transact(CtlStartSession, 0, kUserSessionMark, &answer) && answer != 0;
  // A stop that came first (the constructor gave up waiting) wins.
  State expected = State::Starting;
  bool running = state_.compare_exchange_strong(expected, started ? State::Running : State::NotRunning) && started;
  SetEvent(startEvent_);
  if (!running) return;

  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  // The ring is read before the first wait too: a record written right after
  // the start answer may have been signalled already.
  while (state_.load() == State::Running) {
    DrainRing();
    if (state_.load() != State::Running) break;
    if (WaitForSingleObjectEx(event_, INFINITE, TRUE) == WAIT_FAILED) break;
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

void ClientModeApiSession::DrainRing() {
  while (state_.load() == State::Running) {
    uint32_t write = BlockWord(block_, offsetof(SessionBlock, writeIndex)).load(std::memory_order_acquire);
    // An index past the ring names no record; nothing is read until the
    // driver writes a valid one.
    if (write == readIndex_ || write >= kRingRecords) return;
    const DriverRecord& record = block_->ring[readIndex_];
    Dispatch(record.type, record.payload);
    readIndex_ = (readIndex_ + 1) % kRingRecords;
    BlockWord(block_, offsetof(SessionBlock, readIndex)).store(readIndex_, std::memory_order_release);
  }
}

void ClientModeApiSession::AckApcRecord(DriverRecord* record) {
  auto* bytes = reinterpret_cast<uint8_t*>(record);
  if (bytes[kRecordAckWantedOffset] != 0 || bytes[kRecordAckWanted2Offset] != 0)
    Send(CtlAckRecord, 0, Address(record));
  else
    std::atomic_ref<uint8_t>(bytes[kRecordInUseOffset]).store(0, std::memory_order_release);
}

void WINAPI SessionApcRoutine(ULONG_PTR parameter) {
  auto* record = reinterpret_cast<DriverRecord*>(parameter);
  auto* block = reinterpret_cast<SessionBlock*>(record->block);
  auto* session = reinterpret_cast<ClientModeApiSession*>(block->session);
  // Like ring records, none reaches the client once the session is stopping;
  // the driver still gets its record back.
  if (!session->IsNotRunning())
    session->Dispatch(record->type, reinterpret_cast<const uint8_t*>(record->payloadAddress));
  session->AckApcRecord(record);
}

std::unique_ptr<Audio_ClientModeApiSession> Audio_ClientModeApiSession::Create() {
  std::unique_ptr<Audio_ClientModeApiSession> session(new (std::nothrow) Audio_ClientModeApiSession());
  if (session) session->Start();
  return session;
}

Audio_ClientModeApiSession::~Audio_ClientModeApiSession() { StopWorker(); }

void Audio_ClientModeApiSession::Dispatch(uint32_t type, const uint8_t* payload) {
  DispatchRecord(type, payload, nullptr);
}
