#include "zelqwave/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace zelqwave {

namespace {

template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

}  // namespace

int32_t WavFile::Sample(size_t frame, uint16_t channel) const {
  const uint8_t* p = data.data() + frame * format.BlockAlign() + size_t{channel} * (format.bits / 8);
  switch (format.bits) {
    case 16: return static_cast<int32_t>(static_cast<uint32_t>(Get<uint16_t>(p)) << 16);
    case 24: return static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
    default: return Get<int32_t>(p);
  }
}

bool ReadWav(const std::filesystem::path& path, WavFile* wav, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path.string();
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
    *error = path.string() + " is not a WAV file";
    return false;
  }
  bool haveFormat = false, haveData = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = Get<uint32_t>(&bytes[at + 4]);
    size_t body = at + 8;
    if (size > bytes.size() - body) size = static_cast<uint32_t>(bytes.size() - body);
    if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
      uint16_t tag = Get<uint16_t>(&bytes[body]);
      if (tag == 0xFFFE && size >= 40) tag = Get<uint16_t>(&bytes[body + 24]);
      wav->format.channels = Get<uint16_t>(&bytes[body + 2]);
      wav->format.rate = Get<uint32_t>(&bytes[body + 4]);
      wav->format.bits = Get<uint16_t>(&bytes[body + 14]);
      uint16_t align = Get<uint16_t>(&bytes[body + 12]);
      if (tag != 1 || wav->format.channels == 0 ||
          (wav->format.bits != 16 && wav->format.bits != 24 && wav->format.bits != 32) ||
          align != wav->format.BlockAlign()) {
        *error = path.string() + ": only integer PCM of 16, 24 or 32 bits";
        return false;
      }
      haveFormat = true;
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      wav->data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                       bytes.begin() + static_cast<std::ptrdiff_t>(body + size));
      haveData = true;
    }
    at = body + size + (size & 1);
  }
  if (!haveFormat || !haveData) {
    *error = path.string() + " has no format or no data";
    return false;
  }
  wav->data.resize(wav->Frames() * wav->format.BlockAlign());
  return true;
}

bool WriteWav(const std::filesystem::path& path, const WavFile& wav, std::string* error) {
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put<uint32_t>(out, static_cast<uint32_t>(36 + wav.data.size()));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put<uint32_t>(out, 16);
  Put<uint16_t>(out, 1);
  Put<uint16_t>(out, wav.format.channels);
  Put<uint32_t>(out, wav.format.rate);
  Put<uint32_t>(out, wav.format.rate * wav.format.BlockAlign());
  Put<uint16_t>(out, wav.format.BlockAlign());
  Put<uint16_t>(out, wav.format.bits);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put<uint32_t>(out, static_cast<uint32_t>(wav.data.size()));
  out.insert(out.end(), wav.data.begin(), wav.data.end());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace zelqwave
