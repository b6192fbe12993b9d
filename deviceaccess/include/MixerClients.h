// What the mixer model tells the console. The model holds plain pointers to
// these clients, which the console registers and clears; it never frees one.
// Everything runs on the UI thread.
#pragma once
#include <cstdint>
#include <string>

class MixerSnapshot;

// One input's channel strip.
class ChannelClient {
 public:
  virtual void SetMeter(uint32_t level) = 0;  // 0..0x8000
  virtual void SetSolo(bool on) = 0;
  virtual void SetMute(bool on) = 0;
  virtual void SetBoost(bool on) = 0;
  virtual void SetInputLevel(bool on) = 0;
  virtual void SetPan(int32_t pan) = 0;       // -64..64
  virtual void SetFader(uint32_t level) = 0;  // 0..0x8000
  // Whether this input is the talkback (listenback) microphone input.
  virtual void SetTalkbackMic(bool on) = 0;
  virtual void SetListenbackMic(bool on) = 0;
  // Knob position 64..255; markForRedraw goes on to the trim knob.
  virtual void SetTrim(int32_t position, bool markForRedraw) = 0;
  virtual void SetPad(bool on) = 0;
  virtual void SetPhaseInvert(bool on) = 0;

 protected:
  ~ChannelClient() = default;
};

// The console's bus-level news.
class BusClient {
 public:
  virtual void RefreshLayout() = 0;  // the console's own idle calls it
  // The visible inputs changed: the console re-registers its strips.
  virtual void SetInputRange(int32_t first, int32_t visible, int32_t total) = 0;
  virtual void SetMasterFader(uint32_t level) = 0;  // the master section's own
  virtual void SetMasterClip(uint32_t left, uint32_t right) = 0;
  virtual void SetMasterMeters(uint32_t left, uint32_t right) = 0;
  virtual void RefreshAll() = 0;
  virtual void SetSoloActive(bool on) = 0;  // any input of the current bus is soloed
  virtual void ShowIncludeComputerOutput(bool on) = 0;
  virtual void ShowTalkback(bool on) = 0;
  virtual void ShowListenback(bool on) = 0;
  virtual void ShowTalkbackLink(bool on) = 0;

 protected:
  ~BusClient() = default;
};

// The control-surface plug-in host, as the model reaches it.
class PlugInHostClient {
 public:
  // Every in-sync state the model reads, before the model applies it.
  virtual void UpdateSurfaces(const MixerSnapshot& state) = 0;
  // The model reloaded the device.
  virtual void BroadcastRefresh() = 0;

 protected:
  ~PlugInHostClient() = default;
};

// The console's modal bus-rename dialog.
class RenameBusPrompt {
 public:
  // Shows the dialog with the bus's name; true after OK with the edited text.
  virtual bool EditBusName(const char* current, std::string* edited) = 0;

 protected:
  ~RenameBusPrompt() = default;
};

// The UI's mouse hold-off: while the user moves a value, and for a moment
// after, the model does not read the mixer state, so an older reading does
// not set the value back.
class HoldOffClient {
 public:
  // True while the mixer state must not be read.
  virtual bool HoldOffActive() = 0;
  // The model starts: its first read waits as after a release.
  virtual void HoldOffRestart() = 0;

 protected:
  ~HoldOffClient() = default;
};
