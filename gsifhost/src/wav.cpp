/*
 * Turns WAV files into interleaved 32-bit samples and back through an in-memory copy of the whole
 * file. Reading walks the chunks, and a usable format chunk must come before the data chunk, since
 * its channel count and width decide how the data is cut up. Writing puts out 32-bit PCM with one
 * fixed header. Both report failure through the error string and a false result.
 */
#include "gsifhost/wav.h"

#include <cstring>
#include <fstream>

namespace gsifhost {

namespace {

// Yields zero when the value would run past the end of data. The memcpy allows any alignment and
// takes the bytes in host order, so little-endian WAV fields need a little-endian host.
template <class T>
T Get(const std::string& data, size_t at) {
  T v{};
  if (at + sizeof v <= data.size()) std::memcpy(&v, data.data() + at, sizeof v);
  return v;
}

template <class T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

bool ReadWav(const std::filesystem::path& file, Wav* wav, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) {
    *error = file.string() + ": not a WAV file";
    return false;
  }
  uint16_t bits = 0;
  bool format = false;
  for (size_t at = 12; at + 8 <= data.size();) {
    std::string id = data.substr(at, 4);
    uint32_t size = Get<uint32_t>(data, at + 4);
    size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is there, so a truncated
    // recording still gives its samples.
    if (size > data.size() - body) size = static_cast<uint32_t>(data.size() - body);
    if (id == "fmt " && size >= 16) {
      uint16_t tag = Get<uint16_t>(data, body);
      wav->channels = Get<uint16_t>(data, body + 2);
      wav->rate = Get<uint32_t>(data, body + 4);
      bits = Get<uint16_t>(data, body + 14);
      // A channel count of zero is refused here because the data branch divides by it.
      format = (tag == 1 || tag == 0xFFFE) && wav->channels > 0 && (bits == 16 || bits == 32);
    } else if (id == "data" && format) {
      size_t bytes = bits / 8;
      // Rounds down to whole frames: 10 bytes of 16-bit stereo give 10 / 2 / 2 * 2 = 4 samples,
      // and the last 2 bytes are dropped.
      size_t count = size / bytes / wav->channels * wav->channels;
      wav->samples.resize(count);
      for (size_t i = 0; i < count; ++i) {
        if (bits == 16)
          wav->samples[i] = static_cast<int32_t>(static_cast<uint32_t>(Get<uint16_t>(data, body + 2 * i)) << 16);
        else
          wav->samples[i] = Get<int32_t>(data, body + 4 * i);
      }
      return true;
    }
    // Chunks start at even offsets, so an odd size is followed by one pad byte.
    at = body + size + (size & 1);
  }
  *error = file.string() + ": no 16- or 32-bit PCM data";
  return false;
}

bool WriteWav(const std::filesystem::path& file, const Wav& wav, std::string* error) {
  std::string out = "RIFF";
  uint32_t dataBytes = static_cast<uint32_t>(wav.samples.size() * 4);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  Put<uint32_t>(out, 36 + dataBytes);
  out += "WAVEfmt ";
  Put<uint32_t>(out, 16);
  Put<uint16_t>(out, 1);
  Put<uint16_t>(out, wav.channels);
  Put<uint32_t>(out, wav.rate);
  Put<uint32_t>(out, wav.rate * wav.channels * 4);
  Put<uint16_t>(out, static_cast<uint16_t>(wav.channels * 4));
  Put<uint16_t>(out, 32);
  out += "data";
  Put<uint32_t>(out, dataBytes);
  out.append(reinterpret_cast<const char*>(wav.samples.data()), dataBytes);
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!f) {
    *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace gsifhost
