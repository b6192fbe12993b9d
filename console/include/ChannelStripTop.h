// The upper panel of a channel strip: the input's long name and the input
// section the interface's model has for that input (Boost, +4/-10 input
// level, 20 dB pad, phase invert, preamp trim). A child of the console's
// root, not of the strip's lower panel.
#pragma once
#include <cstdint>

#include "CenteredString.h"
#include "ConsoleSkin.h"
#include "Control.h"
#include "DorvelConsoleClient.h"
#include "KnobClient.h"
#include "PushBtnKinds.h"
#include "TrimKnob.h"

class FWMediator;

// Which input section a strip top shows.
struct StripTopLayout {
  int32_t layout = 0;  // 0 (name only) to 4
  int32_t background = 0;
  bool inputLevel = false;
  bool boost = false;
  bool pad = false;
  bool phase = false;
  bool trim = false;
};

class ChannelStripTop : public Control, public PushBtnClient, public KnobClient {
 public:
  static constexpr PackedSize kSize{41, 74};
  static constexpr int32_t kNoInput = 255;
  static constexpr uint16_t kButtonImage = console_skin::kInputButtons;
  static constexpr uint16_t kNameOnlyBackground = console_skin::kStripTopNameOnly;

  // The layout for an input of a model; offline always layout 0.
  static StripTopLayout LayoutFor(uint32_t modelCode, int32_t input, bool offline);

  // Builds the widgets and their help for the model of the model's current
  // interface; CnslError code 1 when there is none. The client (the console)
  // is not owned.
  ChannelStripTop(Control* parent, DorvelConsoleClient* client, FWMediator* model);
  ~ChannelStripTop() override;

  // Places the panel relative to its parent, sized to its background, and
  // its widgets; every one takes the sink.
  virtual void Setup(FlyOverSink* sink, PackedPoint position);
  // Shows an input (kNoInput: none) and redraws; CnslError code 1 when the
  // model has no interface.
  void SetInput(int32_t input);

  int32_t Input() const { return input_; }
  DorvelConsoleClient* Client() const { return client_; }
  int32_t Background() const { return background_; }
  CFString* Label() const { return label_.Caption(); }
  TrimKnob& Trim() { return trim_; }
  InputLevelBtn& InputLevel() { return inputLevel_; }
  BoostBtn& Boost() { return boost_; }
  PadBtn& Pad() { return pad_; }
  PhaseInvBtn& Phase() { return phase_; }

  // The background, then the name centred in white.
  void Draw(GraphicContext& gc) override;

  // A switch toggled: the model changes the input (Shift, Ctrl as given).
  void PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) override;
  // The trim turned: the input, its partner with Ctrl, or every input with
  // Shift, takes the position.
  void KnobTurned(int32_t value, int32_t modifiers) override;
  // The input's name.
  void GetKnobCaption(CFString*& caption) override;

 private:
  void SetWidgetHelp(uint32_t modelCode);
  // The strip registered for the input shows the position.
  void ShowTrimOn(int32_t input, int32_t position);

  DorvelConsoleClient* client_;
  FWMediator* model_;
  CenteredString label_;
  int32_t background_ = kNameOnlyBackground;
  int32_t input_ = kNoInput;
  TrimKnob trim_;
  InputLevelBtn inputLevel_;
  BoostBtn boost_;
  PadBtn pad_;
  PhaseInvBtn phase_;
};
