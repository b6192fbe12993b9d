// zelqwave: plays and records through the machine's wave devices.
//
//   zelqwave list
//   zelqwave play DEVICE FILE.wav
//   zelqwave record DEVICE FILE.wav FRAMES [CHANNELS [BITS [RATE]]]
//
// DEVICE is a wave device's friendly name ("ZELQ Analog 1-2") or its
// reference name. Exit status: 0 done, 1 refused, 2 no audio stack.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zelq/machine.h"
#include "zelqbus/door_server.h"
#include "zelqwave/wav_file.h"

namespace {

// A line of the door's answer, else what went wrong.
std::string ReadLine(int fd) {
  std::string line, why;
  if (zelqbus::ReadDoorAnswer(fd, &line, &why)) return line;
  return "the wave service " + (why.empty() ? std::string("hung up") : why);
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
      size_t a = line.find('\t'), b = line.find('\t', a + 1);
      std::printf("%-8s %-18s %s\n", line.substr(0, a).c_str(), line.substr(a + 1, b - a - 1).c_str(),
                  line.substr(b + 1).c_str());
    }
    if (!why.empty()) {
      std::fprintf(stderr, "zelqwave: the wave service %s\n", why.c_str());
      return 2;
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
      std::fprintf(stderr, "zelqwave: %s\n", answer.c_str());
      return 1;
    }
    zelqbus::WriteAll(fd, data.data(), data.size());
    shutdown(fd, SHUT_WR);
    std::string done = ReadLine(fd);
    std::printf("played %zu frames into %s\n", wav.Frames(), argv[2]);
    return done.rfind("done", 0) == 0 ? 0 : 1;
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
      std::fprintf(stderr, "zelqwave: %s\n", answer.c_str());
      return 1;
    }
    std::printf("recording %llu frames from %s\n", static_cast<unsigned long long>(frames), argv[2]);
    std::fflush(stdout);
    uint8_t chunk[16384];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) wav.data.insert(wav.data.end(), chunk, chunk + n);
    if (!zelqwave::WriteWav(argv[3], wav, &error)) {
      std::fprintf(stderr, "zelqwave: %s\n", error.c_str());
      return 1;
    }
    std::printf("recorded %zu frames from %s\n", wav.Frames(), argv[2]);
    return wav.Frames() == frames ? 0 : 1;
  }
  return Usage();
}
