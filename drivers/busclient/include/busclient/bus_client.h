// The driver-wide client of the bus driver: one session per driver image,
// opened by the first command, and the commands the kernel drivers send.
//
// Every sender takes the caller's status record, whose address opens the
// command's argument block; a refused command leaves its code there. While
// the bus is offline nothing is sent, the answer is 0 and the status record
// stays as it was.
#pragma once
#include "DriverProtocol.h"
#include "wdm.h"

namespace busclient {

// The command's answer; 0 when nothing was sent. The session is opened (and
// the API version agreed) first when there is none; when that fails, the
// status gets 15 or the bus driver's refusal. The size is not sent.
ULONG CallApi(ULONG opcode, void* block, ULONG size);
// Registers a client of this session with the callback; the client id.
ULONG RegisterKernelClient(ApiStatus* status, ULONG mode, const CallbackDescriptor* descriptor);
// Offline: no command reaches the bus driver, and the session goes.
void SetBusOffline(BOOLEAN offline);
// Ends and forgets the session, if any; calls in flight finish on it first.
void DestroySession();

// Channel names: 64 characters, always terminated.
inline constexpr size_t kChannelNameLength = 64;
using ChannelName = WCHAR[kChannelNameLength];

ULONG UnregisterClient(ApiStatus* status, ULONG client);
ULONG PrimeClient(ApiStatus* status, ULONG client);
ULONG DeprimeClient(ApiStatus* status, ULONG client);
ULONG StartAudio(ApiStatus* status, ULONG client);
ULONG StopAudio(ApiStatus* status, ULONG client);
ULONG SetPeriodCallback(ApiStatus* status, ULONG client, const CallbackDescriptor* callback);
// Sent with on = 1.
ULONG EnableOutputChannel(ApiStatus* status, ULONG client, ULONG channel);
ULONG DisableOutputChannels(ApiStatus* status, ULONG client);
ULONG GetSampleRateByIndex(ApiStatus* status, ULONG index);
ULONG CheckSampleRate(ApiStatus* status, ULONG rate);
// Sent without a configuration token.
ULONG SetSampleRate(ApiStatus* status, ULONG rate);
ULONG GetSampleRate(ApiStatus* status);
ULONG GetInputCount(ApiStatus* status);
ULONG GetInputId(ApiStatus* status, ULONG index);
ULONG GetInputName(ApiStatus* status, ULONG id, ChannelName& name);
ULONG GetInputGroupSize(ApiStatus* status, ULONG id);
ULONG GetOutputCount(ApiStatus* status);
ULONG GetOutputId(ApiStatus* status, ULONG index);
ULONG GetOutputName(ApiStatus* status, ULONG id, ChannelName& name);
ULONG GetOutputGroupSize(ApiStatus* status, ULONG id);
// Blocks of 16 frames per period.
ULONG GetBufferSize(ApiStatus* status);

}  // namespace busclient
