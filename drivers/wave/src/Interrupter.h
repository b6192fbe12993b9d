// The driver's one client of the bus driver: it registers, receives every
// audio period and hands it to the live streams; prime and the transfer are
// switched as streams come and go. NoisyStartCludge keeps prime for 20 s
// after the last stream, on DelayedFunction's thread and timer.
#pragma once
#include "kcommon.h"

namespace ostrelin {

class CZelqWaveCyclicStream;

class Interrupter : public PoolObject {
 public:
  // Creates (and connects) the driver's fan-out on first use; a reference.
  static Interrupter* Acquire();
  void Release();

  // Registration and period callback; answers registered.
  BOOLEAN Connect();
  void Disconnect();
  bool Registered() const { return __atomic_load_n(&registered_, __ATOMIC_ACQUIRE); }
  // Clears a stream's buffer where no period can be moving it.
  void ClearStream(CZelqWaveCyclicStream* stream);

  void Prime();
  void Deprime();
  void MaybeStartAudio(CZelqWaveCyclicStream* stream);
  void MaybeStopAudio(CZelqWaveCyclicStream* stream);

 private:
  Interrupter();
  ~Interrupter();
  static ULONG PeriodCallback(void* context, const uint8_t* period, uint64_t value, uint64_t inputs, uint64_t outputs);
  static ULONG NotifyCallback(void* context, uint32_t flags, uint32_t word2, uint32_t word3);
  void ClearStreams();
  void SetRegistered(bool on) { __atomic_store_n(&registered_, on, __ATOMIC_RELEASE); }
  bool Check();  // after a step of Connect: no error was reported
  void EnableOutputsAndStart();

  CZelqWaveCyclicStream** streams_{};
  ULONG count_{};
  ULONG capacity_{};
  LONG references_{};
  LONG primeCount_{};
  bool started_{};
  KSPIN_LOCK lock_{};
  bool registered_{};
  ULONG clientId_{};
  ApiStatus status_{};
  // Serialises the passive-level decisions and the commands they send, so
  // that two streams never both start (or stop) the transfer and a deprime
  // never overtakes a prime.
  KMUTEX control_{};
};

// Runs an action on a system thread once a kernel timer expires.
class DelayedFunction {
 public:
  struct Action {
    virtual void Run() = 0;

   protected:
    ~Action() = default;
  };
  void Construct(Action* action);
  void Destroy();
  void Arm(ULONG milliseconds);
  void Disarm();

 private:
  static void Loop(PVOID context);
  void Lock();
  void Unlock();

  KMUTEX lock_;
  PVOID thread_;
  KTIMER timer_;
  ULONG stop_;
  ULONG armed_;
  Action* action_;
  LONGLONG due_;
};

class NoisyStartCludge final : public PoolObject, private DelayedFunction::Action {
 public:
  static NoisyStartCludge* Acquire();
  void Release();

  void StreamCreated();
  void StreamDestroyed();
  void PowerDown();

 private:
  NoisyStartCludge();
  virtual ~NoisyStartCludge();
  void Hold();
  void ReleaseHold();
  void Run() override { ReleaseHold(); }

  Interrupter* interrupter_{};
  LONG references_{};
  LONG fUseTimerCount{};
  LONG held_{};
  DelayedFunction delayed_{};
};

inline constexpr ULONG kDeprimeDelayMs = 20'000;
inline constexpr LONGLONG kIdleDue = -1'800'000'000;  // 180 s

}  // namespace ostrelin
