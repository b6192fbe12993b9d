// The master section: the current bus's master fader with its step buttons,
// its mute, its output destination (a popup of every destination and the bus
// that uses it), a stereo meter with clip lamps and the blinking solo lamp.
// Changes go to the mixer model; the console pushes what it shows.
#pragma once
#include <cstdint>

#include "ConsoleSkin.h"
#include "Control.h"
#include "LevelMeterStereo.h"
#include "MuteBtn.h"
#include "PopupBtn.h"
#include "Slider.h"
#include "SoloIndicator.h"
#include "TwoStateBtn.h"

class FWMediator;

class MasterFader : public Control, public SliderClient, public TSBClient, public PushBtnClient, public PopupClient {
 public:
  static constexpr uint16_t kBackground = console_skin::kMasterBackground;
  static constexpr PackedSize kSize{115, 375};

  MasterFader(Control* parent, FWMediator* model);
  ~MasterFader() override;

  // Places the section (relative to its parent) and its children; every one
  // takes the sink.
  void Layout(FlyOverSink* sink, PackedPoint position);
  // Shows the model's current bus: destination, names, mute, level, solo.
  void UpdateForBus();
  // Shows the level; nothing is sent.
  void SetMasterFader(uint32_t level);
  // The clip lamps; each redraws only when it changed.
  void SetMasterClip(uint32_t left, uint32_t right);
  void SetMasterMeters(uint32_t left, uint32_t right);
  void SetSoloActive(bool on) { soloLamp_.SetActive(on); }
  // The stereo meter's peak-hold time; both peaks start again.
  void SetHoldTime(int64_t ticks) { meter_.SetHoldTime(ticks); }

  Slider& Fader() { return fader_; }
  MuteBtn& Mute() { return mute_; }
  DecBtn& StepDown() { return stepDown_; }
  IncBtn& StepUp() { return stepUp_; }
  PopupBtn& BusAssign() { return busAssign_; }
  LevelMeterStereo& Meter() { return meter_; }
  SoloIndicator& SoloLamp() { return soloLamp_; }

  void Draw(GraphicContext& gc) override;

  void SliderMoved(int32_t gain, int32_t modifiers) override;
  void TwoStateBtnPressed(TwoStateBtn* button, int32_t modifiers) override;
  void PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) override;
  // The bus assign menu.
  void PopupClicked(PopupBtn& button) override;

 private:
  // The current bus's destination, 0 for a bus outside the state block.
  int32_t CurrentDestination() const;

  Slider fader_;
  MuteBtn mute_;
  DecBtn stepDown_;
  IncBtn stepUp_;
  PopupBtn busAssign_;
  FWMediator* model_;
  LevelMeterStereo meter_;
  SoloIndicator soloLamp_;
};
