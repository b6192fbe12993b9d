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
  ApiArgs::RegisterClient block{};
  block.status = ApiAddress(status);
  block.mode = mode;
  block.callback = *descriptor;
  block.cookie = session->QuerySession();
  // Known before the bus driver can deliver the first record.
  session->Remember(*descriptor);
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

// The command's block from the table's layout, the status address first.
template <class Args>
ULONG Send(ApiOpcode opcode, ApiStatus* status, Args& block) {
  block.status = ApiAddress(status);
  return CallApi(static_cast<ULONG>(opcode), &block, sizeof block);
}

template <class Args>
ULONG ToClient(ApiOpcode opcode, ApiStatus* status, ULONG client) {
  Args block{};
  block.client = client;
  return Send(opcode, status, block);
}

template <class Args>
ULONG Blockless(ApiOpcode opcode, ApiStatus* status) {
  Args block{};
  return Send(opcode, status, block);
}

template <class Args>
ULONG ByIndex(ApiOpcode opcode, ApiStatus* status, ULONG index) {
  Args block{};
  block.index = index;
  return Send(opcode, status, block);
}

template <class Args>
ULONG ById(ApiOpcode opcode, ApiStatus* status, ULONG id) {
  Args block{};
  block.id = id;
  return Send(opcode, status, block);
}

// The capacity stays what the bus driver has always been sent; the buffer
// is cleared first and ends terminated whatever the bus driver wrote.
template <class Args>
ULONG Name(ApiOpcode opcode, ApiStatus* status, ULONG id, ChannelName& name) {
  RtlZeroMemory(name, sizeof name);
  Args block{};
  block.id = id;
  block.text = BufferRef{kChannelNameLength - 1, ApiAddress(name)};
  ULONG answer = Send(opcode, status, block);
  name[kChannelNameLength - 1] = 0;
  return answer;
}

}  // namespace

ULONG UnregisterClient(ApiStatus* status, ULONG client) {
  return ToClient<ApiArgs::UnregisterClient>(ApiOpcode::UnregisterClient, status, client);
}
ULONG PrimeClient(ApiStatus* status, ULONG client) {
  return ToClient<ApiArgs::PrimeClient>(ApiOpcode::PrimeClient, status, client);
}
ULONG DeprimeClient(ApiStatus* status, ULONG client) {
  return ToClient<ApiArgs::DeprimeClient>(ApiOpcode::DeprimeClient, status, client);
}
ULONG StartAudio(ApiStatus* status, ULONG client) {
  return ToClient<ApiArgs::StartAudio>(ApiOpcode::StartAudio, status, client);
}
ULONG StopAudio(ApiStatus* status, ULONG client) {
  return ToClient<ApiArgs::StopAudio>(ApiOpcode::StopAudio, status, client);
}
ULONG DisableOutputChannels(ApiStatus* status, ULONG client) {
  return ToClient<ApiArgs::DisableOutputChannels>(ApiOpcode::DisableOutputChannels, status, client);
}

ULONG SetPeriodCallback(ApiStatus* status, ULONG client, const CallbackDescriptor* callback) {
  KernelModeApiSession* session = Acquire(status);
  if (!session) return 0;
  session->Remember(*callback);
  ApiArgs::SetPeriodCallback block{};
  block.status = ApiAddress(status);
  block.client = client;
  block.callback = *callback;
  ULONG answer = Command(session, static_cast<ULONG>(ApiOpcode::SetPeriodCallback), &block);
  session->Release();
  return answer;
}

ULONG EnableOutputChannel(ApiStatus* status, ULONG client, ULONG channel) {
  ApiArgs::EnableOutputChannel block{};
  block.client = client;
  block.channel = channel;
  block.on = 1;
  return Send(ApiOpcode::EnableOutputChannel, status, block);
}

ULONG GetSampleRateByIndex(ApiStatus* status, ULONG index) {
  return ByIndex<ApiArgs::GetSampleRateByIndex>(ApiOpcode::GetSampleRateByIndex, status, index);
}

ULONG CheckSampleRate(ApiStatus* status, ULONG rate) {
  ApiArgs::CheckSampleRate block{};
  block.rate = rate;
  return Send(ApiOpcode::CheckSampleRate, status, block);
}

ULONG SetSampleRate(ApiStatus* status, ULONG rate) {
  ApiArgs::SetSampleRate block{};
  block.rate = rate;
  block.token = 0;
  return Send(ApiOpcode::SetSampleRate, status, block);
}

ULONG GetSampleRate(ApiStatus* status) { return Blockless<ApiArgs::GetSampleRate>(ApiOpcode::GetSampleRate, status); }
ULONG GetInputCount(ApiStatus* status) { return Blockless<ApiArgs::GetInputCount>(ApiOpcode::GetInputCount, status); }
ULONG GetOutputCount(ApiStatus* status) {
  return Blockless<ApiArgs::GetOutputCount>(ApiOpcode::GetOutputCount, status);
}
ULONG GetBufferSize(ApiStatus* status) { return Blockless<ApiArgs::GetBufferSize>(ApiOpcode::GetBufferSize, status); }

ULONG GetInputId(ApiStatus* status, ULONG index) {
  return ByIndex<ApiArgs::GetInputId>(ApiOpcode::GetInputId, status, index);
}
ULONG GetOutputId(ApiStatus* status, ULONG index) {
  return ByIndex<ApiArgs::GetOutputId>(ApiOpcode::GetOutputId, status, index);
}
ULONG GetInputGroupSize(ApiStatus* status, ULONG id) {
  return ById<ApiArgs::GetInputGroupSize>(ApiOpcode::GetInputGroupSize, status, id);
}
ULONG GetOutputGroupSize(ApiStatus* status, ULONG id) {
  return ById<ApiArgs::GetOutputGroupSize>(ApiOpcode::GetOutputGroupSize, status, id);
}
ULONG GetInputName(ApiStatus* status, ULONG id, ChannelName& name) {
  return Name<ApiArgs::GetInputName>(ApiOpcode::GetInputName, status, id, name);
}
ULONG GetOutputName(ApiStatus* status, ULONG id, ChannelName& name) {
  return Name<ApiArgs::GetOutputName>(ApiOpcode::GetOutputName, status, id, name);
}

}  // namespace busclient
