// The interface's outputs recorded into a WAV file from the front panel.
// The periods hand their samples to a bounded queue and never wait; a
// thread of its own writes them to the file as they come, so a killed
// daemon leaves a valid file of what was taken. The file is written beside
// its path and put in place when the recording stops, so an earlier file
// there stays whole until the new one is.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zelqbus/period_runner.h"
#include "zelqwave/wav_file.h"

namespace zelqbus {

class OutputRecording {
 public:
  // Creates the file: an unwritable path is an error here. Null with a reason.
  static std::unique_ptr<OutputRecording> Start(const std::filesystem::path& path, uint32_t firstChannel,
                                                const zelqwave::WavFormat& format, std::string* error);
  // Finishes the recording when Stop was not called (the daemon ends).
  ~OutputRecording();

  const std::filesystem::path& Path() const { return path_; }
  uint32_t FirstChannel() const { return first_; }
  uint16_t Channels() const { return format_.channels; }

  // The audio path: a period's outputs, taken without waiting on the disk.
  void Take(const PeriodShape& shape, const int32_t* area);
  // Writes what is queued, puts the file in place; the front panel's answer.
  std::string Stop();

 private:
  OutputRecording() = default;
  void WriteBehind();

  std::filesystem::path path_;
  uint32_t first_ = 0;
  zelqwave::WavFormat format_;
  zelqwave::WavWriter writer_;  // the writer thread's alone until it ends

  std::mutex lock_;
  std::condition_variable work_;
  std::deque<std::vector<int32_t>> queue_;
  size_t queued_ = 0;     // samples in the queue
  uint64_t dropped_ = 0;  // frames the queue had no room for
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
  bool stopped_ = false;
};

}  // namespace zelqbus
