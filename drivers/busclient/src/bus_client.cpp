#include "busclient/bus_client.h"

#include "ApiCommands.h"
#include "busclient/kernel_session.h"

namespace busclient {

namespace {

// One per driver image. The lock covers the session pointer and the online
// flag; commands themselves run outside it on a referenced session.
struct DriverState {
  DriverState() { ExInitializeFastMutex(&lock); }
  FAST_MUTEX lock;
  KernelModeApiSession* session = nullptr;
  bool online = true;
};

DriverState& State() {
  static DriverState state;
  return state;
}

ApiStatus* StatusOf(const void* block) {
  uint64_t address;
  std::memcpy(&address, block, sizeof address);
  return reinterpret_cast<ApiStatus*>(static_cast<uintptr_t>(address));
}

void Fail(ApiStatus* status, int32_t code) {
  if (status) SetClientStatus(status, code);
}

// A new session that agreed on the API version, or null with the reason
// in the status. Under the lock.
KernelModeApiSession* OpenSession(ApiStatus* status) {
  KernelModeApiSession* session = new Audio_KernelModeApiSession;
  if (!session || session->IsNotRunning()) {
    if (session) session->Release();
    Fail(status, kStatusNoDevice);
    return nullptr;
  }
  ULONG refusal = session->Send(CtlCallApi, static_cast<ULONG>(ApiOpcode::CheckApiVersion), kApiVersion);
  if (refusal != 0) {
    session->Release();
    Fail(status, static_cast<int32_t>(refusal));
    return nullptr;
  }
  return session;
}

// The driver's session, referenced for one command; null when offline or
// when it cannot be opened.
KernelModeApiSession* Acquire(ApiStatus* status) {
  DriverState& s = State();
  ExAcquireFastMutex(&s.lock);
  KernelModeApiSession* session = nullptr;
  if (s.online) {
    if (!s.session) s.session = OpenSession(status);
    session = s.session;
    if (session) session->AddRef();
  }
  ExReleaseFastMutex(&s.lock);
  return session;
}

KernelModeApiSession* Detach() {
  DriverState& s = State();
  ExAcquireFastMutex(&s.lock);
  KernelModeApiSession* session = s.session;
  s.session = nullptr;
  ExReleaseFastMutex(&s.lock);
  return session;
}

ULONG Command(KernelModeApiSession* session, ULONG opcode, void* block) {
  return session->Send(CtlCallApi, opcode, reinterpret_cast<uintptr_t>(block));
}

}  // namespace

ULONG CallApi(ULONG opcode, void* block, ULONG) {
  KernelModeApiSession* session = Acquire(StatusOf(block));
  if (!session) return 0;
  ULONG answer = Command(session, opcode, block);
  session->Release();
  return answer;
}

ULONG RegisterKernelClient(ApiStatus* status, ULONG mode, const CallbackDescriptor* descriptor) {
  KernelModeApiSession* session = Acquire(status);
  if (!session) return 0;
  ApiArgBlock::RegisterClient block{};
  block.status = ApiAddress(status);
  block.mode = mode;
  block.callback = *descriptor;
  block.cookie = session->QuerySession();
  // Known before the bus driver can deliver the first record.
  session->Remember(*descriptor, CallbackKind::Notify);
  ULONG id = Command(session, static_cast<ULONG>(ApiOpcode::RegisterClient), &block);
  session->Release();
  return id;
}

void SetBusOffline(BOOLEAN offline) {
  DriverState& s = State();
  ExAcquireFastMutex(&s.lock);
  s.online = !offline;
  // A session opened between its destruction and this call would outlive
  // the offline period.
  KernelModeApiSession* session = offline ? s.session : nullptr;
  if (offline) s.session = nullptr;
  ExReleaseFastMutex(&s.lock);
  if (session) session->Release();
}

void DestroySession() {
  if (KernelModeApiSession* session = Detach()) session->Release();
}

namespace {

// The capacity stays what the bus driver has always been sent; the buffer
// is cleared first and ends terminated whatever the bus driver wrote.
template <class Sender>
ULONG Name(Sender send, ApiStatus* status, ULONG id, ChannelName& name) {
  RtlZeroMemory(name, sizeof name);
  const BufferRef text{kChannelNameLength - 1, ApiAddress(name)};
  ULONG answer = send(status, id, &text);
  name[kChannelNameLength - 1] = 0;
  return answer;
}

}  // namespace

// The session learns the callback before the bus driver can call it.
ULONG SetPeriodCallback(ApiStatus* status, ULONG client, const CallbackDescriptor* callback) {
  KernelModeApiSession* session = Acquire(status);
  if (!session) return 0;
  session->Remember(*callback, CallbackKind::Period);
  ApiArgBlock::SetPeriodCallback block{};
  block.status = ApiAddress(status);
  block.client = client;
  block.callback = *callback;
  ULONG answer = Command(session, static_cast<ULONG>(ApiOpcode::SetPeriodCallback), &block);
  session->Release();
  return answer;
}

ULONG EnableOutputChannel(ApiStatus* status, ULONG client, ULONG channel) {
  return table::EnableOutputChannel(status, client, channel, 1);
}

ULONG SetSampleRate(ApiStatus* status, ULONG rate) { return table::SetSampleRate(status, rate, 0); }

ULONG GetInputName(ApiStatus* status, ULONG id, ChannelName& name) {
  return Name(table::GetInputName, status, id, name);
}
ULONG GetOutputName(ApiStatus* status, ULONG id, ChannelName& name) {
  return Name(table::GetOutputName, status, id, name);
}

}  // namespace busclient
