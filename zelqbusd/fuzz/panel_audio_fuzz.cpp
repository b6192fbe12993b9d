// The front panel's "record" and "feed" as any program of the user can send
// them: the first input line is the command, where the word FILE names a
// file holding the rest of the input; then periods run through what it set
// up, and the recording is stopped and read back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "panel_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t end = std::min(input.find('\n'), size_t{200});
  std::string line = input.substr(0, end);
  const std::string body = end < input.size() ? input.substr(end + 1) : std::string();
  const std::filesystem::path root = zelq::fuzz::ScratchRoot();
  const std::string file = (root / "in.wav").string();
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size())) abort();
  close(fd);
  std::filesystem::remove(root / "out.wav.partial");
  for (size_t at; (at = line.find("FILE")) != std::string::npos;) line.replace(at, 4, file);
  for (size_t at; (at = line.find("OUT")) != std::string::npos;) line.replace(at, 3, (root / "out.wav").string());

  zelqbus::PanelAudio panel;
  zelqbus::PanelAudio::Machine machine;
  machine.rate = 48000;
  machine.rates = {44100, 48000, 96000};
  machine.inputs = 20;
  std::string reply;
  if (!panel.HandleLine(line, machine, &reply)) return 0;
  if (reply.empty() || reply.back() != '\n') __builtin_trap();
  // Two periods of 20 outputs and 20 inputs.
  zelqbus::PeriodShape shape{20, 20, 2};
  std::vector<int32_t> area(shape.blocks * shape.Stride(), 0x12345678);
  for (uint64_t period = 0; period < 3; ++period) {
    for (uint32_t c = 0; c < shape.inputs; ++c)
      for (uint32_t f = 0; f < shape.Frames(); ++f) panel.Input(period * shape.Frames() + f, c);
    panel.Output(period * shape.Frames(), shape, area.data());
  }
  panel.HandleLine("record stop", machine, &reply);
  zelqwave::WavFile back;
  std::string error;
  if (reply.rfind("recorded ", 0) == 0 && !zelqwave::ReadWav(root / "out.wav", &back, &error, {256})) __builtin_trap();
  panel.HandleLine("feed stop", machine, &reply);
  return 0;
}
