/*
 * Serves a GSIF host's commands and moves samples between the bus's period blocks and the host's
 * channel buffers. Commands, callback changes and hardware arrivals run under one lock and edit
 * the object's fields; Publish turns those into a Transfer, which the period callback reads
 * without the lock. Publish returns only when no period still uses the previous Transfer, and
 * freeing channels or replacing the host's context depends on that. A host sets its callbacks and
 * asks for the capabilities before it opens, then starts and stops. Channel lists and the running
 * flag outlast an offline spell, so a returning bus can resume.
 */
#include "QVDAInterface.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "Brolvane.h"
#include "RecordDispatch.h"
#include "busclient/bus_client.h"

namespace brolvane {

namespace {

// Samples per channel in one block. A block holds 16 samples of one channel, then 16 of the next.
constexpr ULONG kFrames = 16;

// Ties a sample rate to its GSIF flag; a null trace means the rate is reported without a message.
struct RateBit {
  ULONG rate;
  ULONG bit;
  const char* trace;
};
constexpr RateBit kRates[] = {
    {44100, gsif::kRate44100, "enabling rate 44.1\n"},   {48000, gsif::kRate48000, nullptr},
    {88200, gsif::kRate88200, "enabling rate 88.2k\n"},  {96000, gsif::kRate96000, "enabling rate 96k\n"},
    {176400, gsif::kRate176400, "enabling rate 176k\n"}, {192000, gsif::kRate192000, "enabling rate 192k\n"},
};

// A generous end for the bus's rate list, which ends with 0.
constexpr ULONG kMaxRateIndex = 64;

}  // namespace

// Being noexcept, a null from the pool makes the new expression yield null without running a
// constructor, and Open tests for exactly that.
void* GsifChannel::operator new(size_t bytes) noexcept { return ExAllocatePoolWithTag(NonPagedPool, bytes, kPoolTag); }
void GsifChannel::operator delete(void* p) {
  if (p) ExFreePoolWithTag(p, kPoolTag);
}

// The mutex must be ready before HardwareOnline takes the lock, and before the link knows this
// object and may call it.
QVDAInterface::QVDAInterface(BusLink* link, ULONG context) : link_(link), linkContext_(context) {
  KeInitializeMutex(&commands_, 0);
  DbgPrint("QVDAInterface\n");
  if (link_) link_->SetHardwareSink(linkContext_, this);
  HardwareOnline();
}

QVDAInterface::~QVDAInterface() {
  DbgPrint("~QVDAInterface\n");
  // Off the bus first: no period callback runs once the client is gone.
  HardwareOffline();
  if (link_) link_->SetHardwareSink(linkContext_, nullptr);
  Lock();
  // With this false, the Publish inside EmptyLists withdraws the transfer altogether instead of
  // publishing one without channels.
  running_ = false;
  EmptyLists();
  Unlock();
}

// Registers with the bus again and returns TRUE only if a session opened earlier could be taken
// up. An object that is already online changes nothing and returns FALSE.
BOOLEAN QVDAInterface::HardwareOnline() {
  Lock();
  if (!offline_) {
    Unlock();
    return FALSE;
  }
  DbgPrint("FWGSIF HardwareOnline\n");
  offline_ = false;
  status_.code = 0;
  busclient::SetBusOffline(FALSE);
  CallbackDescriptor notify{CallbackAddress(&NotifyCallback), reinterpret_cast<uintptr_t>(this), 0};
  clientId_ = busclient::RegisterKernelClient(&status_, 0, &notify);
  CallbackDescriptor period{CallbackAddress(&PeriodCallback), reinterpret_cast<uintptr_t>(this), 0};
  busclient::SetPeriodCallback(&status_, clientId_, &period);
  // The counts report into a status of their own, so status_ is left as the registration calls set
  // it.
  ApiStatus probe{};
  ULONG outputs = busclient::GetOutputCount(&probe);
  ULONG inputs = busclient::GetInputCount(&probe);
  BOOLEAN ready = FALSE;
  // The host's channels are only valid against the counts GetHwCaps last gave it. If it was told 8
  // outputs and the bus returns with 10, the block layout differs, so the old session is not
  // primed.
  if (outputs == capsOutputs_ && inputs == capsInputs_ && open_) {
    busclient::PrimeClient(&status_, clientId_);
    // running_ survived HardwareOffline, so a transfer the host never stopped is started again.
    if (running_) Start();
    ready = TRUE;
  }
  Unlock();
  return ready;
}

// Leaves running_, open_ and the channel lists as they are, for HardwareOnline to take up. A
// second call does nothing.
void QVDAInterface::HardwareOffline() {
  Lock();
  if (!offline_) {
    DbgPrint("FWGSIF HardwareOffline\n");
    offline_ = true;
    busclient::UnregisterClient(&status_, clientId_);
    clientId_ = 0;
    busclient::DestroySession();
    busclient::SetBusOffline(TRUE);
  }
  Unlock();
}

void QVDAInterface::SetCallbacks(ULONG64 value, ULONG64 callback, ULONG64 context) {
  DbgPrint("GSIF Recieving Callbacks\n");
  DbgPrint("Interface Storing Callbacks\n");
  Lock();
  hostValue_ = value;
  hostCallback_ = callback;
  hostContext_ = context;
  // The host may free what the old context names once this returns.
  Publish();
  Unlock();
}

ULONG QVDAInterface::Command(ULONG request, void* record) {
  Lock();
  ULONG answer = gsif::kResultOk;
  // These requests read or write through the record, so a null one fails before the switch. Start,
  // stop and close do not use it.
  bool needsRecord = request == gsif::kGetVersion || request == gsif::kGetHwCaps || request == gsif::kOpenAudio ||
                     request == gsif::kGetBufferSize;
  if (needsRecord && !record) {
    Unlock();
    return gsif::kResultFailed;
  }
  switch (request) {
    case gsif::kGetVersion:
      answer = GetVersion(static_cast<gsif::VersionRecord*>(record));
      break;
    case gsif::kGetHwCaps:
      answer = GetHwCaps(static_cast<gsif::HwCapsRecord*>(record));
      break;
    case gsif::kOpenAudio:
      answer = Open(static_cast<const gsif::OpenRecord*>(record));
      break;
    case gsif::kCloseAudio:
      answer = Close();
      break;
    case gsif::kStartAudio:
      answer = Start();
      break;
    case gsif::kStopAudio:
      answer = Stop();
      break;
    case gsif::kGetPosition:
      DbgPrint("obsolete get position called.\n");
      break;
    case gsif::kGetBufferSize:
      static_cast<gsif::BufferSizeRecord*>(record)->bufferSize = bufferSize_;
      break;
    // An unknown request answers kResultOk and does nothing.
    default:
      break;
  }
  Unlock();
  return answer;
}

ULONG QVDAInterface::GetVersion(gsif::VersionRecord* record) {
  DbgPrint("HW: GSIF_GETVERSION\r\n");
  record->major = 2;
  record->minor = 0;
  record->level = 0x20000;
  return gsif::kResultOk;
}

// Walks the bus's rate list up to its closing 0 and sets the bit of each rate that GSIF knows and
// the bus accepts now, where 0 from CheckSampleRate means accepted. A list of 44100, 32000, 48000,
// 0 gives two bits, since 32000 has no entry in kRates.
ULONG QVDAInterface::RateMask() {
  ULONG mask = 0;
  for (ULONG index = 0; index < kMaxRateIndex; ++index) {
    ULONG rate = busclient::GetSampleRateByIndex(&status_, index);
    if (rate == 0) break;
    for (const RateBit& r : kRates) {
      if (r.rate != rate) continue;
      if (busclient::CheckSampleRate(&status_, rate) == 0) {
        if (r.trace) DbgPrint("%s", r.trace);
        mask |= r.bit;
      }
    }
  }
  return mask;
}

ULONG QVDAInterface::GetHwCaps(gsif::HwCapsRecord* record) {
  DbgPrint("HW: GSIF_GETHWCAPS\n");
  RtlZeroMemory(record, sizeof *record);
  static const char kName[] = "ZELQ Audio";
  RtlCopyMemory(record->name, kName, sizeof kName);
  // Offline the counts would read as 0 and look like an interface; the
  // counts of the last answer stay, for the interface's return.
  if (offline_) return gsif::kResultFailed;
  // Cleared first, so a failed query does not leave the old count of outputs beside a new count of
  // inputs.
  capsOutputs_ = capsInputs_ = 0;
  record->inputs = capsInputs_ = busclient::GetInputCount(&status_);
  if (status_.code != 0) return gsif::kResultFailed;
  record->outputs = capsOutputs_ = busclient::GetOutputCount(&status_);
  if (status_.code != 0) return gsif::kResultFailed;
  record->rateMask = RateMask();
  record->constant1024 = 1024;
  record->constant2 = 2;
  // The bus counts its buffer in blocks. 3 blocks are 48 samples, which the doubling from 32 below
  // rounds up to 64, or 256 bytes per channel. Totals above 2048 are refused.
  ULONG m = busclient::GetBufferSize(&status_) * kFrames;
  if (status_.code != 0) {
    DbgPrint("Failed to get buffer mult\n");
    // With no answer from the bus, the size falls to the smallest one, 32.
    m = 0;
  }
  ULONG answer = gsif::kResultOk;
  ULONG size = m;
  if (m > 2048) {
    answer = gsif::kResultFailed;
  } else {
    size = 32;
    while (size < m) size *= 2;
  }
  bufferSize_ = size;
  DbgPrint("GSIF - requestedBufferSize = %d\n", static_cast<int>(size));
  // Each sample is a 32-bit integer, hence 4 bytes.
  record->bufferBytes = record->bufferBytesAgain = size * 4;
  return answer;
}

// Traces the answer and hands it back, so a caller can fail in one statement. The line argument is
// only printed.
ULONG QVDAInterface::Fail(ULONG answer, int line) {
  DbgPrint("err = %x from line %d\n", static_cast<unsigned>(answer), line);
  return answer;
}

// Checks the format, builds the channel lists in locals, then installs and publishes them. The
// bytes per buffer must match what the last GetHwCaps answered, or the host and the copy would
// disagree about where to wrap.
ULONG QVDAInterface::Open(const gsif::OpenRecord* record) {
  if (!hostCallback_ || !hostContext_ || clientId_ == 0) return gsif::kResultFailed;
  ULONG flags = record->rateFlags;
  ULONG rate = 0;
  for (const RateBit& r : kRates) {
    // The lowest flagged rate wins: flags for both 44100 and 96000 open at 44100. 192000 is taken
    // only when no other known rate is flagged.
    if (r.bit != gsif::kRate192000 && (flags & r.bit)) {
      rate = r.rate;
      break;
    }
  }
  if (!rate && (flags & gsif::kRate192000)) rate = 192000;
  if (!rate) return Fail(gsif::kResultBadFormat, 360);
  if (busclient::CheckSampleRate(&status_, rate) != 0) {
    DbgPrint("GSIF can't change to the requested rate %x\n", static_cast<unsigned>(rate));
    return Fail(gsif::kResultBadFormat, 360);
  }
  busclient::SetSampleRate(&status_, rate);
  if (status_.code != 0) return Fail(gsif::kResultBadFormat, 360);
  // No capabilities asked yet: no buffer size to move by.
  if (bufferSize_ == 0 || bufferSize_ * 4 != record->bufferBytes) return Fail(gsif::kResultBadFormat, 360);

  // From here the previous open's channels are gone, even if this one fails later. The call
  // returns only when no period uses the old host buffers.
  EmptyLists();
  ULONG inputs = busclient::GetInputCount(&status_);
  ULONG outputs = busclient::GetOutputCount(&status_);
  ULONG multiple = busclient::GetBufferSize(&status_);
  if (status_.code != 0) return Fail(gsif::kResultFailed, 363);

  // Collected in locals, so a failure halfway deletes only what this call made and the member
  // lists stay empty.
  GsifChannel* newOutputs[gsif::kMaxChannels];
  GsifChannel* newInputs[gsif::kMaxChannels];
  ULONG outputCount = 0, inputCount = 0;
  auto drop = [](GsifChannel** list, ULONG& count) {
    while (count) delete list[--count];
  };
  for (ULONG i = 0; i < gsif::kMaxChannels; ++i) {
    // Bit 0 marks a channel as used. Unused ones are skipped, so the lists are dense and each
    // entry keeps its own bus index; channel 3 starts at sample 48 of its part of the block.
    if (record->outputUsed[i] & 1) {
      // A channel past the interface's would be written past the block.
      GsifChannel* c = i < outputs && record->outputBuffer[i] ? new GsifChannel : nullptr;
      if (!c) {
        drop(newOutputs, outputCount);
        drop(newInputs, inputCount);
        return Fail(gsif::kResultFailed, 372);
      }
      c->index = i;
      c->offset = i * kFrames;
      c->buffer = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(record->outputBuffer[i]));
      newOutputs[outputCount++] = c;
    }
    if (record->inputUsed[i] & 1) {
      GsifChannel* c = i < inputs && record->inputBuffer[i] ? new GsifChannel : nullptr;
      if (!c) {
        drop(newOutputs, outputCount);
        drop(newInputs, inputCount);
        return Fail(gsif::kResultFailed, 381);
      }
      c->index = i;
      c->offset = i * kFrames;
      c->buffer = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(record->inputBuffer[i]));
      newInputs[inputCount++] = c;
    }
  }
  RtlCopyMemory(outputs_, newOutputs, outputCount * sizeof(GsifChannel*));
  RtlCopyMemory(inputs_, newInputs, inputCount * sizeof(GsifChannel*));
  outputCount_ = outputCount;
  inputCount_ = inputCount;
  // A new number makes CopyPeriod start at position 0 instead of carrying on from the previous
  // open's position.
  ++opening_;
  blockOutputs_ = outputs;
  // A block holds all outputs, then all inputs. With 8 outputs and 10 inputs the stride is 18 × 16
  // = 288 samples, and CopyPeriod finds the inputs at 8 × 16 = 128.
  blockStride_ = (outputs + inputs) * kFrames;
  bufferMultiple_ = multiple;
  transferSize_ = bufferSize_;
  Publish();

  busclient::PrimeClient(&status_, clientId_);
  if (status_.code != 0) return Fail(gsif::kResultFailed, 390);
  if (link_) link_->SetTransferIdle(linkContext_, FALSE);
  open_ = true;
  return gsif::kResultOk;
}

ULONG QVDAInterface::Close() {
  DbgPrint("HW: GSIF_API_CLOSEAUDIO\r\n");
  // A running transfer stops before its channels go.
  if (running_) Stop();
  busclient::DisableOutputChannels(&status_, clientId_);
  EmptyLists();
  busclient::DeprimeClient(&status_, clientId_);
  if (link_) link_->SetTransferIdle(linkContext_, TRUE);
  open_ = false;
  return gsif::kResultOk;
}

// Also called by HardwareOnline to resume. The bus first drops all of the client's outputs, so
// exactly the channels of the current open end up enabled.
ULONG QVDAInterface::Start() {
  DbgPrint("HW: GSIF_API_STARTAUDIO\r\n");
  // Offline nothing could start.
  if (offline_) return gsif::kResultStartFailed;
  busclient::DisableOutputChannels(&status_, clientId_);
  for (ULONG i = 0; i < outputCount_; ++i) {
    busclient::EnableOutputChannel(&status_, clientId_, outputs_[i]->index);
    if (status_.code != 0) return gsif::kResultFailed;
  }
  busclient::StartAudio(&status_, clientId_);
  if (status_.code != 0) {
    DbgPrint("Start Failed %x\n", static_cast<unsigned>(status_.code));
    return gsif::kResultStartFailed;
  }
  // Set before Publish, which hands out a transfer only while this is true.
  running_ = true;
  Publish();
  return gsif::kResultOk;
}

// The transfer is withdrawn before the bus is told to stop, so the host's callback is silent by
// then, even if StopAudio fails.
ULONG QVDAInterface::Stop() {
  DbgPrint("HW: GSIF_API_STOPAUDIO\r\n");
  running_ = false;
  Publish();
  busclient::StopAudio(&status_, clientId_);
  if (status_.code != 0) {
    DbgPrint("GSIF: GSIF_STOPFAILED\r\n");
    return gsif::kResultStopFailed;
  }
  return gsif::kResultOk;
}

// Sets the old pointers aside, publishes empty lists and only then deletes, since Publish returns
// once no period can be using what came before.
void QVDAInterface::EmptyLists() {
  GsifChannel* outputs[gsif::kMaxChannels];
  GsifChannel* inputs[gsif::kMaxChannels];
  ULONG outputCount = outputCount_, inputCount = inputCount_;
  RtlCopyMemory(outputs, outputs_, outputCount * sizeof(GsifChannel*));
  RtlCopyMemory(inputs, inputs_, inputCount * sizeof(GsifChannel*));
  outputCount_ = inputCount_ = 0;
  Publish();
  while (outputCount) delete outputs[--outputCount];
  while (inputCount) delete inputs[--inputCount];
}

ULONG QVDAInterface::NotifyCallback(void*, uint32_t, uint32_t, uint32_t) { return 0; }

// Builds a transfer from the current fields, or null if nothing should move, swaps it in and waits
// out a period that may hold the old one. It must not be reached from within a period, such as
// from the host's callback: it would wait for the very period it runs in.
void QVDAInterface::Publish() {
  Transfer* next = nullptr;
  if (running_ && hostCallback_ && bufferMultiple_ && transferSize_) {
    // Free to write: the last Publish waited until no period was reading it.
    next = spare_;
    for (ULONG i = 0; i < outputCount_; ++i) next->outputLanes[i] = {outputs_[i]->buffer, outputs_[i]->offset};
    for (ULONG i = 0; i < inputCount_; ++i) next->inputLanes[i] = {inputs_[i]->buffer, inputs_[i]->offset};
    next->outputCount = outputCount_;
    next->inputCount = inputCount_;
    next->blockOutputs = blockOutputs_;
    next->blockStride = blockStride_;
    next->multiple = bufferMultiple_;
    next->size = transferSize_;
    next->callback = reinterpret_cast<gsif::HostCallback>(static_cast<uintptr_t>(hostCallback_));
    next->context = hostContext_;
    next->opening = opening_;
  }
  // Sequentially consistent with a period that announces itself by an
  // exchange; one that announces with a plain store is ordered by the
  // processors' serialization. Either way a period that announced itself
  // before this is seen doing so, and one that did not yet reads `next`.
  live_.exchange(next, std::memory_order_seq_cst);
  zelq::nt::SerializeProcessors();
  const uint32_t seen = periods_.load(std::memory_order_seq_cst);
  // An odd count means a period is under way. With 7 seen, the wait ends at 8 or anything later,
  // because a period begun after the exchange reads the new transfer. An even count needs no wait.
  if (seen & 1) {
    while (periods_.load(std::memory_order_acquire) == seen) std::this_thread::yield();
  }
  // The spare changes only when it went live. After a null the same one can be filled again.
  if (next) spare_ = next == &transfers_[0] ? &transfers_[1] : &transfers_[0];
}

// The positions are the period's alone; an open starts them again.
[[gnu::always_inline]] void QVDAInterface::CopyPeriod(const Transfer& t, const int32_t* inputs, int32_t* outputs) {
  const MoveRunFn mover = mover_;
  const size_t size = t.size, stride = t.blockStride;
  // Inputs are read from behind the block's outputs. The position carries on from the last period
  // of the same opening, and is 0 for a new one.
  BlockRun run{inputs + t.blockOutputs * kFrames, outputs, stride, t.opening == positionsOpening_ ? playPosition_ : 0,
               0};
  positionsOpening_ = t.opening;
  // Channel by channel over the blocks up to the next wrap, so each
  // channel's buffer is walked in order; the host hears of a wrap before
  // any block after it is copied. The run carries the walk across the
  // calls, so little else must outlive them.
  for (size_t left = t.multiple; left; left -= run.blocks) {
    // Blocks left until the wrap, rounded up. With size 64, position 0 and 6 blocks due, this is
    // min(6, 79 / 16 = 4) = 4; after the callback the other 2 leave the position at 32, where the
    // next period goes on. The position stays below size, so each pass takes at least one block.
    run.blocks = std::min<size_t>(left, (size - run.position + kFrames - 1) / kFrames);
    mover(run, t.inputLanes, t.inputCount, t.outputLanes, t.outputCount);
    run.position += run.blocks * kFrames;
    run.inputPart += run.blocks * stride;
    run.outputPart += run.blocks * stride;
    if (run.position >= size) {
      run.position = 0;
      t.callback(0, t.context);
    }
  }
  // The record position moves with the play position.
  playPosition_ = recordPosition_ = static_cast<ULONG>(run.position);
}

// Makes periods_ odd, copies if a transfer is live, then makes it even again. The count must be
// raised before live_ is read: otherwise Publish could see an idle period and refill a transfer
// this one is about to use.
ULONG QVDAInterface::PeriodCallback(void* context, const uint8_t*, uint64_t, uint64_t inputBlock,
                                    uint64_t outputBlock) {
  auto* self = static_cast<QVDAInterface*>(context);
  // A relaxed read is enough, because periods_ is written only by this callback.
  const uint32_t begun = self->periods_.load(std::memory_order_relaxed) + 1;
  if (self->announceCheaply_) {
    self->periods_.store(begun, std::memory_order_relaxed);
    // The processor's side of the order is the publisher's barrier.
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    self->periods_.exchange(begun, std::memory_order_seq_cst);
  }
  if (const Transfer* t = self->live_.load(std::memory_order_seq_cst))
    self->CopyPeriod(*t, reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(inputBlock)),
                     reinterpret_cast<int32_t*>(static_cast<uintptr_t>(outputBlock)));
  // Release pairs with the acquire load in Publish's wait, so every copy of this period is
  // finished before Publish returns and buffers may go.
  self->periods_.store(begun + 1, std::memory_order_release);
  return 0;
}

}  // namespace brolvane
