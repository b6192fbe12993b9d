// WAV files as any user may hand them to zelqwave, zelqgsif or the daemon's
// feed: the header checks, then every frame read, in pieces whose sizes the
// first input byte sets. A file taken is read to its end within its size.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "fuzz_support.h"
#include "zelqwave/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::filesystem::path path = zelq::fuzz::ScratchRoot() / "in.wav";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) abort();
  close(fd);
  zelqwave::WavReader reader;
  std::string error;
  if (!reader.Open(path, {}, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const zelqwave::WavFormat format = reader.Format();
  if (format.channels < 1 || format.channels > 64 || format.BlockAlign() * reader.Frames() > size) __builtin_trap();
  std::vector<int32_t> samples(piece * format.channels);
  uint64_t frames = 0;
  while (reader.FramesLeft() > 0) {
    const size_t n = reader.Read(piece, samples.data());
    if (n == 0 || n > piece) __builtin_trap();
    frames += n;
  }
  if (frames != reader.Frames()) __builtin_trap();
  return 0;
}
