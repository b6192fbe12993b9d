/*
 * Records the outputs to a WAV file without holding up the periods. Take copies a period's samples
 * into the queue, the writer thread moves them to the file, and Stop lets that thread empty the
 * queue before it finishes the file. The lock covers the queue and its flags, not the disk writes.
 */
#include "output_recording.h"

#include <cstdio>

namespace zelqbus {

namespace {

// Samples the queue holds before periods are dropped: 32 MiB, seconds of
// the widest recording.
constexpr size_t kQueueSamples = size_t{1} << 23;

}  // namespace

std::unique_ptr<OutputRecording> OutputRecording::Start(const std::filesystem::path& path, uint32_t firstChannel,
                                                        const zelqwave::WavFormat& format, std::string* error) {
  std::unique_ptr<OutputRecording> r(new OutputRecording);
  r->path_ = path;
  r->first_ = firstChannel;
  r->format_ = format;
  if (!r->writer_.Create(path, format, zelqwave::WavWriter::Replace::kOnFinish, error)) return nullptr;
  r->thread_ = std::thread([p = r.get()] { p->WriteBehind(); });
  return r;
}

OutputRecording::~OutputRecording() {
  if (stopped_) return;
  std::fprintf(stderr, "zelqbusd: the recording ends with the daemon: %s\n", Stop().c_str());
}

void OutputRecording::Take(const PeriodShape& shape, const int32_t* area) {
  const uint32_t frames = shape.Frames();
  // Copied before the lock is taken, so the writer thread is not kept waiting by it.
  std::vector<int32_t> samples(size_t{frames} * format_.channels);
  size_t k = 0;
  for (uint32_t b = 0; b < shape.blocks; ++b)
    for (uint32_t f = 0; f < kFramesPerBlock; ++f)
      for (uint32_t c = 0; c < format_.channels; ++c) {
        // Channels past the interface's outputs are recorded as silence: with 8 outputs, four
        // channels from index 6 take outputs 6 and 7 and then two of zeros.
        const uint32_t channel = first_ + c;
        samples[k++] = channel < shape.outputs ? area[shape.Output(b, channel, f)] : 0;
      }
  {
    std::lock_guard<std::mutex> g(lock_);
    // After a failure or a stop the writer thread may be gone, and nothing would empty the queue.
    if (failed_ || stopping_) return;
    // A period is taken whole or not at all. A dropped one leaves no gap in the file, only its
    // frames in the count that Stop reports.
    if (queued_ + samples.size() > kQueueSamples) {
      dropped_ += frames;
      return;
    }
    queued_ += samples.size();
    queue_.push_back(std::move(samples));
  }
  work_.notify_one();
}

void OutputRecording::WriteBehind() {
  for (;;) {
    std::vector<int32_t> samples;
    {
      std::unique_lock<std::mutex> g(lock_);
      work_.wait(g, [&] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when stopping, so everything queued before the stop
      // is written first.
      if (queue_.empty()) return;
      samples = std::move(queue_.front());
      queue_.pop_front();
      // The block being written no longer counts against the queue's limit.
      queued_ -= samples.size();
    }
    if (!writer_.Write(samples.data(), samples.size() / format_.channels)) {
      // Said at once; the front panel hears it at the stop.
      std::fprintf(stderr, "zelqbusd: recording failed: %s\n", writer_.Error().c_str());
      std::lock_guard<std::mutex> g(lock_);
      failed_ = true;
      queue_.clear();
      queued_ = 0;
      return;
    }
  }
}

std::string OutputRecording::Stop() {
  // Keeps the destructor from finishing the recording a second time.
  stopped_ = true;
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  work_.notify_one();
  // With the thread ended, the writer and the counts can be read here without the lock.
  if (thread_.joinable()) thread_.join();
  std::string error;
  const uint64_t frames = writer_.Frames();
  // When finishing fails, the answer names the partial file, where the frames written so far are.
  if (!writer_.Finish(&error))
    return "error: " + error + "; " + std::to_string(frames) + " frames kept in " +
           zelqwave::WavWriter::PartialPath(path_).string() + "\n";
  if (dropped_)
    return "error: " + std::to_string(dropped_) + " frames lost, the disk did not keep up; " + std::to_string(frames) +
           " frames recorded to " + path_.string() + "\n";
  return "recorded " + std::to_string(frames) + " frames to " + path_.string() + "\n";
}

}  // namespace zelqbus
