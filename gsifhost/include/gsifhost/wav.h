// WAV files of integer samples, as the host streams them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gsifhost {

struct Wav {
  uint32_t rate = 48000;
  uint16_t channels = 0;
  // Interleaved, each sample in the high bits of 32 (16-bit files are
  // shifted up by 16).
  std::vector<int32_t> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// 16- or 32-bit PCM; false with the reason otherwise.
bool ReadWav(const std::filesystem::path& file, Wav* wav, std::string* error);
// 32-bit PCM.
bool WriteWav(const std::filesystem::path& file, const Wav& wav, std::string* error);

}  // namespace gsifhost
