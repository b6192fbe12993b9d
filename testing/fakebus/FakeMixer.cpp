/*
 * Plays the driver's side of a mixer: each command the driver passes on reaches Answer, which
 * replies from values the test stored through the setters. A command is handled in a fixed order:
 * hook, log entry, demanded failure, then the answer for its opcode. Setters, readers and Answer
 * share one mutex, so a test may change values while another thread sends commands. Commands that
 * would change a real mixer leave the stored state as it was and show only in the log, where
 * Changes and Count find them.
 */
#include "FakeMixer.h"

#include <algorithm>

namespace {

// Goes by the start of the entry alone: rfind with position 0 matches only a prefix, so
// "IsDeviceReady" is a read and "SetInputFader 1 3 32768" is not.
bool IsRead(const std::string& entry) {
  return entry.rfind("Get", 0) == 0 || entry.rfind("Is", 0) == 0 || entry.rfind("HasDevice", 0) == 0;
}

}  // namespace

FakeMixer::FakeMixer(FakeBusDriver& driver) : driver_(driver) {
  state_.status = MixerSnapshot::kInSync;
  talkbackInputs_.talkbackMic = talkbackInputs_.listenbackMic = 4095;
  // The handler captures a bare this, so the mixer must outlive the last command the driver passes
  // on.
  driver_.SetHandler([this](const FakeBusDriver::Command& c, zelq::DeviceCaller& caller) { return Answer(c, caller); });
}

void FakeMixer::SetDevices(std::vector<Device> devices) { StoreLocked(lock_, devices_, std::move(devices)); }
void FakeMixer::SetSampleRate(uint32_t hertz) { StoreLocked(lock_, sampleRate_, hertz); }
void FakeMixer::SetInputCount(uint32_t count) { StoreLocked(lock_, inputCount_, count); }
void FakeMixer::SetDestinationCount(uint32_t count) { StoreLocked(lock_, destinationCount_, count); }
void FakeMixer::SetInputNames(std::vector<std::u16string> names) { StoreLocked(lock_, inputNames_, std::move(names)); }
void FakeMixer::SetState(const MixerSnapshot& state) { StoreLocked(lock_, state_, state); }
MixerSnapshot FakeMixer::State() const {
  std::lock_guard<std::mutex> g(lock_);
  return state_;
}
void FakeMixer::SetMeters(const BusMeters& meters) { StoreLocked(lock_, meters_, meters); }
void FakeMixer::SetTalkbackInputs(int32_t talkback, int32_t listenback) {
  std::lock_guard<std::mutex> g(lock_);
  talkbackInputs_.talkbackMic = talkback;
  talkbackInputs_.listenbackMic = listenback;
}
void FakeMixer::SetTalkbackStates(bool talkback, bool listenback, bool link) {
  std::lock_guard<std::mutex> g(lock_);
  talkback_ = talkback;
  listenback_ = listenback;
  link_ = link;
}
void FakeMixer::Fail(uint32_t opcode, int32_t code) {
  std::lock_guard<std::mutex> g(lock_);
  // Answer fails a command when its opcode has an entry, whatever the code, so success means
  // erasing the entry rather than storing 0.
  if (code == 0)
    failures_.erase(opcode);
  else
    failures_[opcode] = code;
}
void FakeMixer::OnCommand(std::function<void(uint32_t)> hook) { StoreLocked(lock_, hook_, std::move(hook)); }
void FakeMixer::SetLogging(bool on) { StoreLocked(lock_, logging_, on); }

std::vector<std::string> FakeMixer::Log() const {
  std::lock_guard<std::mutex> g(lock_);
  return log_;
}

std::vector<std::string> FakeMixer::Changes() const {
  std::vector<std::string> changes;
  // Log takes lock_ itself and returns a copy; holding the mutex here as well would lock it twice.
  for (const std::string& entry : Log())
    if (!IsRead(entry)) changes.push_back(entry);
  return changes;
}

void FakeMixer::ClearLog() {
  std::lock_guard<std::mutex> g(lock_);
  log_.clear();
}

int FakeMixer::Count(const std::string& name) const {
  auto log = Log();
  // The space after the name keeps longer names out: counting "GetTalkback" skips
  // "GetTalkbackLink".
  return static_cast<int>(std::count_if(
      log.begin(), log.end(), [&](const std::string& e) { return e == name || e.rfind(name + " ", 0) == 0; }));
}

uint32_t FakeMixer::Answer(const FakeBusDriver::Command& c, zelq::DeviceCaller& caller) {
  std::function<void(uint32_t)> hook;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The hook is copied under the lock and called without it, so it can use the setters, even
    // Fail for the very command that has arrived.
    hook = hook_;
  }
  if (hook) hook(c.opcode);
  std::lock_guard<std::mutex> g(lock_);
  if (logging_) {
    std::string entry = c.info->name;
    for (uint32_t f = 0; f < c.info->fieldCount; ++f)
      if (c.info->fields[f].kind == ApiFieldKind::Uint32) entry += " " + std::to_string(c.Word(f));
    // The bus and destination travel in a block that field 1 points to, so they are read from the
    // caller's memory and follow the 32-bit fields.
    if (c.opcode == static_cast<uint32_t>(ApiOpcode::GetBusMeters)) {
      MeterRequest request{};
      caller.ReadMemory(c.Word(1), &request, sizeof request);
      entry += " " + std::to_string(request.bus) + " " + std::to_string(request.destination);
    }
    log_.push_back(entry);
  }
  // Logging comes first, so a command made to fail still appears in the log.
  if (auto failure = failures_.find(c.opcode); failure != failures_.end()) {
    FakeBusDriver::WriteStatus(caller, c.StatusAddress(), failure->second, "fake mixer");
    return 0;
  }
  const Device* device = c.FindDevice(devices_);
  switch (static_cast<ApiOpcode>(c.opcode)) {
    case ApiOpcode::GetDeviceId:
      c.AnswerDeviceId(caller, devices_);
      return 0;
    case ApiOpcode::IsDeviceReady:
    case ApiOpcode::IsDevicePresent:
      return device ? 1 : 0;
    case ApiOpcode::HasDeviceFeature: {
      uint64_t feature = c.Word(1);
      return device && ((feature == 1 && device->mixer) || (feature == 2 && device->phones)) ? 1 : 0;
    }
    case ApiOpcode::GetDeviceString:
      if (device) FakeBusDriver::WriteText(caller, c.Ref(2), device->name);
      return 0;
    case ApiOpcode::GetDeviceModel:
      return device ? device->model : 0;
    case ApiOpcode::GetSampleRate:
      return sampleRate_;
    case ApiOpcode::GetMixInputCount:
      return inputCount_;
    case ApiOpcode::GetMixDestinationCount:
      return destinationCount_;
    case ApiOpcode::GetMixInputName: {
      uint64_t input = c.Word(1);
      // Inputs past the given names are all "Analog"; inputCount_ is not consulted here.
      std::u16string name = input < inputNames_.size() ? inputNames_[input] : u"Analog";
      FakeBusDriver::WriteText(caller, c.Ref(2), name);
      return 1;
    }
    case ApiOpcode::GetMixDestinationName: {
      uint64_t index = c.Word(1);
      // With the default count of 8, index 7 gives "Out 8" and answers 8, while index 8 answers 0
      // and writes no text.
      if (index >= destinationCount_) return 0;
      std::string name = "Out " + std::to_string(index + 1);
      FakeBusDriver::WriteText(caller, c.Ref(2), std::u16string(name.begin(), name.end()));
      return static_cast<uint32_t>(index + 1);
    }
    case ApiOpcode::GetPhonesAssignment:
      return 1;
    case ApiOpcode::GetMixerState:
      caller.WriteMemory(c.Word(1), &state_, sizeof state_);
      return 0;
    case ApiOpcode::GetBusMeters:
      caller.WriteMemory(c.Word(2), &meters_, sizeof meters_);
      return 0;
    case ApiOpcode::GetTalkbackInputs:
      caller.WriteMemory(c.Word(1), &talkbackInputs_, sizeof talkbackInputs_);
      return 0;
    case ApiOpcode::GetTalkback:
      return talkback_;
    case ApiOpcode::GetListenback:
      return listenback_;
    case ApiOpcode::GetTalkbackLink:
      return link_;
    default:
      return 0;
  }
}
