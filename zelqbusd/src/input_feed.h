// A WAV file fed into the interface's inputs from the front panel. A thread
// of its own reads the file ahead into a bounded queue; the periods take
// what is there and free it as they pass, so no file stalls the audio and a
// file of any size costs the queue.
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

#include "zelqwave/wav_file.h"

namespace zelqbus {

class InputFeed {
 public:
  // Checks the file and reads its first frames; null with a reason.
  static std::unique_ptr<InputFeed> Open(const std::filesystem::path& path, uint32_t firstChannel,
                                         const zelqwave::WavLimits& limits, std::string* error);
  // Stops the reader.
  ~InputFeed();

  const zelqwave::WavFormat& Format() const { return format_; }
  uint64_t Frames() const { return frames_; }
  uint32_t FirstChannel() const { return first_; }

  // The audio path. The feed starts with the period after the one it was
  // first offered (StartAfter); a frame the reader has not reached is silent.
  int32_t Sample(uint64_t frame, uint32_t channel);
  // The period ending before `end` has run: frames before it are freed.
  void PeriodRan(uint64_t end);

 private:
  struct Chunk {
    uint64_t first;  // the chunk's first frame in the file
    std::vector<int32_t> samples;
  };

  InputFeed() = default;
  bool ReadChunk(Chunk* chunk);
  void ReadAhead();

  zelqwave::WavReader reader_;
  zelqwave::WavFormat format_;
  uint64_t frames_ = 0;
  uint32_t first_ = 0;
  size_t chunkFrames_ = 0;
  size_t mostChunks_ = 0;

  std::mutex lock_;
  std::condition_variable room_;
  std::deque<Chunk> queue_;  // in file order
  bool started_ = false;
  uint64_t start_ = 0;     // the frame the file's first frame plays at
  uint64_t playable_ = 0;  // less than frames_ once a read failed
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zelqbus
