// The console's input columns and master section as the root control lays
// them out and feeds them. The root owns them through these interfaces, so
// that it does not depend on how a strip or the master section is built.
#pragma once
#include <cstdint>
#include <memory>

#include "Control.h"
#include "MixerClients.h"

class FWMediator;

// One column of the console: an upper and a lower panel over one input.
class StripColumn {
 public:
  static constexpr int32_t kNoInput = 255;
  // The lower panel's backgrounds: the last visible column, every other one.
  static constexpr int32_t kLastBackground = 10030;
  static constexpr int32_t kBackground = 10029;

  virtual ~StripColumn() = default;
  // What the model pushes the input's state to.
  virtual ChannelClient& Client() = 0;
  virtual Control& Top() = 0;
  virtual Control& Bottom() = 0;
  // Places both panels (relative to the parent) with the fly-over sink.
  virtual void Setup(FlyOverSink* sink, PackedPoint top, PackedPoint bottom) = 0;
  // The input shown (kNoInput: none).
  virtual void SetInput(int32_t input) = 0;
  virtual void SetBackground(int32_t bitmapId) = 0;
  // The input meter: peak 0, hold t ticks from now, next decay soon; redrawn.
  virtual void RestartMeter(int64_t holdTicks) = 0;
};

// The master section of the current bus.
class MasterPanel {
 public:
  virtual ~MasterPanel() = default;
  virtual Control& Panel() = 0;
  virtual void Layout(FlyOverSink* sink, PackedPoint position) = 0;
  virtual void UpdateForBus() = 0;
  virtual void SetMasterFader(uint32_t level) = 0;
  virtual void SetMasterClip(uint32_t left, uint32_t right) = 0;
  virtual void SetMasterMeters(uint32_t left, uint32_t right) = 0;
  virtual void SetSoloActive(bool on) = 0;
  // The meters' hold time; both peaks start again.
  virtual void SetHoldTime(int64_t ticks) = 0;
};

// Created as children of parent, appended in this order.
std::unique_ptr<StripColumn> NewStripColumn(Control* parent, FWMediator& model);
std::unique_ptr<MasterPanel> NewMasterPanel(Control* parent, FWMediator& model);
