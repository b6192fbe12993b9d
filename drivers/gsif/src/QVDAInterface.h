// The engine behind the GSIF interface: a kernel client of the bus driver
// that moves 16-frame blocks between the hardware's period areas and the
// host's per-channel buffers.
#pragma once
#include "BlockMover.h"
#include "BusLink.h"
#include "DriverProtocol.h"
#include "GsifChannel.h"
#include "brolvane/gsif.h"
#include "wdm.h"

namespace brolvane {

class QVDAInterface : public HardwareSink {
 public:
  QVDAInterface(BusLink* link, ULONG context);
  virtual ~QVDAInterface();

  BOOLEAN HardwareOnline() override;
  void HardwareOffline() override;

  ULONG Command(ULONG request, void* record);
  void SetCallbacks(ULONG64 value, ULONG64 callback, ULONG64 context);

  static ULONG PeriodCallback(void* context, const uint8_t* period, uint64_t value, uint64_t inputBlock,
                              uint64_t outputBlock);
  static ULONG NotifyCallback(void* context, uint32_t flags, uint32_t word2, uint32_t word3);

 private:
  ULONG GetVersion(gsif::VersionRecord* record);
  ULONG GetHwCaps(gsif::HwCapsRecord* record);
  ULONG RateMask();
  ULONG Open(const gsif::OpenRecord* record);
  ULONG Close();
  ULONG Start();
  ULONG Stop();
  ULONG Fail(ULONG answer, int line);
  // Takes the lists from the period callback and frees them.
  void EmptyLists();
  void CopyPeriod(const int32_t* inputs, int32_t* outputs);
  void Lock() { KeWaitForSingleObject(&commands_, Executive, KernelMode, FALSE, nullptr); }
  void Unlock() { KeReleaseMutex(&commands_, FALSE); }

  // The host's requests and the bus's online changes, one at a time.
  KMUTEX commands_;
  // What the period callback reads: lists, positions, geometry, callbacks.
  KSPIN_LOCK transfer_;

  ULONG64 hostValue_ = 0;
  ULONG64 hostCallback_ = 0;
  ULONG64 hostContext_ = 0;
  ApiStatus status_{};
  ULONG clientId_ = 0;
  GsifChannel* outputs_[gsif::kMaxChannels] = {};
  ULONG outputCount_ = 0;
  GsifChannel* inputs_[gsif::kMaxChannels] = {};
  ULONG inputCount_ = 0;
  // The channels above as the period moves them, set with them.
  BlockLane outputLanes_[gsif::kMaxChannels] = {};
  BlockLane inputLanes_[gsif::kMaxChannels] = {};
  ULONG bufferSize_ = 0;
  ULONG transferSize_ = 0;  // the buffer size the open was made for
  ULONG playPosition_ = 0;
  ULONG recordPosition_ = 0;
  ULONG blockOutputs_ = 0;
  ULONG bufferMultiple_ = 0;
  ULONG blockStride_ = 0;
  bool running_ = false;
  const MoveRunFn mover_ = ChooseMover();
  BusLink* link_;
  ULONG linkContext_;
  ULONG capsOutputs_ = 0;
  ULONG capsInputs_ = 0;
  bool open_ = false;
  bool offline_ = true;
};

}  // namespace brolvane
