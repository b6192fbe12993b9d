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
#include "zelqbus/door_server.h"
#include "zelqwave/wav_file.h"

namespace {

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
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
    for (std::string line; !(line = ReadLine(fd)).empty();) {
      size_t a = line.find('\t'), b = line.find('\t', a + 1);
      std::printf("%-8s %-18s %s\n", line.substr(0, a).c_str(), line.substr(a + 1, b - a - 1).c_str(),
                  line.substr(b + 1).c_str());
    }
    return 0;
  }
  std::string error;
  if (verb == "play" && argc == 4) {
    zelqwave::WavFile wav;
    if (!zelqwave::ReadWav(argv[3], &wav, &error)) {
      std::fprintf(stderr, "zelqwave: %s\n", error.c_str());
      return 1;
    }
    // 24-bit files travel in 32-bit containers.
    std::vector<uint8_t> data;
    uint16_t bits = wav.format.bits == 16 ? 16 : 32;
    if (wav.format.bits == 24) {
      for (size_t f = 0; f < wav.Frames(); ++f)
        for (uint16_t c = 0; c < wav.format.channels; ++c) {
          int32_t s = wav.Sample(f, c);
          data.insert(data.end(), reinterpret_cast<uint8_t*>(&s), reinterpret_cast<uint8_t*>(&s) + 4);
        }
    } else {
      data = wav.data;
    }
    std::string head = "play\t" + std::string(argv[2]) + "\t" + std::to_string(wav.format.channels) + "\t" +
                       std::to_string(bits) + "\t" + std::to_string(wav.format.rate) + "\n";
    zelqbus::WriteAll(fd, head.data(), head.size());
    std::string answer = ReadLine(fd);
    if (answer != "ok") {
      std::fprintf(stderr, "zelqwave: %s\n", Why(answer).c_str());
      return 1;
    }
    std::printf("playing %zu frames into %s\n", wav.Frames(), argv[2]);
    std::fflush(stdout);
    // A stream that ends early stops taking bytes: its answer comes anyway.
    zelqbus::WriteAll(fd, data.data(), data.size());
    shutdown(fd, SHUT_WR);
    std::string done = ReadLine(fd);
    if (done.rfind("done", 0) != 0) {
      std::fprintf(stderr, "zelqwave: %s\n", Why(done).c_str());
      return 1;
    }
    std::printf("played %zu frames into %s\n", wav.Frames(), argv[2]);
    return 0;
  }
  if (verb == "record" && argc >= 5) {
    zelqwave::WavFile wav;
    uint64_t frames = std::stoull(argv[4]);
    wav.format.channels = static_cast<uint16_t>(argc > 5 ? std::stoul(argv[5]) : 2);
    wav.format.bits = static_cast<uint16_t>(argc > 6 ? std::stoul(argv[6]) : 16);
    wav.format.rate = static_cast<uint32_t>(argc > 7 ? std::stoul(argv[7]) : 48000);
    if (wav.format.bits != 16 && wav.format.bits != 32) {
      std::fprintf(stderr, "zelqwave: records 16 or 32 bits\n");
      return 1;
    }
    std::string head = "record\t" + std::string(argv[2]) + "\t" + std::to_string(wav.format.channels) + "\t" +
                       std::to_string(wav.format.bits) + "\t" + std::to_string(wav.format.rate) + "\t" +
                       std::to_string(frames) + "\n";
    zelqbus::WriteAll(fd, head.data(), head.size());
    std::string answer = ReadLine(fd);
    if (answer != "ok") {
      std::fprintf(stderr, "zelqwave: %s\n", Why(answer).c_str());
      return 1;
    }
    std::printf("recording %llu frames from %s\n", static_cast<unsigned long long>(frames), argv[2]);
    std::fflush(stdout);
    uint8_t chunk[16384];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) wav.data.insert(wav.data.end(), chunk, chunk + n);
    size_t frameBytes = size_t{wav.format.channels} * (wav.format.bits / 8);
    if (wav.Frames() < frames) {
      std::string cut = TrailingError(wav.data, frameBytes);
      wav.data.resize(cut.empty() ? wav.data.size() / frameBytes * frameBytes : wav.data.size() - cut.size() - 1);
      std::fprintf(stderr, "zelqwave: %s\n", Why(cut).c_str());
    }
    if (!zelqwave::WriteWav(argv[3], wav, &error)) {
      std::fprintf(stderr, "zelqwave: %s\n", error.c_str());
      return 1;
    }
    std::printf("recorded %zu frames from %s\n", wav.Frames(), argv[2]);
    return wav.Frames() == frames ? 0 : 1;
  }
  return Usage();
}
