// The driver-wide client of the bus driver: one session per driver image,
// opened by the first command, and the commands the kernel drivers send.
//
// Every sender takes the caller's status record, whose address opens the
// command's argument block; a refused command leaves its code there. While
// the bus is offline nothing is sent, the answer is 0 and the status record
// stays as it was.
#pragma once
#include "ApiCommands.h"
#include "DriverProtocol.h"
#include "wdm.h"

namespace busclient {

// The command's answer; 0 when nothing was sent. The session is opened (and
// the API version agreed) first when there is none; when that fails, the
// status gets 15 or the bus driver's refusal. The size is not sent.
ULONG CallApi(ULONG opcode, void* block, ULONG size);
// Registers a client of this session with its notification callback; the
// client id.
ULONG RegisterKernelClient(ApiStatus* status, ULONG mode, const CallbackDescriptor* descriptor);
// Offline: no command reaches the bus driver, and the session goes.
void SetBusOffline(BOOLEAN offline);
// Ends and forgets the session, if any; calls in flight finish on it first.
void DestroySession();

// Channel names: 64 characters, always terminated.
inline constexpr size_t kChannelNameLength = 64;
using ChannelName = WCHAR[kChannelNameLength];

// Every command of the table as it is laid out: the status, then the
// block's fields in order; each returns the bus driver's answer.
namespace table {
#define BUSCLIENT_TABLE_SENDER(...) ZELQ_API_ANSWER_FUNCTION(::busclient::CallApi, __VA_ARGS__)
ZELQ_API_COMMANDS(BUSCLIENT_TABLE_SENDER)
#undef BUSCLIENT_TABLE_SENDER
}  // namespace table

// The commands the kernel drivers send just as the table lays them out.
using table::CheckSampleRate;
using table::DeprimeClient;
using table::DisableOutputChannels;
// GetBufferSize answers in blocks of 16 frames per period.
using table::GetBufferSize;
using table::GetInputCount;
using table::GetInputGroupSize;
using table::GetInputId;
using table::GetOutputCount;
using table::GetOutputGroupSize;
using table::GetOutputId;
using table::GetSampleRate;
using table::GetSampleRateByIndex;
using table::PrimeClient;
using table::StartAudio;
using table::StopAudio;
using table::UnregisterClient;

// The session knows the period callback before the bus driver is told.
ULONG SetPeriodCallback(ApiStatus* status, ULONG client, const CallbackDescriptor* callback);
// Sent with on = 1.
ULONG EnableOutputChannel(ApiStatus* status, ULONG client, ULONG channel);
// Sent without a configuration token.
ULONG SetSampleRate(ApiStatus* status, ULONG rate);
ULONG GetInputName(ApiStatus* status, ULONG id, ChannelName& name);
ULONG GetOutputName(ApiStatus* status, ULONG id, ChannelName& name);

}  // namespace busclient
