/*
 * Runs the lower half of a channel strip: solo, mute, pan, fader with meter, and a small edit box
 * for typing a pan value. User actions come in through the client callbacks and go to the model
 * with this strip's input and the bus current at that moment. Values to show arrive separately
 * through the setters. The typed pan involves three shared things, the host's key target, the
 * console-wide editing control and a native window, which ShowPanEntry takes and CloseEntry gives
 * back together.
 */
#include "ChannelStripBottom.h"

#include <string>

#include "CFString.h"
#include "FWMediator.h"
#include "StripStrings.h"

namespace {

constexpr RGBColor kBlack{0, 0, 0};

// The help line and the three modifier lines of a strip widget.
void SetStripHelp(FlyOverClient& c, UINT help) {
  c.SetFlyOverText(2, help);
  c.SetFlyOverText(4, kStrSpaceAllBuses);
  c.SetFlyOverText(8, kStrShiftAllInputs);
  c.SetFlyOverText(16, kStrCtrlStereoPair);
}

}  // namespace

ChannelStripBottom::ChannelStripBottom(Control* parent, FWMediator* model)
    : Control(parent),
      solo_(this),
      mute_(this),
      pan_(this, this),
      stepDown_(this),
      stepUp_(this),
      fader_(this, this),
      panText_({104, 3, 114, 38}, "0"),
      model_(model) {
  solo_.SetImage(MuteBtn::kImage);
  mute_.SetImage(MuteBtn::kImage);
  solo_.SetClient(this);
  mute_.SetClient(this);
  stepDown_.SetClient(this);
  stepUp_.SetClient(this);
  SetStripHelp(fader_, kStrFader);
  SetStripHelp(fader_.Meter(), kStrFader);
  SetStripHelp(stepUp_, kStrFader);
  SetStripHelp(stepDown_, kStrFader);
  SetStripHelp(solo_, kStrSolo);
  SetStripHelp(mute_, kStrMute);
  SetStripHelp(pan_, kStrPan);
}

// Closing the entry here keeps the host's key target and the console's editing control from
// pointing at a destroyed strip, and removes the edit window.
ChannelStripBottom::~ChannelStripBottom() { CloseEntry(); }

void ChannelStripBottom::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetPosition(position);
  SetSize(kSize);
  solo_.Setup(sink, {7, 13});
  mute_.Setup(sink, {7, 35});
  pan_.SetSink(sink);
  pan_.SetPosition({2, 62});
  pan_.SetSize({35, 35});
  stepDown_.Setup(sink, {6, 270});
  stepUp_.Setup(sink, {20, 270});
  fader_.Setup(sink, {0, 126}, true);
}

// The meter is cleared even for kNoInput, so no level of the former input lingers. The rest is
// then skipped, and input_ and the fly-over names keep their former values.
void ChannelStripBottom::SetInput(int32_t input) {
  fader_.Meter().SetLevel(0);
  if (input == kNoInput) return;
  input_ = input;
  CFString* name = nullptr;
  model_->InputName(input, name);
  for (FlyOverClient* c : {static_cast<FlyOverClient*>(this), static_cast<FlyOverClient*>(&fader_),
                           static_cast<FlyOverClient*>(&fader_.Meter()), static_cast<FlyOverClient*>(&stepDown_),
                           static_cast<FlyOverClient*>(&stepUp_), static_cast<FlyOverClient*>(&solo_),
                           static_cast<FlyOverClient*>(&mute_), static_cast<FlyOverClient*>(&pan_)})
    c->ShareFlyOverText(1, name);
  CFString::Release(name);
}

// The number is drawn by this panel and not by the knob, so the whole panel is redrawn after both
// are updated.
void ChannelStripBottom::SetPanValue(int32_t value) {
  pan_.SetValue(value, false);
  panText_.SetCaption(std::to_string(value).c_str());
  Redraw();
}

// Returns whether the flag changed, which tells the caller if a redraw is needed; nothing is
// redrawn here.
bool ChannelStripBottom::SetTalkbackMic(bool on) {
  if (on == talkbackMic_) return false;
  talkbackMic_ = on;
  return true;
}

bool ChannelStripBottom::SetListenbackMic(bool on) {
  if (on == listenbackMic_) return false;
  listenbackMic_ = on;
  return true;
}

// Talkback wins when an input is both mics. The last strip has its own variant of each picture, so
// the mic mark must be chosen together with background_.
int32_t ChannelStripBottom::DrawnBackground() const {
  const bool last = background_ == kLastBackground;
  if (talkbackMic_) return last ? kLastTalkbackBackground : kTalkbackBackground;
  if (listenbackMic_) return last ? kLastListenbackBackground : kListenbackBackground;
  return background_;
}

void ChannelStripBottom::Draw(GraphicContext& gc) {
  gc.DrawImage(static_cast<uint32_t>(DrawnBackground()));
  gc.SetDefaultFont();
  panText_.Draw(gc, textColor_, kBlack);
}

void ChannelStripBottom::OnMouseDown(PackedPoint local, uint32_t) {
  SetTracking(false);
  // A click inside the entry rectangle, edges included, opens the entry; a click elsewhere on the
  // panel closes it and drops what was typed.
  ShowPanEntry(local.x >= kEntryLeft && local.x <= kEntryRight && local.y >= kEntryTop && local.y <= kEntryBottom);
}

// At most one entry is open in the console: opening this one closes the
// editing control's without sending.
void ChannelStripBottom::ShowPanEntry(bool open) {
  if (!open) {
    CloseEntry();
    return;
  }
  // A second click while open must not create another window or clear the typed text.
  if (entryOpen_) return;
  MainDevice* host = Host();
  // Taken before the other strip is closed below: that strip's CloseEntry gives up the key target
  // only if it still holds it, so this claim survives.
  if (host) host->SetKeyTarget(this);
  const PackedPoint at = Position();
  entryBox_ =
      CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, at.x + kEntryLeft, at.y + kEntryTop,
                      kEntryRight - kEntryLeft, kEntryBottom - kEntryTop, host ? host->GetWindowHandle() : nullptr,
                      reinterpret_cast<HMENU>(static_cast<intptr_t>(kEntryBoxId)), nullptr, nullptr);
  if (entryBox_) SendMessageA(entryBox_, EM_LIMITTEXT, kEntryLimit, 0);
  entry_.Clear();
  entryOpen_ = true;
  if (Control* other = EditingControl(); other && other != this) {
    // Cleared before EndEdit so that the other control finds itself already deregistered; this
    // strip registers only after that has finished.
    SetEditingControl(nullptr);
    other->EndEdit();
  }
  SetEditingControl(this);
}

void ChannelStripBottom::EndEdit() { CloseEntry(); }

// Can be called with nothing open, as the destructor does. The key target and editing control are
// released only if they are this strip's, so closing one strip never takes the keys from another.
void ChannelStripBottom::CloseEntry() {
  if (entryBox_) DestroyWindow(entryBox_);
  entryBox_ = nullptr;
  entryOpen_ = false;
  entry_.Clear();
  if (MainDevice* host = Host(); host && host->GetKeyTarget() == this) host->SetKeyTarget(nullptr);
  if (EditingControl() == this) SetEditingControl(nullptr);
}

void ChannelStripBottom::SetEntryText() {
  // The edit box only mirrors entry_, which holds the text that counts.
  if (entryBox_) SetWindowTextA(entryBox_, entry_.Text().c_str());
}

void ChannelStripBottom::OnKey(uint16_t key) {
  if (!entryOpen_) return;
  switch (entry_.OnKey(key)) {
    case PanEntryText::kCancel:
      CloseEntry();
      break;
    case PanEntryText::kCommit:
      // Typed values go out with no modifiers, so a key held during Enter does not spread the pan
      // to other inputs or buses. The value must be read before CloseEntry clears entry_.
      model_->ChangePan(input_, model_->CurrentBus(), entry_.Value(), 0, true);
      CloseEntry();
      break;
    case PanEntryText::kKeep:
      SetEntryText();
      break;
  }
}

void ChannelStripBottom::SliderMoved(int32_t gain, int32_t modifiers) {
  const int32_t bus = model_->CurrentBus();
  // A negative gain is cut to 0 first, since the cast would turn -1 into 4294967295.
  const uint32_t level = static_cast<uint32_t>(gain < 0 ? 0 : gain);
  // A mic input feeds every bus the same.
  if (talkbackMic_ || listenbackMic_) model_->ChangeFader(input_, bus, level, modifiers | kModSpace, true);
  model_->ChangeFader(input_, bus, level, modifiers, true);
}

void ChannelStripBottom::TwoStateBtnPressed(TwoStateBtn* button, int32_t modifiers) {
  if (button == &stepUp_)
    fader_.StepUp(modifiers);
  else if (button == &stepDown_)
    fader_.StepDown(modifiers);
}

void ChannelStripBottom::PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) {
  if (button == &solo_)
    model_->ChangeSolo(input_, model_->CurrentBus(), on, modifiers, true);
  else if (button == &mute_)
    model_->ChangeMute(input_, model_->CurrentBus(), on, modifiers, true);
}

void ChannelStripBottom::KnobTurned(int32_t value, int32_t modifiers) {
  model_->ChangePan(input_, model_->CurrentBus(), value, modifiers, true);
}

void ChannelStripBottom::GetKnobCaption(CFString*& caption) { model_->InputName(input_, caption); }
