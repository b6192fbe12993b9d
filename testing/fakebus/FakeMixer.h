// Interfaces with a hardware mixer behind the fake bus driver, for tests of
// the mixer model and the console: enumeration, counts and names, the mixer
// state, meters and talkback blocks the test sets, failures on demand, and a
// log of every command with its 32-bit fields ("SetInputFader 1 3 32768";
// GetBusMeters adds the bus and destination it was asked for).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeBusDriver.h"
#include "MixerSnapshot.h"

class FakeMixer {
 public:
  struct Device {
    uint64_t id = 0x1000;
    uint32_t model = 2;
    std::u16string name = u"FW Interface";
    bool mixer = true;   // feature 1
    bool phones = true;  // feature 2
  };

  // Serves the mixer through driver's handler.
  explicit FakeMixer(FakeBusDriver& driver);

  void SetDevices(std::vector<Device> devices);
  void SetSampleRate(uint32_t hertz);
  void SetInputCount(uint32_t count);
  void SetDestinationCount(uint32_t count);  // the driver's own count
  void SetInputNames(std::vector<std::u16string> names);
  void SetState(const MixerSnapshot& state);
  MixerSnapshot State() const;
  void SetMeters(const BusMeters& meters);
  void SetTalkbackInputs(int32_t talkback, int32_t listenback);
  void SetTalkbackStates(bool talkback, bool listenback, bool link);
  // Every later command with this opcode fails with the code (0: succeeds again).
  void Fail(uint32_t opcode, int32_t code);
  // Runs on the caller's thread as each command arrives, before its answer.
  void OnCommand(std::function<void(uint32_t opcode)> hook);
  // Off: commands are not logged (benchmarks).
  void SetLogging(bool on);

  std::vector<std::string> Log() const;
  // The log without the commands that only read.
  std::vector<std::string> Changes() const;
  void ClearLog();
  int Count(const std::string& name) const;

 private:
  uint32_t Answer(const FakeBusDriver::Command& command, zelq::DeviceCaller& caller);

  FakeBusDriver& driver_;
  mutable std::mutex lock_;
  std::vector<Device> devices_{Device{}};
  uint32_t sampleRate_ = 48000;
  uint32_t inputCount_ = 18;
  uint32_t destinationCount_ = 8;
  std::vector<std::u16string> inputNames_;
  MixerSnapshot state_{};
  BusMeters meters_{};
  TalkbackInputs talkbackInputs_{};
  bool talkback_ = false, listenback_ = false, link_ = false;
  std::map<uint32_t, int32_t> failures_;
  std::function<void(uint32_t)> hook_;
  bool logging_ = true;
  std::vector<std::string> log_;
};
