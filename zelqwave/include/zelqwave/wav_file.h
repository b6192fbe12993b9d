// PCM WAV files: interleaved integer samples of 16, 24 or 32 bits, the one
// reader and writer of the tree. Samples travel as 32-bit values with the
// file's bits in the high end (16 and 24 bits moved up).
//
// The reader trusts nothing in a file: every header field is checked against
// the others and against the file's size before anything is read or kept,
// and it reads frames on demand, so a file of any size costs a buffer. A
// failing read is an error text, never an exception.
//
// The writer keeps the header's sizes true after every write, so a process
// killed while writing leaves a file the reader takes, up to the last frame
// written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zelqwave {

struct WavFormat {
  uint16_t channels = 2;
  uint16_t bits = 16;  // 16, 24 or 32
  uint32_t rate = 48000;
  uint32_t BlockAlign() const { return uint32_t{channels} * (bits / 8u); }
  bool operator==(const WavFormat&) const = default;
};

// What a reader takes.
struct WavLimits {
  uint16_t maxChannels = 64;
  uint32_t minRate = 8000;
  uint32_t maxRate = 768000;
};

class WavReader {
 public:
  WavReader() = default;
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;
  ~WavReader();

  // Opens a regular file and checks its header; false with a reason for
  // anything else (a directory, a FIFO or device, float or 8-bit samples,
  // a format past the limits, a header at odds with itself).
  bool Open(const std::filesystem::path& path, const WavLimits& limits, std::string* error);

  const WavFormat& Format() const { return format_; }
  // The whole frames the data chunk holds, clipped to the file's size.
  uint64_t Frames() const { return frames_; }
  uint64_t FramesLeft() const { return frames_ - at_; }
  // Up to `frames` frames from where the reader stands into `samples`
  // (frames x channels values); fewer at the end. 0 with Error() set when
  // the file fails to read or ends early.
  size_t Read(size_t frames, int32_t* samples);
  const std::string& Error() const { return error_; }

 private:
  bool Fail(std::string* error, const std::string& why);

  int fd_ = -1;
  std::string name_;
  WavFormat format_;
  uint64_t dataOffset_ = 0;
  uint64_t frames_ = 0;
  uint64_t at_ = 0;
  std::vector<uint8_t> buffer_;
  std::string error_;
};

class WavWriter {
 public:
  enum class Replace {
    kNow,       // the file is truncated and written in place
    kOnFinish,  // written beside it (PartialPath) and renamed over it by Finish
  };

  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  // Leaves what was written as a valid file without renaming it.
  ~WavWriter();

  static std::filesystem::path PartialPath(const std::filesystem::path& path);

  // Creates the file and writes its header: an unwritable path or a full
  // disk is an error here, at once. kOnFinish refuses a path that is there
  // and not a regular file, and a partial file left there before.
  bool Create(const std::filesystem::path& path, const WavFormat& format, Replace replace, std::string* error);
  // frames x channels values; false with Error() set when the disk refuses
  // (what was written before stays a valid file).
  bool Write(const int32_t* samples, size_t frames);
  // Closes the file; kOnFinish puts it in place of the path.
  bool Finish(std::string* error);

  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Frames() const { return frames_; }
  const WavFormat& Format() const { return format_; }
  const std::filesystem::path& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& why);
  bool PatchSizes();

  int fd_ = -1;
  std::filesystem::path path_;
  std::filesystem::path writing_;
  WavFormat format_;
  uint64_t frames_ = 0;
  std::vector<uint8_t> buffer_;
  std::string error_;
};

// A whole file in memory, for small files and tests.
struct WavFile {
  WavFormat format;
  std::vector<uint8_t> data;  // the sample bytes as the file holds them
  size_t Frames() const { return format.BlockAlign() ? data.size() / format.BlockAlign() : 0; }
  // Sample of a frame and channel, as a 32-bit value (16 and 24 bits moved up).
  int32_t Sample(size_t frame, uint16_t channel) const;
};

bool ReadWav(const std::filesystem::path& path, WavFile* wav, std::string* error, const WavLimits& limits = {});
bool WriteWav(const std::filesystem::path& path, const WavFile& wav, std::string* error);

}  // namespace zelqwave
