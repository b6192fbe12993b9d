// One input's column of the console: the strip the mixer model pushes the
// input's state to, owning its upper and lower panels.
#pragma once
#include <cstdint>
#include <memory>

#include "ChannelStripBottom.h"
#include "ChannelStripTop.h"
#include "MixerClients.h"

class ChannelStrip : public ChannelClient {
 public:
  // Creates both panels as children of parent (the console's root); the
  // upper panel reports to client.
  ChannelStrip(Control* parent, DorvelConsoleClient* client, FWMediator* model);
  // Deletes the top, then the bottom.
  virtual ~ChannelStrip();
  ChannelStrip(const ChannelStrip&) = delete;
  ChannelStrip& operator=(const ChannelStrip&) = delete;

  ChannelStripTop& Top() { return *top_; }
  ChannelStripBottom& Bottom() { return *bottom_; }
  bool IsTalkbackMic() const { return talkbackMic_; }

  // Level 0..0x8000; 0 while the fader is unavailable.
  void SetMeter(uint32_t level) override;
  void SetSolo(bool on) override;
  void SetMute(bool on) override;
  void SetBoost(bool on) override;
  void SetInputLevel(bool on) override;
  void SetPan(int32_t pan) override;
  void SetFader(uint32_t level) override;
  // Marks the lower panel and changes how its fader sends.
  void SetTalkbackMic(bool on) override;
  void SetListenbackMic(bool on) override;
  void SetTrim(int32_t position, bool markForRedraw) override;
  void SetPad(bool on) override;
  void SetPhaseInvert(bool on) override;

 private:
  std::unique_ptr<ChannelStripTop> top_;
  std::unique_ptr<ChannelStripBottom> bottom_;
  bool talkbackMic_ = false;
  bool listenbackMic_ = false;
};
