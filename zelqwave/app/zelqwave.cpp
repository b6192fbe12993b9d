// zelqwave: plays and records through the machine's wave devices.
//
//   zelqwave list
//   zelqwave play DEVICE FILE.wav
//   zelqwave record DEVICE FILE.wav FRAMES [CHANNELS [BITS [RATE]]]
//
// DEVICE is a wave device's friendly name ("ZELQ Analog 1-2") or its
// reference name; render and capture devices share friendly names, and
// `list` says which one plays and which one records. Exit status: 0 done,
// 1 refused or ended early (the interface went away), 2 no audio stack.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zelq/machine.h"
#include "zelqbus/door_client.h"
#include "zelqbus/door_line.h"
#include "zelqwave/wav_file.h"

namespace {

// A line of the door's answer, else what went wrong.
std::string ReadLine(int fd) {
  std::string line, why;
  if (zelqbus::ReadDoorAnswer(fd, &line, &why)) return line;
  return "the wave service " + (why.empty() ? std::string("hung up") : why);
}

constexpr size_t kChunkFrames = 4096;

// A bad argument, said in words.
int Bad(const char* what, const char* takes, const char* value) {
  std::fprintf(stderr, "zelqwave: %s takes %s, not \"%s\"\n", what, takes, value);
  return 1;
}

// The service's "error: WHY" without its head; what to say when it hung up.
std::string Why(const std::string& answer) {
  if (answer.rfind("error: ", 0) == 0) return answer.substr(7);
  return answer.empty() ? "the stream ended early (zelqbusd went away?)" : answer;
}

// A recording cut short ends with the service's error line, sent after the
// last whole frame: "" when there is none.
std::string TrailingError(const std::vector<uint8_t>& data, size_t frameBytes) {
  if (data.empty() || data.back() != '\n') return "";
  static constexpr char kHead[] = "error: ";
  for (size_t at = data.size() - 1; at-- > 0;) {
    if (data[at] == '\n') return "";
    if (at % frameBytes == 0 && data.size() - at > sizeof kHead &&
        std::memcmp(data.data() + at, kHead, sizeof kHead - 1) == 0)
      return std::string(data.begin() + static_cast<std::ptrdiff_t>(at), data.end() - 1);
  }
  return "";
}

int Usage() {
  std::fprintf(stderr,
               "usage: zelqwave list\n"
               "       zelqwave play DEVICE FILE.wav\n"
               "       zelqwave record DEVICE FILE.wav FRAMES [CHANNELS [BITS [RATE]]]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string verb = argv[1];
  int fd = zelqbus::ConnectDoor("wave.sock");
  if (fd < 0) {
    std::fprintf(stderr, "zelqwave: no wave devices (is zelqbusd running?)\n");
    return 2;
  }
  if (verb == "list") {
    zelqbus::WriteAll(fd, "list\n", 5);
    std::string line, why;
    while (zelqbus::ReadDoorAnswer(fd, &line, &why) && !line.empty()) {
      if (line.rfind("error: ", 0) == 0) {
        std::fprintf(stderr, "zelqwave: %s\n", line.c_str());
        return 1;
      }
      std::vector<std::string> fields = zelqbus::SplitTabs(line);
      fields.resize(3);
      std::printf("%-8s %-18s %s\n", fields[0].c_str(), fields[1].c_str(), fields[2].c_str());
    }
    if (!why.empty()) {
      std::fprintf(stderr, "zelqwave: the wave service %s\n", why.c_str());
      return 2;
    }
    return 0;
  }
  std::string error;
  if (verb == "play" && argc == 4) {
    zelqwave::WavReader wav;
    if (!wav.Open(argv[3], {}, &error)) {
      std::fprintf(stderr, "zelqwave: %s\n", error.c_str());
      return 1;
    }
    // 24-bit files travel in 32-bit containers.
    const uint16_t channels = wav.Format().channels;
    const uint16_t bits = wav.Format().bits == 16 ? 16 : 32;
    std::string head = "play\t" + std::string(argv[2]) + "\t" + std::to_string(channels) + "\t" + std::to_string(bits) +
                       "\t" + std::to_string(wav.Format().rate) + "\n";
    zelqbus::WriteAll(fd, head.data(), head.size());
    std::string answer = ReadLine(fd);
    if (answer != "ok") {
      std::fprintf(stderr, "zelqwave: %s\n", Why(answer).c_str());
      return 1;
    }
    std::printf("playing %llu frames into %s\n", static_cast<unsigned long long>(wav.Frames()), argv[2]);
    std::fflush(stdout);
    std::vector<int32_t> samples(kChunkFrames * channels);
    std::vector<uint8_t> bytes;
    while (wav.FramesLeft() > 0) {
      size_t n = wav.Read(kChunkFrames, samples.data());
      if (n == 0) {
        std::fprintf(stderr, "zelqwave: %s\n", wav.Error().c_str());
        return 1;
      }
      bytes.clear();
      for (size_t i = 0; i < n * channels; ++i) {
        auto v = static_cast<uint32_t>(samples[i]);
        for (int b = bits == 16 ? 2 : 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
      }
      // A stream that ends early stops taking bytes: its answer comes anyway.
      if (!zelqbus::WriteAll(fd, bytes.data(), bytes.size())) break;
    }
    shutdown(fd, SHUT_WR);
    std::string done = ReadLine(fd);
    if (done.rfind("done", 0) != 0) {
      std::fprintf(stderr, "zelqwave: %s\n", Why(done).c_str());
      return 1;
    }
    std::printf("played %llu frames into %s\n", static_cast<unsigned long long>(wav.Frames()), argv[2]);
    return 0;
  }
  if (verb == "record" && argc >= 5 && argc <= 8) {
    uint64_t frames = 0, channels = 2, bits = 16, rate = 48000;
    if (!zelqbus::ParseDecimal(argv[4], 1, UINT32_MAX, &frames))
      return Bad("FRAMES", "a whole number of frames from 1 to 4294967295", argv[4]);
    if (argc > 5 && !zelqbus::ParseDecimal(argv[5], 1, 64, &channels))
      return Bad("CHANNELS", "a number from 1 to 64", argv[5]);
    if (argc > 6 && !(zelqbus::ParseDecimal(argv[6], 16, 32, &bits) && (bits == 16 || bits == 32)))
      return Bad("BITS", "16 or 32", argv[6]);
    if (argc > 7 && !zelqbus::ParseDecimal(argv[7], 8000, 768000, &rate))
      return Bad("RATE", "a rate in Hz from 8000 to 768000", argv[7]);
    zelqwave::WavFormat format{static_cast<uint16_t>(channels), static_cast<uint16_t>(bits),
                               static_cast<uint32_t>(rate)};
    // Made before the stream: a file that cannot be written is said at once,
    // and it holds what came if the stream is cut.
    zelqwave::WavWriter wav;
    if (!wav.Create(argv[3], format, zelqwave::WavWriter::Replace::kNow, &error)) {
      std::fprintf(stderr, "zelqwave: %s\n", error.c_str());
      return 1;
    }
    std::string head = "record\t" + std::string(argv[2]) + "\t" + std::to_string(channels) + "\t" +
                       std::to_string(bits) + "\t" + std::to_string(rate) + "\t" + std::to_string(frames) + "\n";
    zelqbus::WriteAll(fd, head.data(), head.size());
    std::string answer = ReadLine(fd);
    if (answer != "ok") {
      std::fprintf(stderr, "zelqwave: %s\n", Why(answer).c_str());
      return 1;
    }
    std::printf("recording %llu frames from %s\n", static_cast<unsigned long long>(frames), argv[2]);
    std::fflush(stdout);
    const size_t width = bits / 8;
    const size_t frameBytes = width * channels;
    // A stream cut short ends with the service's error line after its last
    // whole frame, so the tail is held back until the stream ends.
    const size_t hold = (1024 / frameBytes + 1) * frameBytes;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> samples;
    auto put = [&](size_t whole) {
      samples.resize(whole * channels);
      for (size_t i = 0; i < whole * channels; ++i) {
        uint32_t v = 0;
        for (size_t b = 0; b < width; ++b) v |= uint32_t{bytes[i * width + b]} << (8 * (b + 4 - width));
        samples[i] = static_cast<int32_t>(v);
      }
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole * frameBytes));
      return wav.Write(samples.data(), whole);
    };
    uint8_t chunk[16384];
    bool written = true;
    for (ssize_t n; written && (n = read(fd, chunk, sizeof chunk)) > 0;) {
      bytes.insert(bytes.end(), chunk, chunk + n);
      if (bytes.size() > hold) written = put((bytes.size() - hold) / frameBytes);
    }
    if (written && wav.Frames() + bytes.size() / frameBytes < frames) {
      std::string cut = TrailingError(bytes, frameBytes);
      if (!cut.empty()) bytes.resize(bytes.size() - cut.size() - 1);
      std::fprintf(stderr, "zelqwave: %s\n", Why(cut).c_str());
    }
    if (written) written = put(bytes.size() / frameBytes);
    if (!written) {
      std::fprintf(stderr, "zelqwave: %s\n", wav.Error().c_str());
      return 1;
    }
    const uint64_t got = wav.Frames();
    if (!wav.Finish(&error)) {
      std::fprintf(stderr, "zelqwave: %s\n", error.c_str());
      return 1;
    }
    std::printf("recorded %llu frames from %s\n", static_cast<unsigned long long>(got), argv[2]);
    return got == frames ? 0 : 1;
  }
  return Usage();
}
