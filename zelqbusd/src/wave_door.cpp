#include "wave_door.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zelq/pc_host.h"
#include "zelq/text.h"

namespace zelqbus {

namespace {

void Send(int fd, const std::string& text) { (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// What a wave pin takes, from its data range: "44100 or 48000 Hz, 2
// channels, 16/24/32-bit".
std::string Takes(const PCFILTER_DESCRIPTOR* filter) {
  if (!filter || filter->PinCount == 0) return "nothing";
  auto* pin = static_cast<const PCPIN_DESCRIPTOR*>(filter->Pins);
  for (ULONG i = 0; i < pin->KsPinDescriptor.DataRangesCount; ++i) {
    const KSDATARANGE* range = pin->KsPinDescriptor.DataRanges[i];
    if (range->FormatSize < sizeof(KSDATARANGE_AUDIO) || range->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
      continue;
    auto* audio = reinterpret_cast<const KSDATARANGE_AUDIO*>(range);
    std::string text = std::to_string(audio->MinimumSampleFrequency);
    if (audio->MaximumSampleFrequency != audio->MinimumSampleFrequency)
      text += " or " + std::to_string(audio->MaximumSampleFrequency);
    text += " Hz, " + std::to_string(audio->MaximumChannels);
    text += audio->MaximumChannels == 1 ? " channel, " : " channels, ";
    std::string bits;
    for (ULONG b = std::max<ULONG>(8, (audio->MinimumBitsPerSample + 7) / 8 * 8); b <= audio->MaximumBitsPerSample;
         b += 8)
      bits += (bits.empty() ? "" : "/") + std::to_string(b);
    return text + bits + "-bit";
  }
  return "nothing";
}

}  // namespace

WaveDoor::WaveDoor(DriverHost& devices) : devices_(devices) {}

WaveDoor::~WaveDoor() { door_.Stop(); }

bool WaveDoor::Start(std::string* error) {
  return door_.Start(
      "wave.sock", "the wave devices", [this](int fd, const std::string& line) { Serve(fd, line); }, error);
}

void WaveDoor::EndStreams(const std::string& why) {
  std::lock_guard<std::mutex> g(streamsLock_);
  for (const std::shared_ptr<Stream>& stream : streams_) {
    {
      std::lock_guard<std::mutex> s(stream->lock);
      stream->pin.reset();
      stream->ended = "error: " + why + "\n";
    }
    stream->wake.Signal();
  }
  streams_.clear();
}

void WaveDoor::PeriodsRan() {
  std::lock_guard<std::mutex> g(streamsLock_);
  for (const std::shared_ptr<Stream>& stream : streams_) stream->wake.Signal();
}

// Render and capture devices share their friendly names: the direction
// asked picks. *other: only a device of the other direction has the name.
bool WaveDoor::Find(const std::string& wanted, bool capture, DriverHost::WaveDevice* device, bool* other) {
  std::u16string w = zelq::Utf16FromUtf8(wanted);
  *other = false;
  for (const DriverHost::WaveDevice& d : devices_.WaveDevices()) {
    if (!zelq::EqualsNoCase(d.friendly, w) && !zelq::EqualsNoCase(d.reference, w)) continue;
    if (d.capture != capture) {
      *other = true;
      continue;
    }
    *device = d;
    return true;
  }
  return false;
}

// The port is asked for the client's format as the system's audio stack
// asks it: the miniport's intersection first, then the pin, whose stream
// checks the format. "" when the stream runs (and ends with its device),
// else why not. With no device change under way.
std::string WaveDoor::OpenStream(PDEVICE_OBJECT adapter, const DriverHost::WaveDevice& device,
                                 const WaveRequest& request, const std::shared_ptr<Stream>& stream) {
  if (!adapter) return "no wave devices";
  std::string name = "\"" + request.device + "\"";
  std::string takes =
      name + (device.capture ? " records " : " plays ") + Takes(zelq::pc::Description(adapter, device.reference));
  KSDATARANGE_AUDIO range{};
  range.DataRange = {
      sizeof range, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
  range.MaximumChannels = request.channels;
  // 32-bit containers carry at least 24 valid bits.
  range.MinimumBitsPerSample = request.bits == 32 ? 24 : request.bits;
  range.MaximumBitsPerSample = request.bits;
  range.MinimumSampleFrequency = range.MaximumSampleFrequency = request.rate;
  std::vector<uint8_t> answer;
  NTSTATUS status = zelq::pc::Intersect(adapter, device.reference, 0, &range.DataRange, &answer);
  if (status == STATUS_NO_MATCH) return takes;
  if (!NT_SUCCESS(status) || answer.size() < sizeof(KSDATAFORMAT_WAVEFORMATEX)) {
    char text[40];
    std::snprintf(text, sizeof text, " (0x%08X)", static_cast<unsigned>(status));
    return name + " answered no format" + text;
  }
  WAVEFORMATEX offered;
  std::memcpy(&offered, answer.data() + sizeof(KSDATAFORMAT), sizeof offered);
  if (offered.nChannels != request.channels || offered.wBitsPerSample != request.bits) return takes;

  auto align = static_cast<USHORT>(request.channels * (request.bits / 8));
  KSDATAFORMAT_WAVEFORMATEX f{};
  f.DataFormat = {
      sizeof f, 0, align, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
  f.WaveFormatEx = {WAVE_FORMAT_PCM, request.channels, request.rate, request.rate * align, align, request.bits, 0};
  status = zelq::pc::Pin::Open(adapter, device.reference, 0, &f.DataFormat, &stream->pin);
  if (status == STATUS_DEVICE_BUSY) return name + " is in use by another program";
  if (NT_SUCCESS(status)) status = stream->pin->SetState(KSSTATE_RUN);
  if (!NT_SUCCESS(status)) {
    stream->pin.reset();
    // The stream's format check refuses with "not implemented"; anything
    // else is no fault of the format.
    if (status == STATUS_NO_MATCH || status == STATUS_NOT_IMPLEMENTED) return takes;
    char text[48];
    std::snprintf(text, sizeof text, " did not start (0x%08X)", static_cast<unsigned>(status));
    return name + text;
  }
  std::lock_guard<std::mutex> g(streamsLock_);
  streams_.push_back(stream);
  return "";
}

void WaveDoor::Serve(int fd, const std::string& line) {
  std::string error;
  WaveRequest request;
  if (!ParseWaveRequest(line, &request, &error)) {
    Send(fd, error);
    return;
  }
  if (request.verb == WaveRequest::Verb::List) {
    std::string text;
    for (const DriverHost::WaveDevice& d : devices_.WaveDevices())
      text += std::string(d.capture ? "record" : "play") + "\t" + zelq::Utf8FromUtf16(d.reference) + "\t" +
              zelq::Utf8FromUtf16(d.friendly) + "\n";
    Send(fd, text);
    return;
  }
  bool play = request.verb == WaveRequest::Verb::Play;
  DriverHost::WaveDevice device;
  bool other;
  if (!Find(request.device, !play, &device, &other)) {
    Send(fd, other ? "error: \"" + request.device + (play ? "\" records only\n" : "\" plays only\n")
                   : "error: no wave device \"" + request.device + "\"\n");
    return;
  }
  auto stream = std::make_shared<Stream>();
  if (!stream->wake.Valid()) {
    Send(fd, "error: zelqbusd has no descriptor left for the wave devices\n");
    return;
  }
  std::string refused;
  devices_.WithWaveAdapter([&](PDEVICE_OBJECT adapter) { refused = OpenStream(adapter, device, request, stream); });
  if (!refused.empty()) {
    Send(fd, "error: " + refused + "\n");
    return;
  }
  Send(fd, "ok\n");
  size_t second = static_cast<size_t>(request.rate) * request.channels * (request.bits / 8);
  if (play)
    Play(fd, *stream, second);
  else
    Capture(fd, *stream, request.frames * request.channels * (request.bits / 8), 2 * second);
  // The pin closes with no device change under way.
  devices_.WithWaveAdapter([&](PDEVICE_OBJECT) {
    {
      std::lock_guard<std::mutex> g(streamsLock_);
      std::erase(streams_, stream);
    }
    std::lock_guard<std::mutex> s(stream->lock);
    stream->pin.reset();
  });
}

// The client's bytes until it shuts its side, then until the buffer has
// played. Up to a second of them waits in the pin. A client that closed
// its end for good (it ended or was killed) stops its sound at once.
void WaveDoor::Play(int fd, Stream& stream, size_t secondBytes) {
  std::vector<uint8_t> chunk(16384);
  uint64_t total = 0, drainFrom = 0;
  bool all = false, draining = false;
  while (!Stopping()) {
    size_t pending;
    uint64_t serviced;
    {
      std::lock_guard<std::mutex> g(stream.lock);
      if (!stream.pin) return Send(fd, stream.ended);
      pending = stream.pin->Pending();
      serviced = stream.pin->Serviced();
    }
    if (all && pending == 0) {
      // What was handed over last still sits in the cyclic buffer's two periods.
      if (!draining) drainFrom = serviced;
      draining = true;
      if (serviced >= drainFrom + 3) return Send(fd, "done " + std::to_string(total) + "\n");
    }
    DoorWake::Ready ready = stream.wake.Wait(fd, !all && pending <= secondBytes ? POLLIN : 0);
    if (ready.HungUp()) return;
    if (!(ready.revents & POLLIN)) continue;
    ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    if (n == 0) all = true;
    std::lock_guard<std::mutex> g(stream.lock);
    if (n > 0 && stream.pin) stream.pin->Write(chunk.data(), static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
  }
}

// A client that stops reading loses its stream once `limit` bytes wait
// for it: the daemon does not hold a stream nobody takes.
void WaveDoor::Capture(int fd, Stream& stream, uint64_t bytes, size_t limit) {
  std::vector<uint8_t> chunk(16384);
  while (bytes > 0 && !Stopping()) {
    size_t n;
    {
      std::lock_guard<std::mutex> g(stream.lock);
      if (!stream.pin) return Send(fd, stream.ended);
      if (stream.pin->Pending() > limit) return;
      n = stream.pin->Read(chunk.data(), static_cast<size_t>(std::min<uint64_t>(bytes, chunk.size())));
    }
    if (n == 0) {
      if (stream.wake.Wait(fd, 0).HungUp()) return;
      continue;
    }
    for (size_t done = 0; done < n;) {
      ssize_t w = send(fd, chunk.data() + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) {
        done += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
      {
        std::lock_guard<std::mutex> g(stream.lock);
        if (!stream.pin || stream.pin->Pending() > limit) return;
      }
      if (Stopping() || stream.wake.Wait(fd, POLLOUT).HungUp()) return;
    }
    bytes -= n;
  }
}

}  // namespace zelqbus
