// zelqgsif: streams through the GSIF driver. It plays a WAV file into the
// interface's outputs and records its inputs into one, through the GSIF
// host in zelqbusd (GSIF hosts run beside the driver they call), in real
// time as the interface's clock runs.
//
//   zelqgsif [--play FILE.wav] [--record FILE.wav] [--outputs A,B] [--inputs A,B] [--frames N] [--rate R]
//
// Exit status: 0 done, 1 refused or failed, 2 no GSIF service.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gsifhost/wav.h"
#include "zelq/machine.h"
#include "zelqbus/door_server.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zelqgsif [--play FILE.wav] [--record FILE.wav] [--outputs A,B] [--inputs A,B] [--frames N]\n"
               "                [--rate R]\n"
               "  --play     plays the file into the outputs (default 0,1)\n"
               "  --record   records the inputs (default 0,1)\n"
               "  --frames   how many frames to record when nothing is played (default 96000)\n"
               "  --rate     the rate to record at when nothing is played (default 48000)\n");
  return 1;
}

bool Number(const char* text, uint64_t high, uint64_t* out) {
  const char* end = text + std::strlen(text);
  auto [at, ec] = std::from_chars(text, end, *out);
  return ec == std::errc() && at == end && *out <= high;
}

// Indexes apart by commas, as the service takes them.
bool Channels(const char* text, std::string* list, size_t* count) {
  *count = 0;
  for (const char* p = text;;) {
    const char* comma = std::strchr(p, ',');
    std::string word = comma ? std::string(p, comma) : std::string(p);
    uint64_t c;
    if (!Number(word.c_str(), 63, &c)) return false;
    ++*count;
    if (!comma) break;
    p = comma + 1;
  }
  *list = text;
  return true;
}

bool ReadAll(int fd, void* data, size_t bytes) {
  auto* p = static_cast<uint8_t*>(data);
  while (bytes) {
    ssize_t n = read(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const char *play = nullptr, *record = nullptr;
  std::string outs = "0,1", ins = "0,1";
  size_t outCount = 2, inCount = 2;
  uint64_t frames = 96000, recordRate = 48000;
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) return Usage();
    if (a == "--play") play = v;
    else if (a == "--record") record = v;
    else if (a == "--outputs" && Channels(v, &outs, &outCount)) continue;
    else if (a == "--inputs" && Channels(v, &ins, &inCount)) continue;
    else if (a == "--frames" && Number(v, uint64_t{1} << 32, &frames) && frames > 0) continue;
    else if (a == "--rate" && Number(v, 768000, &recordRate) && recordRate > 0) continue;
    else return Usage();
  }
  if (!play && !record) return Usage();
  std::string error;
  gsifhost::Wav toPlay;
  if (play && !gsifhost::ReadWav(play, &toPlay, &error)) {
    std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
    return 1;
  }
  if (play && (toPlay.Frames() == 0 || toPlay.channels != outCount)) {
    std::fprintf(stderr, "zelqgsif: the file has %u channels for %zu outputs and %zu frames\n",
                 static_cast<unsigned>(toPlay.channels), outCount, toPlay.Frames());
    return 1;
  }
  if (play) frames = toPlay.Frames();
  int fd = zelqbus::ConnectDoor("gsif.sock");
  if (fd < 0) {
    std::fprintf(stderr, "zelqgsif: no GSIF service (is zelqbusd running?)\n");
    return 2;
  }
  auto rate = static_cast<uint32_t>(play ? toPlay.rate : recordRate);
  std::string request = "stream\t" + std::string(play ? outs : "-") + "\t" + std::string(record ? ins : "-") + "\t" +
                        std::to_string(rate) + "\t" + std::to_string(frames) + "\n";
  if (!zelqbus::WriteAll(fd, request.data(), request.size())) return 2;
  // The samples go while the inputs come back.
  std::thread sender;
  if (play)
    sender = std::thread([&] { zelqbus::WriteAll(fd, toPlay.samples.data(), toPlay.samples.size() * sizeof(int32_t)); });
  std::string answer = ReadLine(fd);
  int result = 0;
  gsifhost::Wav recorded;
  if (answer.rfind("ok ", 0) != 0) {
    std::fprintf(stderr, "zelqgsif: %s\n", answer.empty() ? "the service hung up" : answer.c_str());
    result = 1;
  } else {
    std::printf("%s %s at %u Hz, buffers of %s samples\n", play ? "playing" : "recording",
                play ? play : record, rate, answer.substr(3).c_str());
    std::fflush(stdout);
    if (record) {
      recorded.rate = rate;
      recorded.channels = static_cast<uint16_t>(inCount);
      recorded.samples.resize(frames * inCount);
      if (!ReadAll(fd, recorded.samples.data(), recorded.samples.size() * sizeof(int32_t))) result = 1;
    }
    std::string end = result == 0 ? ReadLine(fd) : "";
    if (end != "done") {
      result = 1;
      std::fprintf(stderr, "zelqgsif: %s\n",
                   end.rfind("error: ", 0) == 0 ? end.substr(7).c_str()
                                                : "the stream ended early (the interface or zelqbusd went away)");
    }
  }
  shutdown(fd, SHUT_RDWR);
  if (sender.joinable()) sender.join();
  close(fd);
  if (result == 0 && record && !gsifhost::WriteWav(record, recorded, &error)) {
    std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
    result = 1;
  }
  return result;
}
