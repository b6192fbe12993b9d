/*
 * Runs the upper half of a channel strip: the input's long name and whichever preamp controls its
 * interface offers. SetInput asks LayoutFor which picture and controls suit the model and input,
 * and then shows or hides the widgets, which exist in every strip. Button presses go straight to
 * the model for this input. Trim turns are also written back to the affected strips through the
 * model's registered clients, and are then committed once.
 */
#include "ChannelStripTop.h"

#include "CFString.h"
#include "ConsoleSkin.h"
#include "DriverFlags.h"
#include "FWMediator.h"
#include "StripStrings.h"

namespace {

// The place every strip failure without an interface names.
constexpr const char* kNoDeviceFile = "I_FWCoreIO";
constexpr int32_t kNoDeviceLine = 179;

constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack{0, 0, 0};

// Throws the no-device error, so code after it may ask for the current interface.
void RequireDevice(const FWMediator& model) {
  if (model.DeviceCount() == 0) throw CnslError(kNoDeviceFile, kNoDeviceLine, kCnslNoDevice);
}

}  // namespace

// Picks the controls from model and zero-based input alone. On model 4, input 2 gets pad and trim,
// input 5 gets level and boost on the right-hand picture, and input 9 falls through to the name
// only. Model 7 treats its inputs alike. Offline comes first and hides all controls.
StripTopLayout ChannelStripTop::LayoutFor(uint32_t modelCode, int32_t input, bool offline) {
  StripTopLayout l;
  l.background = kNameOnlyBackground;
  if (offline) return l;
  if (modelCode == 2 && input >= 0 && input <= 7) {
    l.layout = 1;
    l.background = console_skin::kStripTopLevelBoost;
    l.inputLevel = l.boost = true;
  } else if (modelCode == 4 && input >= 0 && input <= 3) {
    l.layout = 2;
    l.background = console_skin::kStripTopTrim;
    l.pad = l.trim = true;
  } else if (modelCode == 4 && input >= 4 && input <= 7) {
    l.layout = 3;
    // Neighbours form a pair starting at an even input, so 4 and 6 take the left half and 5 and 7
    // the right.
    l.background = input % 2 == 0 ? console_skin::kStripTopPairLeft : console_skin::kStripTopPairRight;
    l.inputLevel = l.boost = true;
  } else if (modelCode == 7) {
    l.layout = 4;
    l.background = console_skin::kStripTopTrim;
    l.phase = l.trim = true;
  }
  return l;
}

ChannelStripTop::ChannelStripTop(Control* parent, DorvelConsoleClient* client, FWMediator* model)
    : Control(parent),
      client_(client),
      model_(model),
      label_({58, 0, 65, 41}, ""),
      trim_(this, this),
      inputLevel_(this),
      boost_(this),
      pad_(this),
      phase_(this) {
  for (PushBtn* b : {static_cast<PushBtn*>(&inputLevel_), static_cast<PushBtn*>(&boost_), static_cast<PushBtn*>(&pad_),
                     static_cast<PushBtn*>(&phase_)}) {
    b->SetImage(kButtonImage);
    b->SetClient(this);
  }
  // Must precede the next line, which reads the current interface. Constructing a strip with no
  // interface therefore throws.
  RequireDevice(*model_);
  SetWidgetHelp(model_->GetCurrentDevice().modelCode);
}

ChannelStripTop::~ChannelStripTop() = default;

// The help follows the model of the interface current at construction.
void ChannelStripTop::SetWidgetHelp(uint32_t modelCode) {
  inputLevel_.SetFlyOverText(2, kStrInputLevel);
  if (modelCode == 4)
    inputLevel_.SetFlyOverText(4, kStrShiftAnalog5To8);
  else if (modelCode != 7)
    inputLevel_.SetFlyOverText(4, kStrShiftAllInputs);
  inputLevel_.SetFlyOverText(8, kStrCtrlStereoPair);

  boost_.SetFlyOverText(2, kStrBoost);
  boost_.SetFlyOverText(4, modelCode == 4 ? kStrShiftAnalog5To8 : kStrShiftAllInputs);
  boost_.SetFlyOverText(8, kStrCtrlStereoPair);

  if (modelCode == 4 || modelCode == 7) {
    trim_.SetFlyOverText(2, kStrTrim);
    trim_.SetFlyOverText(4, modelCode == 4 ? kStrShiftAnalog1To4 : kStrShiftAllInputs);
    trim_.SetFlyOverText(8, kStrCtrlStereoPair);
  }
  if (modelCode == 4) {
    pad_.SetFlyOverText(2, kStrPad);
    pad_.SetFlyOverText(4, kStrShiftAnalog1To4);
    pad_.SetFlyOverText(8, kStrCtrlStereoPair);
  }
  if (modelCode == 7) {
    phase_.SetFlyOverText(2, kStrPhaseInvert);
    phase_.SetFlyOverText(4, kStrShiftAllInputs);
    phase_.SetFlyOverText(8, kStrCtrlStereoPair);
  }
}

void ChannelStripTop::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetPosition(position);
  SetSize(kSize);
  trim_.SetSink(sink);
  trim_.SetPosition({4, 2});
  trim_.SetSize({28, 28});
  boost_.Setup(sink, {9, 5});
  inputLevel_.Setup(sink, {9, 27});
  pad_.Setup(sink, {6, 33});
  // Pad and phase share one place; this works because LayoutFor never shows both for the same
  // input.
  phase_.Setup(sink, {6, 33});
}

// For kNoInput the strip keeps its former input, name and controls and is merely redrawn.
void ChannelStripTop::SetInput(int32_t input) {
  if (input != kNoInput) {
    input_ = input;
    CFString* name = nullptr;
    model_->InputName(input, name);
    for (FlyOverClient* c : {static_cast<FlyOverClient*>(this), static_cast<FlyOverClient*>(&trim_),
                             static_cast<FlyOverClient*>(&inputLevel_), static_cast<FlyOverClient*>(&boost_),
                             static_cast<FlyOverClient*>(&pad_), static_cast<FlyOverClient*>(&phase_)})
      c->ShareFlyOverText(1, name);
    CFString::Release(name);

    // With no interface the code is 0, which matches no case in LayoutFor and leaves the name-only
    // picture.
    const uint32_t modelCode = model_->DeviceCount() ? model_->GetCurrentDevice().modelCode : 0;
    const StripTopLayout l = LayoutFor(modelCode, input, IsDeviceOffline());
    background_ = l.background;
    trim_.SetVisible(l.trim);
    inputLevel_.SetVisible(l.inputLevel);
    boost_.SetVisible(l.boost);
    pad_.SetVisible(l.pad);
    phase_.SetVisible(l.phase);

    CFString* longName = nullptr;
    model_->InputLongName(input, longName);
    label_.ShareCaption(longName);
    CFString::Release(longName);

    // The knob's scale depends on the model and input, so it is set again at each change of input.
    trim_.SetDbRange(0, TrimRange(modelCode, input));
    // With no interface this throws once the name and layout are in place, and the redraw below is
    // not reached.
    RequireDevice(*model_);
  }
  Redraw();
}

void ChannelStripTop::Draw(GraphicContext& gc) {
  gc.DrawImage(static_cast<uint32_t>(background_));
  gc.SetDefaultFont();
  label_.Draw(gc, kWhite, kBlack);
}

void ChannelStripTop::PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) {
  if (button == &inputLevel_)
    model_->ChangeInputLevel(input_, on, modifiers, true);
  else if (button == &boost_)
    model_->ChangeBoost(input_, on, modifiers, true);
  else if (button == &pad_)
    model_->ChangePad(input_, on, modifiers, true);
  else if (button == &phase_)
    model_->ChangePhaseInvert(input_, on, modifiers, true);
}

void ChannelStripTop::ShowTrimOn(int32_t input, int32_t position) {
  // An input without a registered strip is skipped; its trim in the model is still set by the
  // caller.
  if (ChannelClient* strip = model_->RegisteredChannelClient(input)) strip->SetTrim(position, true);
}

// Shift reaches every input the model counts (at most the 20 of its state
// block), also those whose trim is hidden.
void ChannelStripTop::KnobTurned(int32_t value, int32_t modifiers) {
  // Shift is tested first, so with both keys held Ctrl has no effect.
  if (modifiers & kModShift) {
    for (int32_t i = 0; i < model_->InputCount(); ++i) {
      model_->SetTrim(i, value);
      ShowTrimOn(i, value);
    }
  } else {
    const bool partner = modifiers & kModCtrl;
    model_->SetTrim(input_, value);
    // Flipping the lowest bit finds the other input of the pair: 4 gives 5, and 5 gives 4.
    if (partner) model_->SetTrim(input_ ^ 1, value);
    ShowTrimOn(input_, value);
    if (partner) ShowTrimOn(input_ ^ 1, value);
  }
  // One commit follows all the SetTrim calls, so a turn that reaches many inputs is sent as one
  // change.
  model_->CommitMixer();
  trim_.ShowFlyOver();
}

void ChannelStripTop::GetKnobCaption(CFString*& caption) { model_->InputName(input_, caption); }
