// Settings files as the programs read them through the settings stream: a
// console settings file (".dvf": identifier, format, extras, the mixer body
// and the preamp block) and the stream's own typed reads over any bytes.
// The first input byte picks the reader; the rest is the file.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ConsoleSettingsBody.h"
#include "WinStream.h"
#include "fuzz_support.h"

namespace {

void ReadDvf(CStream& stream) {
  char identifier[256] = {};
  const int32_t taken = stream.ReadUntilLimit(identifier, 0, 255);
  if (taken <= 0 || taken > 255) return;
  stream.ReadInt();
  stream.ReadInt();
  ConsoleSettingsBody body;
  if (body.ReadMixer(stream)) body.ReadPreamps(stream);
  for (const auto& bus : body.buses)
    if (bus.name.size() > 255) __builtin_trap();
}

void ReadTyped(CStream& stream, uint8_t script) {
  for (int n = 0; n < 64 && !stream.AtEnd(); ++n) {
    switch ((script + n) % 9) {
      case 0: {
        char small[3];
        stream.ReadUntil(small, sizeof small, 0);
        if (std::memchr(small, 0, sizeof small) == nullptr) __builtin_trap();
        break;
      }
      case 1: {
        char text[40];
        stream.ReadUntil(text, sizeof text, static_cast<uint8_t>(script | 1));
        if (std::memchr(text, 0, sizeof text) == nullptr) __builtin_trap();
        break;
      }
      case 2: {
        uint8_t p[256];
        stream.ReadPString(p);
        break;
      }
      case 3: {
        int16_t rect[4];
        stream.ReadRect(rect);
        break;
      }
      case 4: {
        int16_t point[2];
        stream.ReadPoint(point);
        break;
      }
      case 5: {
        char limited[9];
        stream.ReadUntilLimit(limited, static_cast<uint8_t>(script), 8);
        break;
      }
      case 6:
        stream.ReadShort();
        break;
      case 7:
        stream.ReadByte();
        stream.ReadBool();
        break;
      default: {
        char text[300];
        stream.ReadCString(text, sizeof text);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::filesystem::path folder = zelq::fuzz::ScratchRoot() / "drive_c";
  static bool made = std::filesystem::create_directories(folder) || true;
  (void)made;
  FILE* f = std::fopen((folder / "fuzz.dvf").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  WinStream stream("C:\\fuzz.dvf", 0);
  if (!stream.Open(3)) return 0;
  try {
    if (data[0] & 1)
      ReadDvf(stream);
    else
      ReadTyped(stream, data[0] >> 1);
  } catch (...) {
    // The callers catch what the stream throws; a throw is no fault.
  }
  stream.Close();
  return 0;
}
