/*
 * Carries out the front panel's record and feed lines and connects the results to the periods. A
 * command opens its file first and only then puts the finished recording or feed into its member
 * under the lock; Input and Output take the same lock to use it. Opening files and ending threads
 * happen outside that lock, since the audio path would wait for them. A second recording is
 * refused while one runs, but a new feed replaces the old one.
 */
#include "panel_audio.h"

#include <algorithm>

#include "zelqbus/door_line.h"

namespace zelqbus {

namespace {

std::string RateList(const std::vector<uint32_t>& rates) {
  std::string text;
  for (uint32_t r : rates) text += (text.empty() ? "" : ", ") + std::to_string(r);
  return text;
}

}  // namespace

PanelAudio::~PanelAudio() {
  // Declared outside the block so that the recording ends after the lock is released; ending it
  // waits for its writer thread.
  std::unique_ptr<OutputRecording> recording;
  {
    std::lock_guard<std::mutex> g(lock_);
    recording = std::move(recording_);
  }
}

// False means the line is not for this class and leaves the reply alone. A bad record or feed line
// still returns true, with the error in the reply.
bool PanelAudio::HandleLine(const std::string& line, const Machine& machine, std::string* reply) {
  std::vector<std::string> w = SplitWords(line);
  if (w.empty()) return false;
  if (w[0] == "record")
    *reply = Record(w, machine);
  else if (w[0] == "feed")
    *reply = Feed(w, machine);
  else
    return false;
  return true;
}

int32_t PanelAudio::Input(uint64_t frame, uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  return feed_ ? feed_->Sample(frame, channel) : 0;
}

void PanelAudio::Output(uint64_t firstFrame, const PeriodShape& shape, const int32_t* area) {
  std::lock_guard<std::mutex> g(lock_);
  // The feed is told the frame after the period: one of 64 frames from 512 gives 576. For a new
  // feed this first call sets where it starts.
  if (feed_) feed_->PeriodRan(firstFrame + shape.Frames());
  if (recording_) recording_->Take(shape, area);
}

std::string PanelAudio::Record(const std::vector<std::string>& w, const Machine& machine) {
  if (w.size() == 2 && w[1] == "stop") {
    // Once it is moved out, Output no longer sees the recording, and Stop can wait for the disk
    // without holding up a period.
    std::unique_ptr<OutputRecording> recording;
    {
      std::lock_guard<std::mutex> g(lock_);
      recording = std::move(recording_);
    }
    return recording ? recording->Stop() : "error: not recording\n";
  }
  if (w.size() < 3 || w.size() > 6 || w[1] != "start")
    return "error: record start FILE [FIRST [COUNT [BITS]]] | record stop\n";
  // The panel counts outputs from 1 and the recording from 0. "record start a.wav 3 2 24" passes
  // first channel 2 and answers "outputs 3-4".
  uint64_t first = 1, channels = 2, bits = 32;
  if ((w.size() > 3 && !ParseDecimal(w[3], 1, 256, &first)) ||
      (w.size() > 4 && !ParseDecimal(w[4], 1, 256, &channels)) ||
      (w.size() > 5 && !ParseDecimal(w[5], 16, 32, &bits)) || bits % 8 != 0)
    return "error: first output 1-256, channels 1-256, bits 16, 24 or 32\n";
  {
    std::lock_guard<std::mutex> g(lock_);
    if (recording_)
      return "error: already recording to " + recording_->Path().string() +
             "; \"record stop\" ends that recording first\n";
  }
  zelqwave::WavFormat format{static_cast<uint16_t>(channels), static_cast<uint16_t>(bits), machine.rate};
  std::string error;
  // Creating the file touches the disk, so it is done between the two locks.
  auto recording = OutputRecording::Start(w[2], static_cast<uint32_t>(first - 1), format, &error);
  if (!recording) return "error: " + error + "\n";
  std::string reply = "recording outputs " + std::to_string(first) + "-" + std::to_string(first - 1 + channels) + "\n";
  std::lock_guard<std::mutex> g(lock_);
  recording_ = std::move(recording);
  return reply;
}

std::string PanelAudio::Feed(const std::vector<std::string>& w, const Machine& machine) {
  if (w.size() == 2 && w[1] == "stop") {
    std::unique_ptr<InputFeed> feed;
    {
      std::lock_guard<std::mutex> g(lock_);
      feed = std::move(feed_);
    }
    // The answer is the same when no feed was running.
    return "inputs silent\n";
  }
  if (w.size() < 2 || w.size() > 3) return "error: feed FILE [FIRST] | feed stop\n";
  uint64_t first = 1;
  if (w.size() > 2 && !ParseDecimal(w[2], 1, 256, &first)) return "error: first input 1-256\n";
  zelqwave::WavLimits limits;
  // The limit follows the interface's inputs but does not fall below the reader's default or rise
  // above 256.
  limits.maxChannels = static_cast<uint16_t>(std::clamp<uint32_t>(machine.inputs, limits.maxChannels, 256));
  std::string error;
  auto feed = InputFeed::Open(w[1], static_cast<uint32_t>(first - 1), limits, &error);
  if (!feed) return "error: " + error + "\n";
  const uint32_t rate = feed->Format().rate;
  // The file's frames play one for one with the interface's, with no resampling, so a rate the
  // interface does not offer is refused.
  if (std::find(machine.rates.begin(), machine.rates.end(), rate) == machine.rates.end())
    return "error: " + w[1] + ": its rate of " + std::to_string(rate) + " Hz is not one the interface runs at (" +
           RateList(machine.rates) + ")\n";
  std::string reply = "feeding inputs " + std::to_string(first) + "-" +
                      std::to_string(first - 1 + feed->Format().channels) + " with " + std::to_string(feed->Frames()) +
                      " frames\n";
  // Declared after the local feed, so it is released first; the replaced feed's destructor then
  // waits for its reader thread without the lock.
  std::lock_guard<std::mutex> g(lock_);
  // The feed it replaces is freed outside the audio path's lock.
  std::swap(feed_, feed);
  return reply;
}

}  // namespace zelqbus
