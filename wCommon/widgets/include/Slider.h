// The fader: a cap on a 93-pixel travel with unity at the top, its decibel
// readout below, and the input's mono meter beside it. It reports every move
// through SliderClient and never changes its own value: the owner answers
// with SetValue.
#pragma once
#include <cstdint>

#include "CenteredString.h"
#include "Control.h"
#include "LevelMeterMono.h"

class SliderClient {
 public:
  virtual ~SliderClient() = default;
  // A Q15 gain, 0 to 0x8000.
  virtual void SliderMoved(int32_t gain, int32_t modifiers) = 0;
};

class Slider : public Control {
 public:
  // The track's size, the cap's travel and grab area, the meter's place.
  static constexpr PackedSize kSize{38, 142};
  static constexpr int32_t kTravel = 93;
  static constexpr int32_t kCapLeft = 10;
  static constexpr int32_t kCapRight = 27;
  static constexpr int32_t kCapHeight = 33;
  static constexpr PackedPoint kMeterAt{29, 1};
  // Steps of the step buttons over the whole scale.
  static constexpr int32_t kButtonSteps = 160;

  Slider(Control* parent, SliderClient* client);

  // Places the slider, sized to its track, and its meter, shown or hidden;
  // both take the sink.
  void Setup(FlyOverSink* sink, PackedPoint position, bool meterVisible);
  // Shows a gain and its decibel text and redraws. A gain above unity or
  // equal to the shown one is ignored; below 0 it is taken as 0.
  void SetValue(int32_t gain);
  // One step of the step buttons down or up, reported as a move; nothing
  // while the input is unavailable.
  void StepDown(int32_t modifiers);
  void StepUp(int32_t modifiers);

  int32_t Value() const { return value_; }
  CFString* DbText() const { return dbText_.Caption(); }
  // Top of the cap, local.
  int32_t CapTop() const;
  bool IsDragging() const { return dragging_; }
  // An unavailable input's fader is red and ignores the mouse.
  bool IsAvailable() const { return available_; }
  void SetAvailable(bool available) { available_ = available; }
  LevelMeterMono& Meter() { return meter_; }

  // Only a press on the cap grabs it; the cap never jumps to the pointer.
  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  void OnMouseDrag(PackedPoint local, bool repeat) override;
  void OnMouseUp(uint32_t flags, PackedPoint windowPoint) override;
  // Back to 0 dB.
  bool OnDoubleClick() override;
  void Draw(GraphicContext& gc) override;
  // Available: its help as set; otherwise that the input lacks DSP.
  void ShowFlyOver() override;

 private:
  // The step-button position of the current value.
  int32_t ButtonStep() const;

  int32_t value_ = 0x8000;
  CenteredString dbText_;
  SliderClient* client_;
  int32_t grabOffset_ = 0;
  bool dragging_ = false;
  LevelMeterMono meter_;
  bool available_ = true;
};
