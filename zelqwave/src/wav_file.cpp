/*
 * Reads and writes integer PCM WAV files with positioned reads and writes, so nothing depends on
 * the descriptor's own file position. Opening a reader settles the format, the data offset and the
 * frame count, and later reads only advance a frame index from there. Creating a writer lays down
 * a complete header for zero frames; each write then appends samples and rewrites the sizes, and
 * finishing closes the file and may rename it. Both share one pair of sample conversions with the
 * whole-file helpers, which are loops over a reader or a writer.
 */
#include "zelqwave/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelqwave {

namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;
// The sub-format GUID's tail shared by every registered format tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// 12 bytes of RIFF head, 8 + 16 for the format chunk and 8 for the data chunk's head; the samples
// start right after.
constexpr uint32_t kHeaderBytes = 44;
// Chunks looked at before the samples: more is not a file a program made.
constexpr int kMostChunks = 4096;
// Frames handled per pass, which bounds the buffers whatever the file's length.
constexpr size_t kReadFrames = 4096;

// Copies instead of casting the pointer, as a field may lie at an unaligned address. The bytes
// keep the machine's order, so this and Put match the file's little-endian fields only on a
// little-endian machine.
template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The whole of `bytes` at `offset`, or false (errno 0 for the end of file).
bool ReadAt(int fd, uint64_t offset, void* out, size_t bytes) {
  auto* p = static_cast<uint8_t*>(out);
  while (bytes > 0) {
    ssize_t n = pread(fd, p, bytes, static_cast<off_t>(offset));
    // A signal may interrupt the call before any byte moved; the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      return false;
    }
    p += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// Loops because pwrite may take only part of the bytes. A result of 0 sets no errno, so one is
// supplied for the callers that print it.
bool WriteAt(int fd, uint64_t offset, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    ssize_t n = pwrite(fd, p, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

std::string Reason(int error) { return error ? std::strerror(error) : "the file ended early"; }

// Places the file's bits at the top of the value: the 24-bit bytes 01 02 03 become 0x03020100. The
// shifts are done unsigned, so a negative 16-bit sample such as 0x8000 becomes 0x80000000 with its
// sign in place.
int32_t Decode(const uint8_t* p, uint16_t bits) {
  switch (bits) {
    case 16:
      return static_cast<int32_t>(static_cast<uint32_t>(Get<uint16_t>(p)) << 16);
    case 24:
      return static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
    default:
      return Get<int32_t>(p);
  }
}

// Writes the top bits / 8 bytes, lowest first: at 16 bits the loop starts at byte 2, and
// 0x12345678 gives 34 12. Lower bits are cut off, not rounded, so values made by Decode at the
// same width come back unchanged.
void Encode(int32_t sample, uint16_t bits, uint8_t* p) {
  auto v = static_cast<uint32_t>(sample);
  for (int byte = 4 - bits / 8; byte < 4; ++byte) *p++ = static_cast<uint8_t>(v >> (8 * byte));
}

}  // namespace

WavReader::~WavReader() {
  if (fd_ >= 0) close(fd_);
}

bool WavReader::Fail(std::string* error, const std::string& why) {
  *error = name_ + ": " + why;
  // The reason was built by the caller before this close, which could change errno. With fd_ at -1
  // a later Read returns 0.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return false;
}

bool WavReader::Open(const std::filesystem::path& path, const WavLimits& limits, std::string* error) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  name_ = path.string();
  // Cleared first and set only at the very end, so a failed Open leaves no frames to read, even on
  // a reader used before.
  frames_ = at_ = 0;
  error_.clear();
  // Not blocking: a FIFO with no writer must not hold the caller here.
  fd_ = open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return Fail(error, std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the file checked is the file read even
  // if the path changes meanwhile.
  if (fstat(fd_, &st) != 0) return Fail(error, std::string("cannot open: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Fail(error, "is a folder, not a WAV file");
  if (!S_ISREG(st.st_mode)) return Fail(error, "is not a regular file (a pipe or a device), not taken");
  const auto fileSize = static_cast<uint64_t>(st.st_size);

  uint8_t riff[12];
  if (fileSize < sizeof riff) return Fail(error, "is not a WAV file (too short)");
  if (!ReadAt(fd_, 0, riff, sizeof riff)) return Fail(error, "cannot read: " + Reason(errno));
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return Fail(error, "is not a WAV file");

  bool haveFormat = false, haveData = false;
  uint64_t dataSize = 0;
  uint64_t at = sizeof riff;
  // Walks the chunks until both are found, in either order, so whatever follows them is not looked
  // at.
  for (int n = 0; !(haveFormat && haveData); ++n) {
    if (n == kMostChunks) return Fail(error, "too many chunks before the samples");
    uint8_t head[8];
    // Too little left for a chunk head ends the walk; the checks after the loop then name the
    // chunk that is missing. This also keeps fileSize - body from going below zero.
    if (at + sizeof head > fileSize) break;
    if (!ReadAt(fd_, at, head, sizeof head)) return Fail(error, "cannot read: " + Reason(errno));
    const uint64_t body = at + sizeof head;
    // A size that claims more than the file holds is clipped: with body at 44 in a file of 1044
    // bytes, a claim of 5000 counts as 1000. A recording cut short can thus still be read.
    const uint64_t size = std::min<uint64_t>(Get<uint32_t>(head + 4), fileSize - body);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size < 16) return Fail(error, "its format chunk is too short");
      uint8_t f[40] = {};
      if (!ReadAt(fd_, body, f, static_cast<size_t>(std::min<uint64_t>(size, sizeof f))))
        return Fail(error, "cannot read: " + Reason(errno));
      uint16_t tag = Get<uint16_t>(f);
      if (tag == kExtensible) {
        // The extension's own length stands at offset 16 and must cover 22 bytes: 16 + 2 + 22
        // makes the 40 required.
        if (size < 40 || Get<uint16_t>(f + 16) < 22) return Fail(error, "its extensible format chunk is too short");
        if (std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0) return Fail(error, "has an unknown sample format");
        // The sub-format GUID begins with the real format tag, so the checks below treat both
        // kinds of header alike.
        tag = Get<uint16_t>(f + 24);
      }
      const uint16_t channels = Get<uint16_t>(f + 2);
      const uint32_t rate = Get<uint32_t>(f + 4);
      const uint16_t align = Get<uint16_t>(f + 12);
      const uint16_t bits = Get<uint16_t>(f + 14);
      if (tag == kFloat) return Fail(error, "holds floating-point samples; only integer PCM is taken");
      if (tag != kPcm) return Fail(error, "is not PCM (format tag " + std::to_string(tag) + ")");
      if (bits != 16 && bits != 24 && bits != 32)
        return Fail(error, "has " + std::to_string(bits) + "-bit samples; only 16, 24 or 32 bits are taken");
      if (channels < 1 || channels > limits.maxChannels)
        return Fail(error, "has " + std::to_string(channels) + " channels; 1 to " + std::to_string(limits.maxChannels) +
                               " are taken");
      if (rate < limits.minRate || rate > limits.maxRate)
        return Fail(error, "has a rate of " + std::to_string(rate) + " Hz; " + std::to_string(limits.minRate) + " to " +
                               std::to_string(limits.maxRate) + " Hz are taken");
      // The channel and bit checks above make BlockAlign at least 2, so the division after the
      // loop never meets a zero.
      format_ = {channels, bits, rate};
      if (align != format_.BlockAlign())
        return Fail(error, "says " + std::to_string(align) + " bytes a frame where " + std::to_string(channels) +
                               " channels of " + std::to_string(bits) + " bits take " +
                               std::to_string(format_.BlockAlign()));
      haveFormat = true;
    } else if (std::memcmp(head, "data", 4) == 0 && !haveData) {
      // The first data chunk is the one kept, whereas a further format chunk met before it
      // replaces the earlier one.
      dataOffset_ = body;
      dataSize = size;
      haveData = true;
    }
    // Chunks begin at even offsets, so an odd size is followed by a pad byte: a body at 20 with
    // size 5 leads to 26. The sum is 64 bits wide and cannot wrap.
    at = body + size + (size & 1);
  }
  if (!haveFormat) return Fail(error, "has no format chunk");
  if (!haveData) return Fail(error, "has no data chunk");
  // Bytes short of a whole frame at the end are dropped: 1003 bytes at 4 a frame make 250 frames.
  frames_ = dataSize / format_.BlockAlign();
  return true;
}

size_t WavReader::Read(size_t frames, int32_t* samples) {
  if (fd_ < 0) return 0;
  // Clipped to what is left, so asking past the end gives fewer frames and, at the end, 0 without
  // an error.
  frames = static_cast<size_t>(std::min<uint64_t>(frames, FramesLeft()));
  const uint32_t align = format_.BlockAlign();
  const uint32_t width = format_.bits / 8u;
  size_t done = 0;
  while (done < frames) {
    const size_t n = std::min(frames - done, kReadFrames);
    buffer_.resize(n * align);
    if (!ReadAt(fd_, dataOffset_ + at_ * align, buffer_.data(), buffer_.size())) {
      error_ = name_ + ": cannot read: " + Reason(errno);
      // Makes FramesLeft() 0, so a loop that runs on it ends after a failure. The call returns 0
      // even when earlier passes of it had filled part of the samples.
      frames_ = at_;
      return 0;
    }
    const size_t values = n * format_.channels;
    for (size_t i = 0; i < values; ++i)
      samples[done * format_.channels + i] = Decode(&buffer_[i * width], format_.bits);
    done += n;
    at_ += n;
  }
  return done;
}

WavWriter::~WavWriter() {
  if (fd_ >= 0) close(fd_);
}

std::filesystem::path WavWriter::PartialPath(const std::filesystem::path& path) {
  // The suffix keeps the file in the same folder, as "take.wav.partial" beside "take.wav", so that
  // Finish can rename it within one file system.
  return std::filesystem::path(path.string() + ".partial");
}

bool WavWriter::Fail(const std::string& why) {
  // The error stays set until the next Create, and Finish will not rename while it is there.
  error_ = writing_.string() + ": " + why;
  return false;
}

bool WavWriter::Create(const std::filesystem::path& path, const WavFormat& format, Replace replace,
                       std::string* error) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_ = writing_ = path;
  format_ = format;
  frames_ = 0;
  error_.clear();
  // Callers build the reason before the close here, so it still describes the call that failed.
  auto fail = [&](const std::string& why) {
    Fail(why);
    *error = error_;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  };
  if ((format.bits != 16 && format.bits != 24 && format.bits != 32) || format.channels == 0)
    return fail("cannot be written: 1 or more channels of 16, 24 or 32 bits");
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_TRUNC;
  if (replace == Replace::kOnFinish) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail("is there and is not a regular file");
    // Set before the open so that error texts name the file actually being written.
    writing_ = PartialPath(path);
    // A partial file left there is an earlier take cut short: kept.
    flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_EXCL;
  }
  fd_ = open(writing_.c_str(), flags, 0666);
  if (fd_ < 0)
    return fail(errno == EEXIST ? "is there already (an earlier recording cut "
                                  "short?); move it away first"
                                : std::string("cannot be written: ") + std::strerror(errno));
  uint8_t h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it is 36 for a file with no samples yet.
  Put<uint32_t>(h + 4, kHeaderBytes - 8);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put<uint32_t>(h + 16, 16);
  Put<uint16_t>(h + 20, kPcm);
  Put<uint16_t>(h + 22, format.channels);
  Put<uint32_t>(h + 24, format.rate);
  Put<uint32_t>(h + 28, format.rate * format.BlockAlign());
  Put<uint16_t>(h + 32, static_cast<uint16_t>(format.BlockAlign()));
  Put<uint16_t>(h + 34, format.bits);
  std::memcpy(h + 36, "data", 4);
  Put<uint32_t>(h + 40, 0);
  if (!WriteAt(fd_, 0, h, sizeof h)) return fail(std::string("cannot be written: ") + std::strerror(errno));
  return true;
}

// Derives both sizes from frames_: 100 frames of 4 bytes give 400 for the data and 436 for RIFF.
// The limit in Write keeps them within 32 bits. The data size goes first; if the second write
// never happens the file still opens, since WavReader does not use the RIFF size.
bool WavWriter::PatchSizes() {
  const uint64_t data = frames_ * format_.BlockAlign();
  uint8_t riff[4], size[4];
  Put<uint32_t>(riff, static_cast<uint32_t>(data + kHeaderBytes - 8));
  Put<uint32_t>(size, static_cast<uint32_t>(data));
  return WriteAt(fd_, 40, size, 4) && WriteAt(fd_, 4, riff, 4);
}

bool WavWriter::Write(const int32_t* samples, size_t frames) {
  // Keeps the earlier reason if there is one, so a write after a failed Create still reports why
  // that failed.
  if (fd_ < 0) return error_.empty() ? Fail("is not open") : false;
  if (frames == 0) return true;
  const uint32_t align = format_.BlockAlign();
  // At 4 bytes a frame the whole file may hold 1073741812 frames. frames_ never passes the
  // quotient, so the subtraction cannot wrap.
  const uint64_t room = (uint64_t{UINT32_MAX} - kHeaderBytes) / align - frames_;
  if (frames > room) return Fail("cannot grow past 4 GiB, the most a WAV file holds");
  const uint32_t width = format_.bits / 8u;
  buffer_.resize(frames * align);
  const size_t values = frames * format_.channels;
  for (size_t i = 0; i < values; ++i) Encode(samples[i], format_.bits, &buffer_[i * width]);
  // The samples first, then the sizes that claim them.
  if (!WriteAt(fd_, kHeaderBytes + frames_ * align, buffer_.data(), buffer_.size()))
    return Fail(std::string("cannot be written: ") + std::strerror(errno));
  // Advanced before PatchSizes, which computes from it. If the samples failed to write, it is
  // unchanged and the header still covers only the earlier frames.
  frames_ += frames;
  if (!PatchSizes()) return Fail(std::string("cannot be written: ") + std::strerror(errno));
  return true;
}

bool WavWriter::Finish(std::string* error) {
  if (fd_ < 0) {
    *error = error_.empty() ? path_.string() + ": is not open" : error_;
    return false;
  }
  const int fd = fd_;
  // Given up before the close, so the destructor cannot close the same number again.
  fd_ = -1;
  // close may be the first to report a delayed write error, so it is checked before the rename.
  if (close(fd) != 0 && error_.empty()) Fail(std::string("cannot be written: ") + std::strerror(errno));
  // Any error since Create blocks the rename: the file at the path stays as it was and the partial
  // one remains beside it.
  if (error_.empty() && writing_ != path_ && rename(writing_.c_str(), path_.c_str()) != 0)
    Fail(std::string("cannot be put in place of ") + path_.string() + ": " + std::strerror(errno));
  *error = error_;
  return error_.empty();
}

// Checks no bounds: the frame must be below Frames() and the channel below format.channels. In
// 16-bit stereo, frame 3 of channel 1 lies at 3 * 4 + 1 * 2 = 14.
int32_t WavFile::Sample(size_t frame, uint16_t channel) const {
  return Decode(data.data() + frame * format.BlockAlign() + size_t{channel} * (format.bits / 8u), format.bits);
}

// If the file does not open, *wav is left alone; if a read fails later, it holds the frames that
// came before.
bool ReadWav(const std::filesystem::path& path, WavFile* wav, std::string* error, const WavLimits& limits) {
  WavReader reader;
  if (!reader.Open(path, limits, error)) return false;
  wav->format = reader.Format();
  wav->data.clear();
  std::vector<int32_t> samples(kReadFrames * wav->format.channels);
  const uint32_t width = wav->format.bits / 8u;
  while (reader.FramesLeft() > 0) {
    const size_t n = reader.Read(kReadFrames, samples.data());
    if (n == 0) {
      *error = reader.Error();
      return false;
    }
    const size_t at = wav->data.size();
    wav->data.resize(at + n * wav->format.BlockAlign());
    // Encoding at the width just decoded restores the file's own bytes.
    for (size_t i = 0; i < n * wav->format.channels; ++i)
      Encode(samples[i], wav->format.bits, &wav->data[at + i * width]);
  }
  return true;
}

bool WriteWav(const std::filesystem::path& path, const WavFile& wav, std::string* error) {
  WavWriter writer;
  // An existing file is truncated here, so a later failure does not bring its old content back.
  if (!writer.Create(path, wav.format, WavWriter::Replace::kNow, error)) return false;
  std::vector<int32_t> samples(kReadFrames * wav.format.channels);
  for (size_t f = 0; f < wav.Frames();) {
    // The last pass takes the remainder: 10000 frames go out as 4096, 4096 and 1808.
    const size_t n = std::min(kReadFrames, wav.Frames() - f);
    for (size_t k = 0; k < n; ++k)
      for (uint16_t c = 0; c < wav.format.channels; ++c) samples[k * wav.format.channels + c] = wav.Sample(f + k, c);
    if (!writer.Write(samples.data(), n)) {
      *error = writer.Error();
      return false;
    }
    f += n;
  }
  return writer.Finish(error);
}

}  // namespace zelqwave
