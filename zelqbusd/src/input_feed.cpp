/*
 * Plays a WAV file into the inputs at the pace of the periods. Open reads the first chunk itself
 * and leaves the rest to a reader thread, which fills the queue while Sample looks frames up in it
 * and PeriodRan frees what has passed. The reader thread reads the file without the lock, so the
 * audio path waits only for short queue changes.
 */
#include "input_feed.h"

#include <algorithm>
#include <cstdio>

namespace zelqbus {

namespace {

// Samples a chunk and the whole queue hold: 64 channels of 32 bits take
// 1 MiB a chunk, 8 MiB the queue.
constexpr size_t kChunkSamples = 1 << 18;
constexpr size_t kQueueSamples = 1 << 21;

}  // namespace

std::unique_ptr<InputFeed> InputFeed::Open(const std::filesystem::path& path, uint32_t firstChannel,
                                           const zelqwave::WavLimits& limits, std::string* error) {
  std::unique_ptr<InputFeed> feed(new InputFeed);
  if (!feed->reader_.Open(path, limits, error)) return nullptr;
  feed->format_ = feed->reader_.Format();
  feed->frames_ = feed->playable_ = feed->reader_.Frames();
  feed->first_ = firstChannel;
  // Stereo gets chunks of 262144 / 2 = 131072 frames, and 2097152 / 262144 = 8 of them fill the
  // queue.
  feed->chunkFrames_ = std::max<size_t>(size_t{1024}, kChunkSamples / feed->format_.channels);
  feed->mostChunks_ = std::max<size_t>(2, kQueueSamples / (feed->chunkFrames_ * feed->format_.channels));
  // The first frames are there before the first period asks for them.
  Chunk chunk;
  if (feed->reader_.FramesLeft() > 0) {
    if (!feed->ReadChunk(&chunk)) {
      *error = feed->reader_.Error();
      return nullptr;
    }
    feed->queue_.push_back(std::move(chunk));
  }
  // Started last, when the fields it reads are set; from here the reader belongs to the thread. A
  // file that fits in the first chunk needs no thread.
  if (feed->reader_.FramesLeft() > 0) feed->thread_ = std::thread([f = feed.get()] { f->ReadAhead(); });
  return feed;
}

InputFeed::~InputFeed() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  room_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool InputFeed::ReadChunk(Chunk* chunk) {
  // Frames already read, which is the file position of the next one.
  chunk->first = frames_ - reader_.FramesLeft();
  const size_t n = static_cast<size_t>(std::min<uint64_t>(chunkFrames_, reader_.FramesLeft()));
  chunk->samples.resize(n * format_.channels);
  return reader_.Read(n, chunk->samples.data()) == n;
}

void InputFeed::ReadAhead() {
  while (reader_.FramesLeft() > 0) {
    {
      std::unique_lock<std::mutex> g(lock_);
      room_.wait(g, [&] { return stopping_ || queue_.size() < mostChunks_; });
      if (stopping_) return;
    }
    Chunk chunk;
    if (!ReadChunk(&chunk)) {
      // The rest of the feed is silent; the daemon goes on.
      std::fprintf(stderr, "zelqbusd: feed stopped early: %s\n", reader_.Error().c_str());
      std::lock_guard<std::mutex> g(lock_);
      // Chunks queued before the failed one still play; from its first frame on, Sample gives
      // silence.
      playable_ = chunk.first;
      return;
    }
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(std::move(chunk));
  }
}

int32_t InputFeed::Sample(uint64_t frame, uint32_t channel) {
  if (channel < first_ || channel - first_ >= format_.channels) return 0;
  std::lock_guard<std::mutex> g(lock_);
  // The order matters: the subtraction is unsigned and would wrap for a frame before the start.
  if (!started_ || frame < start_ || frame - start_ >= playable_) return 0;
  const uint64_t at = frame - start_;
  for (const Chunk& chunk : queue_) {
    const uint64_t n = chunk.samples.size() / format_.channels;
    // The position comes from the clock alone, so a chunk that arrives late leaves a silent gap
    // and does not shift what follows.
    if (at < chunk.first) break;
    if (at < chunk.first + n) return chunk.samples[(at - chunk.first) * format_.channels + (channel - first_)];
  }
  return 0;
}

void InputFeed::PeriodRan(uint64_t end) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!started_) {
      started_ = true;
      // The first call only sets the start. If that period ended at 512, frame 520 plays the
      // file's frame 8.
      start_ = end;
      return;
    }
    if (end <= start_) return;
    const uint64_t done = end - start_;
    // A chunk goes only when its last frame has passed: one holding frames 0-4095 stays until 4096
    // are done.
    while (!queue_.empty() && queue_.front().first + queue_.front().samples.size() / format_.channels <= done)
      queue_.pop_front();
  }
  room_.notify_all();
}

}  // namespace zelqbus
