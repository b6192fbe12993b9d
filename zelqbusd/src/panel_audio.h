// The front panel's "record" and "feed": the outputs into a WAV file, a
// WAV file into the inputs. Lines come from the control thread and the
// samples go on the period's; neither waits on a file.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input_feed.h"
#include "output_recording.h"
#include "zelqbus/period_runner.h"

namespace zelqbus {

class PanelAudio {
 public:
  // What the verbs need of the machine, read when a line comes.
  struct Machine {
    uint32_t rate = 0;            // the interfaces' rate now
    std::vector<uint32_t> rates;  // the rates they run at
    uint32_t inputs = 0;          // audio inputs on the bus
  };

  PanelAudio() = default;
  PanelAudio(const PanelAudio&) = delete;
  PanelAudio& operator=(const PanelAudio&) = delete;
  // A recording under way is finished into its file.
  ~PanelAudio();

  // "record start FILE [FIRST [COUNT [BITS]]]", "record stop", "feed FILE
  // [FIRST]", "feed stop"; false for other verbs.
  bool HandleLine(const std::string& line, const Machine& machine, std::string* reply);

  // The period's input source and output sink.
  int32_t Input(uint64_t frame, uint32_t channel);
  void Output(uint64_t firstFrame, const PeriodShape& shape, const int32_t* area);

 private:
  std::string Record(const std::vector<std::string>& w, const Machine& machine);
  std::string Feed(const std::vector<std::string>& w, const Machine& machine);

  // Only swaps under the lock: what is opened or finished is done outside it.
  std::mutex lock_;
  std::unique_ptr<OutputRecording> recording_;
  std::unique_ptr<InputFeed> feed_;
};

}  // namespace zelqbus
