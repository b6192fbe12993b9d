// The engine behind the GSIF interface: a kernel client of the bus driver
// that moves 16-frame blocks between the hardware's period areas and the
// host's per-channel buffers.
#pragma once
#include <atomic>

#include "BlockMover.h"
#include "BusLink.h"
#include "DriverProtocol.h"
#include "GsifChannel.h"
#include "brolvane/gsif.h"
#include "wdm.h"
#include "zelq/nt_processors.h"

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
  // What a period moves and whom it tells: built whole, then published,
  // and never changed while a period may read it.
  struct Transfer {
    BlockLane outputLanes[gsif::kMaxChannels];
    BlockLane inputLanes[gsif::kMaxChannels];
    ULONG outputCount;
    ULONG inputCount;
    ULONG blockOutputs;
    ULONG blockStride;
    ULONG multiple;
    ULONG size;
    gsif::HostCallback callback;
    ULONG64 context;
    ULONG opening;  // the positions start again when this moves: each open
  };
  // Takes the lists from the period callback and frees them.
  void EmptyLists();
  // Hands the period what the fields now say (nothing unless running) and
  // returns once no period still reads the one before. Under commands_.
  void Publish();
  // Inline in the period callback, its only caller.
  inline void CopyPeriod(const Transfer& t, const int32_t* inputs, int32_t* outputs);
  void Lock() { KeWaitForSingleObject(&commands_, Executive, KernelMode, FALSE, nullptr); }
  void Unlock() { KeReleaseMutex(&commands_, FALSE); }

  // The host's requests and the bus's online changes, one at a time.
  KMUTEX commands_;
  // What the period reads, and the count of periods begun and ended (odd
  // while one runs). The bus runs one period at a time, so only the period
  // writes the count, with plain stores; a publisher serializes the
  // processors before reading it.
  std::atomic<Transfer*> live_{nullptr};
  std::atomic<uint32_t> periods_{0};
  // Two descriptions, taken in turn: once a publication returns, no period
  // reads the one not published.
  Transfer transfers_[2] = {};
  Transfer* spare_ = &transfers_[0];
  const bool announceCheaply_ = zelq::nt::ProcessorsSerializable();

  ULONG64 hostValue_ = 0;
  ULONG64 hostCallback_ = 0;
  ULONG64 hostContext_ = 0;
  ApiStatus status_{};
  ULONG clientId_ = 0;
  GsifChannel* outputs_[gsif::kMaxChannels] = {};
  ULONG outputCount_ = 0;
  GsifChannel* inputs_[gsif::kMaxChannels] = {};
  ULONG inputCount_ = 0;
  ULONG bufferSize_ = 0;
  ULONG transferSize_ = 0;  // the buffer size the open was made for
  ULONG opening_ = 0;
  // The period's own.
  ULONG playPosition_ = 0;
  ULONG recordPosition_ = 0;
  ULONG positionsOpening_ = 0;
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
