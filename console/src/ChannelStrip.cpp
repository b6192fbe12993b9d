/*
 * Joins the upper and lower panels of one input's strip and hands each incoming mixer value to the
 * control that shows it. Values only travel towards the display here; user gestures are handled
 * inside the two panels. The two mic flags are kept so that a repeated report causes no redraw.
 */
#include "ChannelStrip.h"

ChannelStrip::ChannelStrip(Control* parent, DorvelConsoleClient* client, FWMediator* model)
    : top_(std::make_unique<ChannelStripTop>(parent, client, model)),
      bottom_(std::make_unique<ChannelStripBottom>(parent, model)) {}

// Fixes the order of destruction, top before bottom, whatever order the members are declared in.
ChannelStrip::~ChannelStrip() {
  top_.reset();
  bottom_.reset();
}

void ChannelStrip::SetMeter(uint32_t level) {
  Slider& fader = bottom_->Fader();
  // An unavailable fader shows an empty meter. The limit is applied while the level is still
  // unsigned, so 0xFFFFFFFF becomes 0x8000 and not a negative number.
  fader.Meter().SetLevel(fader.IsAvailable() ? static_cast<int32_t>(level > 0x8000u ? 0x8000u : level) : 0);
}

namespace {

void ShowSwitch(Button& button, bool on) {
  button.SetState(on ? kBtnOn : kBtnOff);
  button.Redraw();
}

}  // namespace

void ChannelStrip::SetSolo(bool on) { ShowSwitch(bottom_->Solo(), on); }
void ChannelStrip::SetMute(bool on) { ShowSwitch(bottom_->Mute(), on); }
void ChannelStrip::SetBoost(bool on) { ShowSwitch(top_->Boost(), on); }
void ChannelStrip::SetInputLevel(bool on) { ShowSwitch(top_->InputLevel(), on); }
void ChannelStrip::SetPad(bool on) { ShowSwitch(top_->Pad(), on); }
void ChannelStrip::SetPhaseInvert(bool on) { ShowSwitch(top_->Phase(), on); }

void ChannelStrip::SetPan(int32_t pan) { bottom_->SetPanValue(pan); }

void ChannelStrip::SetFader(uint32_t level) {
  bottom_->Fader().SetValue(static_cast<int32_t>(level > 0x8000u ? 0x8000u : level));
}

void ChannelStrip::SetTalkbackMic(bool on) {
  if (on == talkbackMic_) return;
  talkbackMic_ = on;
  if (bottom_->SetTalkbackMic(on)) bottom_->Redraw();
}

void ChannelStrip::SetListenbackMic(bool on) {
  if (on == listenbackMic_) return;
  listenbackMic_ = on;
  if (bottom_->SetListenbackMic(on)) bottom_->Redraw();
}

void ChannelStrip::SetTrim(int32_t position, bool markForRedraw) {
  TrimKnob& trim = top_->Trim();
  trim.SetValue(position, markForRedraw);
  trim.ShowFlyOver();
  top_->Redraw();
}
