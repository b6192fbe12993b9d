#include "gsifhost/service.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "gsifhost/gsif_request.h"
#include "gsifhost/host.h"
#include "zelq/machine.h"
#include "zelqbus/control_socket.h"
#include "zelqbus/door_client.h"
#include "zelqbus/door_wake.h"

namespace gsifhost {

namespace {

// One writer, one reader: the period callback on one side (it may not
// wait), the connection's thread on the other.
class SampleRing {
 public:
  explicit SampleRing(size_t capacity) : data_(capacity) {}
  size_t Size() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }
  size_t Room() const { return data_.size() - Size(); }
  // Writer side.
  void Push(int32_t v) {
    size_t h = head_.load(std::memory_order_relaxed);
    data_[h % data_.size()] = v;
    head_.store(h + 1, std::memory_order_release);
  }
  // Reader side.
  int32_t Pop() {
    size_t t = tail_.load(std::memory_order_relaxed);
    int32_t v = data_[t % data_.size()];
    tail_.store(t + 1, std::memory_order_release);
    return v;
  }

 private:
  std::vector<int32_t> data_;
  std::atomic<size_t> head_{0}, tail_{0};
};

constexpr size_t kRingSamples = size_t{1} << 20;

bool Send(int fd, const std::string& text) { return zelqbus::WriteAll(fd, text.data(), text.size()); }

}  // namespace

// One connection's stream: the host, and the samples on their way.
class Service::Stream : public BufferClient {
 public:
  Stream(std::vector<ULONG> outputs, std::vector<ULONG> inputs, uint64_t frames)
      : outputs(std::move(outputs)), inputs(std::move(inputs)), frames(frames) {}

  // In the period context: takes the next pass of outputs from the ring
  // (silence when it ran dry) and puts the last pass's inputs in the other.
  void OnBuffer(int32_t* const* out, const int32_t* const* in, uint32_t samples) override {
    for (uint32_t k = 0; k < samples; ++k) {
      bool have = toPlay.Size() >= outputs.size();
      for (size_t c = 0; c < outputs.size(); ++c) out[c][k] = have ? toPlay.Pop() : 0;
    }
    handed.fetch_add(samples, std::memory_order_release);
    if (!in) return wake.Signal();
    uint64_t got = recorded.load(std::memory_order_relaxed);
    for (uint32_t k = 0; k < samples && got < frames; ++k, ++got) {
      if (recordedRing.Room() < inputs.size()) continue;  // the connection fell behind: lost
      for (size_t c = 0; c < inputs.size(); ++c) recordedRing.Push(in[c][k]);
    }
    recorded.store(got, std::memory_order_release);
    wake.Signal();
  }

  bool Finished(uint32_t buffer) const {
    // The last pass of outputs has gone out once the callback after it ran.
    bool played = outputs.empty() || handed.load(std::memory_order_acquire) >= frames + buffer;
    bool taken = inputs.empty() || recorded.load(std::memory_order_acquire) >= frames;
    return played && taken;
  }

  const std::vector<ULONG> outputs, inputs;
  const uint64_t frames;
  SampleRing toPlay{kRingSamples};
  SampleRing recordedRing{kRingSamples};
  std::atomic<uint64_t> handed{0}, recorded{0};
  std::unique_ptr<Host> host;  // under the service's hostsLock_
  bool lost = false;           // under hostsLock_: the interface went
  // Signalled by every pass and when the interface goes.
  zelqbus::DoorWake wake;
};

Service::~Service() { door_.Stop(); }

bool Service::Start(std::string* error) {
  return door_.Start(
      "gsif.sock", "GSIF hosts", [this](int fd, const std::string& line) { Serve(fd, line); }, error);
}

void Service::Exclusive(bool dropHosts, const std::function<void()>& change) {
  std::lock_guard<std::mutex> g(hostsLock_);
  if (dropHosts) {
    for (Stream* s : streams_) {
      s->host.reset();  // stops, closes and releases the interface
      s->lost = true;
      s->wake.Signal();
    }
  }
  change();
}

void Service::Serve(int fd, const std::string& line) {
  GsifRequest request;
  std::string refusal;
  if (!ParseGsifRequest(line, &request, &refusal)) {
    Send(fd, refusal);
    return;
  }
  const std::vector<ULONG>& outs = request.outputs;
  const std::vector<ULONG>& ins = request.inputs;
  const uint64_t frames = request.frames;
  Stream stream(outs, ins, frames);
  if (!stream.wake.Valid()) {
    Send(fd, "error: zelqbusd has no descriptor left for GSIF hosts\n");
    return;
  }
  uint32_t buffer = 0;
  auto leave = [&] {
    std::lock_guard<std::mutex> g(hostsLock_);
    stream.host.reset();
    std::erase(streams_, &stream);
  };
  {
    std::lock_guard<std::mutex> g(hostsLock_);
    // The interface takes one host's buffers and callback at a time.
    if (!streams_.empty()) {
      Send(fd, "error: another host streams through the interface\n");
      return;
    }
    streams_.push_back(&stream);
    std::string error;
    stream.host = Host::Find(0, &error);
    gsif::HwCapsRecord caps{};
    if (!stream.host)
      error = "error: " + error + "\n";
    else if (stream.host->Capabilities(&caps) != gsif::kResultOk)
      error = "error: the interface refused its capabilities\n";
    auto past = [](const std::vector<ULONG>& list, uint32_t count) {
      return std::any_of(list.begin(), list.end(), [&](ULONG c) { return c >= count; });
    };
    if (error.empty() && (past(outs, caps.outputs) || past(ins, caps.inputs)))
      error = "error: the interface has " + std::to_string(caps.outputs) + " outputs and " +
              std::to_string(caps.inputs) + " inputs\n";
    if (!error.empty()) {
      stream.host.reset();
      std::erase(streams_, &stream);
      Send(fd, error);
      return;
    }
    buffer = stream.host->BufferSize();
  }
  // The outputs' first samples are there before the stream starts.
  const uint64_t playSamples = frames * outs.size();
  uint64_t received = 0;
  std::vector<int32_t> chunk(4096);
  size_t pendingBytes = 0;  // of a word split across reads
  // A program that stops sending the samples it announced lets the
  // interface go.
  using Clock = std::chrono::steady_clock;
  auto heard = Clock::now();
  bool silent = false;
  auto patience = [&] {
    return std::chrono::ceil<std::chrono::milliseconds>(door_.Limits().timeout - (Clock::now() - heard));
  };
  // Takes what the program sent, as far as the ring has room; with `wait`,
  // waits for it. False once the program went or fell silent.
  auto receive = [&](bool wait) {
    while (received < playSamples) {
      size_t room = stream.toPlay.Room();
      size_t want = static_cast<size_t>(std::min<uint64_t>({playSamples - received, room, chunk.size()}));
      if (want == 0) {
        heard = Clock::now();
        return true;
      }
      std::chrono::milliseconds left = patience();
      if (left.count() <= 0) {
        silent = true;
        return false;
      }
      if (wait) {
        if (!stream.wake.Wait(fd, POLLIN, left).revents) return !Stopping();
      } else {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return true;
      }
      ssize_t n = recv(fd, reinterpret_cast<uint8_t*>(chunk.data()) + pendingBytes, want * 4 - pendingBytes, 0);
      if (n <= 0) return false;
      heard = Clock::now();
      size_t bytes = pendingBytes + static_cast<size_t>(n);
      for (size_t i = 0; i < bytes / 4; ++i) stream.toPlay.Push(chunk[i]);
      received += bytes / 4;
      pendingBytes = bytes % 4;
      if (pendingBytes)
        std::memmove(chunk.data(), reinterpret_cast<uint8_t*>(chunk.data()) + bytes - pendingBytes, pendingBytes);
    }
    return true;
  };
  while (received < playSamples && stream.toPlay.Room() > 0) {
    if (!receive(true)) {
      leave();
      if (silent) Send(fd, "error: no samples came within the time allowed\n");
      return;
    }
  }
  {
    std::lock_guard<std::mutex> g(hostsLock_);
    ULONG answer =
        stream.lost || !stream.host ? gsif::kResultFailed : stream.host->Open(outs, ins, request.rateFlag, &stream);
    if (answer == gsif::kResultOk) answer = stream.host->Start();
    if (answer != gsif::kResultOk) {
      stream.host.reset();
      std::erase(streams_, &stream);
      Send(fd, "error: the interface refused the stream (" + std::to_string(answer) + ")\n");
      return;
    }
  }
  if (!Send(fd, "ok " + std::to_string(buffer) + "\n")) {
    leave();
    return;
  }
  std::vector<int32_t> out(4096);
  for (;;) {
    bool lost;
    {
      std::lock_guard<std::mutex> g(hostsLock_);
      lost = stream.lost;
    }
    if (lost) {
      leave();
      Send(fd, "error: the interface went away\n");
      return;
    }
    if (Stopping()) break;
    if (!receive(false)) break;
    size_t n = 0;
    while (n < out.size() && stream.recordedRing.Size() > 0) out[n++] = stream.recordedRing.Pop();
    if (n && !zelqbus::WriteAll(fd, out.data(), n * 4)) break;
    if (n) continue;
    if (stream.Finished(buffer) && stream.recordedRing.Size() == 0) {
      leave();
      Send(fd, "done\n");
      return;
    }
    // Until a period ran, the program sent samples there is room for, or it
    // went; past all it announced, what it sends is no sample.
    bool sending = received < playSamples;
    short events = !sending || stream.toPlay.Room() > 0 ? POLLIN : 0;
    zelqbus::DoorWake::Ready ready = stream.wake.Wait(
        fd, events, sending ? std::max(patience(), std::chrono::milliseconds(1)) : std::chrono::milliseconds(-1));
    if (ready.HungUp()) break;
    if (!sending && (ready.revents & POLLIN)) {
      char extra[256];
      if (recv(fd, extra, sizeof extra, 0) <= 0) break;
    }
  }
  leave();
}

}  // namespace gsifhost
