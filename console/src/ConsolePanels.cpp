// Plain columns and master section: the places the console lays out, with
// nothing drawn on them.
#include "ConsolePanels.h"

namespace {

// A control with a size and no drawing of its own; its place and sink are set by its owner.
class PlainPanel : public Control {
 public:
  PlainPanel(Control* parent, PackedSize size) : Control(parent) { SetSize(size); }
};

// Fills the column's place in the layout and accepts the mixer's updates without showing them. It
// is its own channel client, so the reference from Client is valid only while the column lives.
class PlainColumn : public StripColumn, public ChannelClient {
 public:
  // Both panels become children of the given parent, since the column itself is not a control.
  explicit PlainColumn(Control* parent) : top_(parent, {41, 90}), bottom_(parent, {41, 285}) {}
  ChannelClient& Client() override { return *this; }
  Control& Top() override { return top_; }
  Control& Bottom() override { return bottom_; }
  void Setup(FlyOverSink* sink, PackedPoint top, PackedPoint bottom) override {
    top_.SetSink(sink);
    bottom_.SetSink(sink);
    top_.SetPosition(top);
    bottom_.SetPosition(bottom);
  }
  // From here on the updates are ignored, so a caller can treat this column like one with real
  // widgets.
  void SetInput(int32_t) override {}
  void SetBackground(int32_t) override {}
  void RestartMeter(int64_t) override {}
  void SetMeter(uint32_t) override {}
  void SetSolo(bool) override {}
  void SetMute(bool) override {}
  void SetBoost(bool) override {}
  void SetInputLevel(bool) override {}
  void SetPan(int32_t) override {}
  void SetFader(uint32_t) override {}
  void SetTalkbackMic(bool) override {}
  void SetListenbackMic(bool) override {}
  void SetTrim(int32_t, bool) override {}
  void SetPad(bool) override {}
  void SetPhaseInvert(bool) override {}

 private:
  PlainPanel top_;
  PlainPanel bottom_;
};

// Holds the master section's place in the same way: Layout positions the panel, and the value
// setters do nothing.
class PlainMaster : public MasterPanel {
 public:
  explicit PlainMaster(Control* parent) : panel_(parent, {115, 375}) {}
  Control& Panel() override { return panel_; }
  void Layout(FlyOverSink* sink, PackedPoint position) override {
    panel_.SetSink(sink);
    panel_.SetPosition(position);
  }
  void UpdateForBus() override {}
  void SetMasterFader(uint32_t) override {}
  void SetMasterClip(uint32_t, uint32_t) override {}
  void SetMasterMeters(uint32_t, uint32_t) override {}
  void SetSoloActive(bool) override {}
  void SetHoldTime(int64_t) override {}

 private:
  PlainPanel panel_;
};

}  // namespace

// The caller owns the result. The model is not used, because plain columns neither read nor change
// mixer state.
std::unique_ptr<StripColumn> NewStripColumn(Control* parent, FWMediator&) {
  return std::make_unique<PlainColumn>(parent);
}

std::unique_ptr<MasterPanel> NewMasterPanel(Control* parent, FWMediator&) {
  return std::make_unique<PlainMaster>(parent);
}
