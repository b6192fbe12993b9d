// PCM WAV files: interleaved integer samples of 16, 24 or 32 bits.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zelqwave {

struct WavFormat {
  uint16_t channels = 2;
  uint16_t bits = 16;  // 16, 24 or 32
  uint32_t rate = 48000;
  uint16_t BlockAlign() const { return static_cast<uint16_t>(channels * bits / 8); }
  bool operator==(const WavFormat&) const = default;
};

struct WavFile {
  WavFormat format;
  std::vector<uint8_t> data;  // the sample bytes as the file holds them
  size_t Frames() const { return format.BlockAlign() ? data.size() / format.BlockAlign() : 0; }
  // Sample of a frame and channel, as a 32-bit value (16 and 24 bits moved up).
  int32_t Sample(size_t frame, uint16_t channel) const;
};

// False with a reason for anything but a PCM (or extensible PCM) file.
bool ReadWav(const std::filesystem::path& path, WavFile* wav, std::string* error);
bool WriteWav(const std::filesystem::path& path, const WavFile& wav, std::string* error);

}  // namespace zelqwave
