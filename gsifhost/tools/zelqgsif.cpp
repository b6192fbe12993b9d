// zelqgsif: streams through the GSIF driver. It plays a WAV file into the
// interface's outputs and records its inputs into one, through the GSIF
// host in zelqbusd (GSIF hosts run beside the driver they call), in real
// time as the interface's clock runs. It holds the GSIF driver's device
// \\.\VADUD60 open while it streams, as GSIF hosts do.
//
//   zelqgsif [--play FILE.wav] [--record FILE.wav] [--outputs A,B] [--inputs A,B] [--frames N] [--rate R]
//
// Exit status: 0 done, 1 refused or failed, 2 no GSIF device or service.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/synch.h"
#include "zelq/machine.h"
#include "zelqbus/door_client.h"
#include "zelqbus/door_line.h"
#include "zelqwave/wav_file.h"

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

// Indexes apart by commas, each once, as the service takes them.
bool Channels(const char* text, std::string* list, size_t* count) {
  std::vector<uint64_t> indexes;
  if (!zelqbus::ParseIndexList(text, 63, &indexes)) return false;
  *count = indexes.size();
  *list = text;
  return true;
}

// The inputs' samples into the file as they come; false when the stream
// ends early or the file cannot take them (what came is kept).
bool Receive(int fd, uint64_t frames, size_t channels, zelqwave::WavWriter* file) {
  const size_t frameBytes = channels * sizeof(int32_t);
  std::vector<int32_t> chunk(4096 * channels);
  auto* bytes = reinterpret_cast<uint8_t*>(chunk.data());
  size_t have = 0;
  while (frames > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(frames * frameBytes, chunk.size() * sizeof(int32_t)));
    ssize_t n = read(fd, bytes + have, want - have);
    if (n <= 0) return false;
    have += static_cast<size_t>(n);
    size_t whole = have / frameBytes;
    if (whole == 0) continue;
    if (!file->Write(chunk.data(), whole)) return false;
    frames -= whole;
    std::memmove(bytes, bytes + whole * frameBytes, have - whole * frameBytes);
    have -= whole * frameBytes;
  }
  return true;
}

// The GSIF driver's device, held open as a GSIF host holds it while it
// streams: the device is not removed under an open handle.
class DeviceHandle {
 public:
  DeviceHandle()
      : handle_(CreateFileA("\\\\.\\VADUD60", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~DeviceHandle() { Close(); }
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (Open()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// A bad value of an option, said in words.
int Bad(const std::string& option, const char* takes, const char* value) {
  std::fprintf(stderr, "zelqgsif: %s takes %s, not \"%s\"\n", option.c_str(), takes, value);
  return 1;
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
    if (a == "--play")
      play = v;
    else if (a == "--record")
      record = v;
    else if (a == "--outputs" && !Channels(v, &outs, &outCount))
      return Bad(a, "channel numbers 0 to 63 apart by commas, each once", v);
    else if (a == "--inputs" && !Channels(v, &ins, &inCount))
      return Bad(a, "channel numbers 0 to 63 apart by commas, each once", v);
    else if (a == "--frames" && !(zelqbus::ParseDecimal(v, 1, UINT32_MAX, &frames)))
      return Bad(a, "a whole number of frames from 1 to 4294967295", v);
    else if (a == "--rate" && !(zelqbus::ParseDecimal(v, 1, 768000, &recordRate)))
      return Bad(a, "a rate in Hz from 1 to 768000", v);
    else if (a != "--outputs" && a != "--inputs" && a != "--frames" && a != "--rate")
      return Usage();
  }
  if (!play && !record) return Usage();
  std::string error;
  zelqwave::WavReader toPlay;
  if (play && !toPlay.Open(play, {}, &error)) {
    std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
    return 1;
  }
  if (play && (toPlay.Frames() == 0 || toPlay.Format().channels != outCount)) {
    std::fprintf(stderr, "zelqgsif: the file has %u channels for %zu outputs and %llu frames\n",
                 static_cast<unsigned>(toPlay.Format().channels), outCount,
                 static_cast<unsigned long long>(toPlay.Frames()));
    return 1;
  }
  if (play) frames = toPlay.Frames();
  DeviceHandle device;
  if (!device.Open()) {
    bool taken = GetLastError() == ERROR_ACCESS_DENIED;
    std::fprintf(stderr, "zelqgsif: %s\n",
                 taken ? "the GSIF device \\\\.\\VADUD60 is in use or not open to this user"
                       : "no GSIF device \\\\.\\VADUD60 (is zelqbusd running with an interface?)");
    return taken ? 1 : 2;
  }
  auto rate = static_cast<uint32_t>(play ? toPlay.Format().rate : recordRate);
  int fd = zelqbus::ConnectDoor("gsif.sock");
  if (fd < 0) {
    std::fprintf(stderr, "zelqgsif: no GSIF service (is zelqbusd running?)\n");
    return 2;
  }
  // Before the stream: a file that cannot be written is said at once. The
  // file is valid after every write, so a stream cut short keeps its part.
  zelqwave::WavWriter recorded;
  if (record && !recorded.Create(record, {static_cast<uint16_t>(inCount), 32, rate}, zelqwave::WavWriter::Replace::kNow,
                                 &error)) {
    std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
    close(fd);
    return 1;
  }
  std::string request = "stream\t" + std::string(play ? outs : "-") + "\t" + std::string(record ? ins : "-") + "\t" +
                        std::to_string(rate) + "\t" + std::to_string(frames) + "\n";
  if (!zelqbus::WriteAll(fd, request.data(), request.size())) return 2;
  // The samples go while the inputs come back.
  std::thread sender;
  std::string playError;
  if (play)
    sender = std::thread([&] {
      std::vector<int32_t> chunk(4096 * outCount);
      while (toPlay.FramesLeft() > 0) {
        size_t n = toPlay.Read(4096, chunk.data());
        if (n == 0) {
          playError = toPlay.Error();
          break;
        }
        if (!zelqbus::WriteAll(fd, chunk.data(), n * outCount * sizeof(int32_t))) break;
      }
      // The service hears the end of what there is.
      if (!playError.empty()) shutdown(fd, SHUT_WR);
    });
  std::string answer, why;
  if (!zelqbus::ReadDoorAnswer(fd, &answer, &why) && !why.empty()) answer = "the service " + why;
  int result = 0;
  if (answer.rfind("ok ", 0) != 0) {
    std::fprintf(stderr, "zelqgsif: %s\n", answer.empty() ? "the service hung up" : answer.c_str());
    result = 1;
  } else {
    std::printf("%s %s at %u Hz, buffers of %s samples\n", play ? "playing" : "recording", play ? play : record, rate,
                answer.substr(3).c_str());
    std::fflush(stdout);
    if (record && !Receive(fd, frames, inCount, &recorded)) result = 1;
    std::string end;
    if (result == 0) zelqbus::ReadDoorAnswer(fd, &end, &why, zelqbus::kUntilTheStreamEnds);
    if (result && !recorded.Error().empty()) {
      std::fprintf(stderr, "zelqgsif: %s\n", recorded.Error().c_str());
    } else if (end != "done") {
      result = 1;
      std::fprintf(stderr, "zelqgsif: %s\n",
                   end.rfind("error: ", 0) == 0 ? end.substr(7).c_str()
                                                : "the stream ended early (the interface or zelqbusd went away)");
    }
  }
  shutdown(fd, SHUT_RDWR);
  if (sender.joinable()) sender.join();
  close(fd);
  device.Close();
  if (!playError.empty()) {
    std::fprintf(stderr, "zelqgsif: %s\n", playError.c_str());
    result = 1;
  }
  if (record && recorded.IsOpen()) {
    const uint64_t kept = recorded.Frames();
    if (!recorded.Finish(&error)) {
      std::fprintf(stderr, "zelqgsif: %s\n", error.c_str());
      result = 1;
    } else if (result && kept < frames) {
      std::fprintf(stderr, "zelqgsif: %llu of %llu frames kept in %s\n", static_cast<unsigned long long>(kept),
                   static_cast<unsigned long long>(frames), record);
    }
  }
  return result;
}
