// The bus driver's commands, one line each: the single source of every
// argument block layout, request function and decoder (see ApiCommands.h).
//
//   X(opcode, Name, result, senders, fields...)
//
// result   Result: the request function returns the driver's 32-bit answer;
//          NoResult: nobody reads it and the request function returns nothing.
// senders  Sent, or NoSender when only the request function exists.
// fields   (kind, name) pairs in block order after the status address:
//            D device id (uint64)        u uint32       q uint64 (a number or an address)
//            T text BufferRef            V value BufferRef (capacity 8, a uint64 written)
//            C CallbackDescriptor        o address of a uint32 the driver writes
//            b address of a byte buffer
//          Offsets follow from the kinds: packed, from byte 8, so the block
//          size is 8 + the sum of the field sizes.
//
// Opcodes 0-2 carry no block and are listed in ZELQ_API_BLOCKLESS_COMMANDS.
#pragma once

// clang-format off

// X(opcode, Name, shape, result, senders) with shape Handshake (the argument
// of the request is the API version itself) or Unused (no request function).
#define ZELQ_API_BLOCKLESS_COMMANDS(X)               \
  X(0, CheckApiVersion, Handshake, Result,   Sent)     \
  X(1, Op1,             Unused,    NoResult, NoSender) \
  X(2, Op2,             Unused,    NoResult, NoSender)

// Row order matters: the rows fill kApiCommands by position after the three blockless ones, so a
// skipped, repeated or swapped opcode fails the IndexedByOpcode assertion, and a row added after
// 177 also needs a larger kApiCommandCount. Reordering or retyping fields moves every later
// offset: SetInputFader puts device at 8, bus at 16, input at 20 and level at 24, giving a 28-byte
// block. A row holds at most four fields (kApiMaxFields). Field names become struct members and
// parameters, so status and block would clash with names the request function already uses. Each
// row but the last must end in a backslash.
#define ZELQ_API_COMMANDS(X) \
  X(  3, GetDriverVersion,            NoResult, Sent,     (T, text)) \
  X(  4, GetDeviceModel,              Result,   Sent,     (D, device)) \
  X(  5, HasDeviceFeature,            Result,   Sent,     (D, device), (u, feature)) \
  X(  6, RegisterClient,              Result,   Sent,     (u, mode), (C, callback), (q, cookie)) \
  X(  7, UnregisterClient,            NoResult, Sent,     (u, client)) \
  X(  8, PrimeClient,                 NoResult, Sent,     (u, client)) \
  X(  9, DeprimeClient,               NoResult, Sent,     (u, client)) \
  X( 10, StartAudio,                  NoResult, Sent,     (u, client)) \
  X( 11, StopAudio,                   NoResult, Sent,     (u, client)) \
  X( 12, SetPeriodCallback,           NoResult, Sent,     (u, client), (C, callback)) \
  X( 13, SetPositionCallback,         NoResult, Sent,     (u, client), (C, callback)) \
  X( 14, Op14,                        NoResult, NoSender) \
  X( 15, EnableOutputChannel,         NoResult, Sent,     (u, client), (u, channel), (u, on)) \
  X( 16, DisableOutputChannels,       NoResult, Sent,     (u, client)) \
  X( 17, GetDeviceId,                 NoResult, Sent,     (V, out), (u, index)) \
  X( 18, IsDeviceEnabled,             Result,   Sent,     (D, device)) \
  X( 19, SetDeviceEnabled,            NoResult, Sent,     (D, device), (u, enable), (u, token)) \
  X( 20, ForgetDevice,                NoResult, Sent,     (D, device), (u, token)) \
  X( 21, IsDevicePresent,             Result,   Sent,     (D, device)) \
  X( 22, IsDeviceReady,               Result,   Sent,     (D, device)) \
  X( 23, GetDeviceString,             NoResult, Sent,     (D, device), (u, which), (T, text)) \
  X( 24, GetDeviceOptionName,         Result,   Sent,     (D, device), (u, option), (T, text)) \
  X( 25, GetDeviceOptionValueName,    Result,   Sent,     (D, device), (u, option), (u, value), (T, text)) \
  X( 26, GetDeviceOption,             Result,   Sent,     (D, device), (u, option)) \
  X( 27, SetDeviceOption,             NoResult, Sent,     (D, device), (u, option), (u, value)) \
  X( 28, GetSetupSnapshotSize,        Result,   Sent) \
  X( 29, GetSetupSnapshot,            NoResult, Sent,     (b, buffer), (o, size)) \
  X( 30, CommitSetup,                 NoResult, Sent) \
  X( 31, RestoreSetup,                Result,   Sent,     (b, buffer), (u, size), (u, tokenHeld)) \
  X( 32, GetSampleRateByIndex,        Result,   Sent,     (u, index)) \
  X( 33, CheckSampleRate,             Result,   Sent,     (u, rate)) \
  X( 34, IsSampleRateSupported,       Result,   Sent,     (D, device), (u, rate)) \
  X( 35, SetSampleRate,               NoResult, Sent,     (u, rate), (u, token)) \
  X( 36, GetSampleRate,               Result,   Sent) \
  X( 37, Op37,                        Result,   NoSender) \
  X( 38, GetClockSourceId,            Result,   Sent,     (u, index)) \
  X( 39, GetClockSourceName,          NoResult, Sent,     (u, id), (T, text)) \
  X( 40, Op40,                        Result,   NoSender, (u, value)) \
  X( 41, Op41,                        Result,   NoSender, (u, value)) \
  X( 42, GetClockSource,              Result,   Sent) \
  X( 43, SetClockSource,              NoResult, Sent,     (u, id)) \
  X( 44, Op44,                        Result,   NoSender) \
  X( 45, AcquireConfigToken,          Result,   Sent) \
  X( 46, Op46,                        Result,   NoSender) \
  X( 47, ReleaseConfigToken,          NoResult, Sent,     (u, token)) \
  X( 48, GetOpticalInputModeName,     Result,   Sent,     (D, device), (u, index), (T, text)) \
  X( 49, GetOpticalOutputModeName,    Result,   Sent,     (D, device), (u, index), (T, text)) \
  X( 50, GetOpticalInputMode,         Result,   Sent,     (D, device)) \
  X( 51, GetOpticalOutputMode,        Result,   Sent,     (D, device)) \
  X( 52, SetOpticalInputMode,         NoResult, Sent,     (D, device), (u, mode), (u, token)) \
  X( 53, SetOpticalOutputMode,        NoResult, Sent,     (D, device), (u, mode), (u, token)) \
  X( 54, GetInputCount,               Result,   Sent) \
  X( 55, GetInputId,                  Result,   Sent,     (u, index)) \
  X( 56, Op56,                        Result,   NoSender, (u, id), (o, out)) \
  X( 57, GetInputName,                NoResult, Sent,     (u, id), (T, text)) \
  X( 58, GetInputGroupSize,           Result,   Sent,     (u, id)) \
  X( 59, GetInputDevice,              NoResult, Sent,     (V, out), (u, id)) \
  X( 60, GetOutputCount,              Result,   Sent) \
  X( 61, GetOutputId,                 Result,   Sent,     (u, index)) \
  X( 62, Op62,                        Result,   NoSender, (u, id), (o, out)) \
  X( 63, GetOutputName,               NoResult, Sent,     (u, id), (T, text)) \
  X( 64, GetOutputGroupSize,          Result,   Sent,     (u, id)) \
  X( 65, GetOutputDevice,             NoResult, NoSender, (V, out), (u, id)) \
  X( 66, GetChannelNumber,            Result,   Sent,     (u, kind), (u, id)) \
  X( 67, GetBufferSizeByIndex,        Result,   Sent,     (u, index)) \
  X( 68, SetBufferSize,               NoResult, Sent,     (u, blocks), (u, token)) \
  X( 69, GetBufferSize,               Result,   Sent) \
  X( 70, Op70,                        Result,   NoSender) \
  X( 71, Op71,                        Result,   NoSender) \
  X( 72, Op72,                        NoResult, NoSender, (u, first), (u, second)) \
  X( 73, Op73,                        Result,   NoSender, (T, text)) \
  X( 74, IsMonitorCapable,            Result,   Sent,     (u, id)) \
  X( 75, SetMonitorInput,             NoResult, Sent,     (D, device), (u, first), (u, second), (u, enable)) \
  X( 76, GetMonitorInput,             NoResult, Sent,     (D, device), (o, first), (o, second), (o, enabled)) \
  X( 77, Op77,                        NoResult, NoSender, (D, device), (o, first), (o, second)) \
  X( 78, GetPedalEnabled,             Result,   Sent) \
  X( 79, SetPedalEnabled,             NoResult, Sent,     (u, on)) \
  X( 80, SetPedalKey,                 NoResult, Sent,     (u, edge), (u, keyParameter), (u, keyWord)) \
  X( 81, GetPedalKey,                 NoResult, Sent,     (u, edge), (o, keyParameter), (o, keyWord)) \
  X( 82, GetMixInputCount,            Result,   Sent,     (D, device)) \
  X( 83, GetMixInputName,             Result,   Sent,     (D, device), (u, input), (T, text)) \
  X( 84, GetMixDestinationCount,      Result,   Sent,     (D, device)) \
  X( 85, GetMixDestinationName,       Result,   Sent,     (D, device), (u, index), (T, text)) \
  X( 86, GetPhonesAssignment,         Result,   Sent,     (D, device)) \
  X( 87, SetPhonesAssignment,         NoResult, Sent,     (D, device), (u, destination)) \
  X( 88, LoadDevicePreset,            NoResult, Sent,     (D, device), (u, preset)) \
  X( 89, GetDevicePresetName,         Result,   Sent,     (D, device), (u, preset), (T, text)) \
  X( 90, SaveDevicePreset,            NoResult, Sent,     (D, device), (u, preset), (T, name)) \
  X( 91, SetMixerClient,              NoResult, Sent,     (u, client), (u, on)) \
  X( 92, ApplyMixerChanges,           NoResult, Sent,     (D, device)) \
  X( 93, SetInputSolo,                NoResult, Sent,     (D, device), (u, bus), (u, input), (u, on)) \
  X( 94, SetInputMute,                NoResult, Sent,     (D, device), (u, bus), (u, input), (u, on)) \
  X( 95, SetInputBoost,               NoResult, Sent,     (D, device), (u, input), (u, on)) \
  X( 96, SetInputLevelSwitch,         NoResult, Sent,     (D, device), (u, input), (u, on)) \
  X( 97, SetInputFader,               NoResult, Sent,     (D, device), (u, bus), (u, input), (u, level)) \
  X( 98, SetInputPan,                 NoResult, Sent,     (D, device), (u, bus), (u, input), (u, pan)) \
  X( 99, SetInputPad,                 NoResult, Sent,     (D, device), (u, input), (u, on)) \
  X(100, SetPreampTrim,               NoResult, Sent,     (D, device), (u, input), (u, trim)) \
  X(101, SetInputTrim,                NoResult, Sent,     (D, device), (u, input), (u, trim)) \
  X(102, SetInputPhaseInvert,         NoResult, Sent,     (D, device), (u, input), (u, on)) \
  X(103, SetBusMute,                  NoResult, Sent,     (D, device), (u, bus), (u, on)) \
  X(104, SetBusLevel,                 NoResult, Sent,     (D, device), (u, bus), (u, level)) \
  X(105, SetBusDestination,           NoResult, Sent,     (D, device), (u, bus), (u, destination)) \
  X(106, SetIncludeComputerOutput,    NoResult, Sent,     (D, device), (u, on)) \
  X(107, GetMixerState,               NoResult, Sent,     (D, device), (q, buffer)) \
  X(108, GetBusMeters,                NoResult, Sent,     (D, device), (q, request), (q, meters)) \
  X(109, Op109,                       NoResult, NoSender, (q, first), (u, second)) \
  X(110, Op110,                       NoResult, NoSender, (u, client), (C, callback)) \
  X(111, Op111,                       NoResult, NoSender, (u, client), (C, callback)) \
  X(112, Op112,                       Result,   NoSender, (q, first), (q, second), (u, third)) \
  X(113, Op113,                       NoResult, NoSender, (u, first), (u, second)) \
  X(114, Op114,                       NoResult, NoSender) \
  X(115, Op115,                       NoResult, NoSender, (u, first), (u, second), (u, third), (u, fourth)) \
  X(116, GetReaderState,              Result,   Sent) \
  X(117, SetFrameRateControl,         NoResult, Sent,     (u, client), (u, on)) \
  X(118, GetFrameRateOwner,           Result,   Sent,     (T, text)) \
  X(119, SetFrameRate,                NoResult, Sent,     (u, client), (u, rate), (u, format)) \
  X(120, GetFrameRate,                Result,   Sent) \
  X(121, GetFrameCountFormat,         Result,   Sent) \
  X(122, SetFreewheel,                NoResult, Sent,     (u, addressTime), (u, clockTime)) \
  X(123, GetFreewheelAddress,         Result,   Sent) \
  X(124, GetFreewheelClock,           Result,   Sent) \
  X(125, GetSmpteSourceId,            Result,   Sent,     (u, index)) \
  X(126, GetSmpteSourceName,          NoResult, Sent,     (u, id), (T, text)) \
  X(127, SetSmpteSource,              NoResult, Sent,     (u, id)) \
  X(128, GetSmpteSource,              Result,   Sent) \
  X(129, Op129,                       NoResult, NoSender, (u, value)) \
  X(130, Op130,                       Result,   NoSender) \
  X(131, SetGeneratorMode,            NoResult, Sent,     (u, mode)) \
  X(132, GetGeneratorMode,            Result,   Sent) \
  X(133, StartGenerator,              NoResult, Sent,     (u, startHigh), (u, startLow)) \
  X(134, StopGenerator,               NoResult, Sent) \
  X(135, IsGeneratorRunning,          Result,   Sent) \
  X(136, GetGeneratorPosition,        Result,   Sent) \
  X(137, GetGeneratorDestinationId,   Result,   Sent,     (u, index)) \
  X(138, GetGeneratorDestinationName, NoResult, Sent,     (u, id), (o, hasLevel), (T, text)) \
  X(139, SetGeneratorDestination,     NoResult, Sent,     (u, id)) \
  X(140, GetGeneratorDestination,     Result,   Sent) \
  X(141, SetGeneratorLevel,           NoResult, Sent,     (u, level)) \
  X(142, GetGeneratorLevel,           Result,   Sent) \
  X(143, Op143,                       Result,   NoSender, (q, first), (u, second)) \
  X(144, Op144,                       NoResult, NoSender, (q, first), (u, second), (u, third)) \
  X(145, Op145,                       Result,   NoSender) \
  X(146, SetTalkbackMicInput,         NoResult, Sent,     (D, device), (u, input)) \
  X(147, SetListenbackMicInput,       NoResult, Sent,     (D, device), (u, input)) \
  X(148, SetTalkbackDim,              NoResult, Sent,     (D, device), (u, dim)) \
  X(149, SetListenbackDim,            NoResult, Sent,     (D, device), (u, dim)) \
  X(150, SetTalkbackOutput,           NoResult, Sent,     (D, device), (u, destination), (u, on)) \
  X(151, SetListenbackOutput,         NoResult, Sent,     (D, device), (u, destination), (u, on)) \
  X(152, SetTalkback,                 NoResult, Sent,     (D, device), (u, on)) \
  X(153, SetListenback,               NoResult, Sent,     (D, device), (u, on)) \
  X(154, SetTalkbackLink,             NoResult, Sent,     (D, device), (u, on)) \
  X(155, Op155,                       Result,   NoSender, (D, device)) \
  X(156, GetTalkbackMicInput,         Result,   Sent,     (D, device)) \
  X(157, GetListenbackMicInput,       Result,   Sent,     (D, device)) \
  X(158, GetTalkbackDim,              Result,   Sent,     (D, device)) \
  X(159, GetListenbackDim,            Result,   Sent,     (D, device)) \
  X(160, GetTalkbackOutput,           Result,   Sent,     (D, device), (u, destination)) \
  X(161, GetListenbackOutput,         Result,   Sent,     (D, device), (u, destination)) \
  X(162, GetTalkback,                 Result,   Sent,     (D, device)) \
  X(163, GetListenback,               Result,   Sent,     (D, device)) \
  X(164, GetTalkbackLink,             Result,   Sent,     (D, device)) \
  X(165, GetTalkbackInputs,           NoResult, Sent,     (D, device), (q, buffer)) \
  X(166, PrepareMixerChanges,         NoResult, Sent,     (D, device)) \
  X(167, ClearClips,                  NoResult, Sent,     (D, device)) \
  X(168, HasBusBandwidth,             Result,   Sent,     (D, device)) \
  X(169, Op169,                       Result,   NoSender, (D, device)) \
  X(170, GetMainOutsVolume,           Result,   Sent,     (D, device)) \
  X(171, SetMainOutsVolume,           NoResult, Sent,     (D, device), (u, index)) \
  X(172, IsAdatTypeI,                 Result,   Sent,     (D, device)) \
  X(173, GetWaveSyncDisabled,         Result,   Sent) \
  X(174, SetWaveSyncDisabled,         NoResult, Sent,     (u, off)) \
  X(175, GetFullWaveSupport,          Result,   Sent) \
  X(176, SetFullWaveSupport,          NoResult, Sent,     (u, on)) \
  X(177, Op177,                       Result,   NoSender)
// clang-format on
