/*
 * Shows the master strip of the model's current bus and turns the user's actions into model
 * changes. Control callbacks (slider, buttons, popup) pass the change and its modifiers to the
 * model. The way back is UpdateForBus, which rereads names, mute, level and solo from the
 * snapshot, and the narrower setters for fader, clip lamps and meters. Layout places the child
 * controls and gives them the fly-over sink.
 */
#include "MasterFader.h"

#include <string>

#include "CFString.h"
#include "FWMediator.h"
#include "StripStrings.h"

namespace {

// The clip lamp takes the state, redrawn only when it changed.
void ShowClip(LevelMeterSkinnyClip& lamp, uint32_t state) {
  if (static_cast<uint32_t>(lamp.LampState()) == state) return;
  lamp.SetLampState(static_cast<int32_t>(state));
  lamp.Redraw();
}

// Caps the level before the cast, so a large unsigned value cannot turn negative: 0xFFFFFFFF
// becomes 0x8000, not -1, while 0x4000 passes unchanged.
int32_t GainOf(uint32_t level) { return static_cast<int32_t>(level > 0x8000u ? 0x8000u : level); }

}  // namespace

MasterFader::MasterFader(Control* parent, FWMediator* model)
    : Control(parent),
      fader_(this, this),
      mute_(this),
      stepDown_(this),
      stepUp_(this),
      busAssign_(this, this),
      model_(model),
      meter_(this),
      soloLamp_(this) {
  mute_.SetImage(MuteBtn::kImage);
  mute_.SetClient(this);
  mute_.SetState(kBtnOff);
  stepDown_.SetClient(this);
  stepUp_.SetClient(this);
  // The fader's meter is a fly-over client of its own, so it needs the same texts as the fader
  // around it. Texts 2 and 4 are fixed here; text 1 depends on the bus and is set in UpdateForBus.
  for (FlyOverClient* c : {static_cast<FlyOverClient*>(&fader_), static_cast<FlyOverClient*>(&fader_.Meter()),
                           static_cast<FlyOverClient*>(&stepDown_), static_cast<FlyOverClient*>(&stepUp_)}) {
    c->SetFlyOverText(2, kStrBusFader);
    c->SetFlyOverText(4, kStrSpaceAllBuses);
  }
  mute_.SetFlyOverText(2, kStrBusMute);
  mute_.SetFlyOverText(4, kStrSpaceAllBuses);
  busAssign_.SetFlyOverText(2, kStrBusAssign);
}

MasterFader::~MasterFader() = default;

void MasterFader::Layout(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetPosition(position);
  SetSize(kSize);
  busAssign_.Setup(sink, {21, 187}, 82);
  mute_.Setup(sink, {52, 124});
  stepDown_.Setup(sink, {30, 360});
  stepUp_.Setup(sink, {45, 360});
  fader_.Setup(sink, {24, 216}, false);
  meter_.SetSink(sink);
  meter_.Setup(sink, {81, 217});
  soloLamp_.Setup(sink, {1, 109});
}

// The state block holds four buses; the accessors answer 0 beyond them.
int32_t MasterFader::CurrentDestination() const { return model_->Snapshot().BusDestination(model_->CurrentBus()); }

// Brings the whole strip in line with the current bus, so it has to run after the bus or its state
// changes. The values are read from the model each time; no bus number is kept here.
void MasterFader::UpdateForBus() {
  const int32_t bus = model_->CurrentBus();
  const MixerSnapshot& state = model_->Snapshot();

  // Offline the model leaves the name as it was.
  HeldString destination;
  CFString::Share(destination.Handle(), busAssign_.Caption());
  model_->DestinationName(CurrentDestination(), destination.Handle());
  busAssign_.ShareFlyOverText(1, destination.Get());
  busAssign_.SetCaption(destination.Get());

  // The bus name becomes text 1 of the strip and its parts. The assign button is left out, since
  // its text 1 is the destination name set above.
  HeldString busName(CFString::Create(""));
  model_->BusName(bus, busName.Handle());
  for (FlyOverClient* c : {static_cast<FlyOverClient*>(this), static_cast<FlyOverClient*>(&fader_),
                           static_cast<FlyOverClient*>(&fader_.Meter()), static_cast<FlyOverClient*>(&mute_),
                           static_cast<FlyOverClient*>(&stepDown_), static_cast<FlyOverClient*>(&stepUp_),
                           static_cast<FlyOverClient*>(&meter_), static_cast<FlyOverClient*>(&meter_.LeftClip()),
                           static_cast<FlyOverClient*>(&meter_.RightClip()),
                           static_cast<FlyOverClient*>(&meter_.Left()), static_cast<FlyOverClient*>(&meter_.Right())})
    c->ShareFlyOverText(1, busName.Get());

  mute_.SetState(state.BusMuted(bus) ? kBtnOn : kBtnOff);
  mute_.Redraw();
  fader_.SetValue(GainOf(state.BusLevel(bus)));

  bool soloed = false;
  // The lamp lights if at least one input is soloed on this bus, and the scan stops at the first
  // one found. A bus number outside the interface's range leaves it dark.
  if (bus >= 0 && bus < model_->BusCount())
    for (int32_t i = 0; i < model_->InputCount() && !soloed; ++i) soloed = state.Soloed(bus, i);
  soloLamp_.SetActive(soloed);
  Redraw();
}

void MasterFader::SetMasterFader(uint32_t level) { fader_.SetValue(GainOf(level)); }

void MasterFader::SetMasterClip(uint32_t left, uint32_t right) {
  ShowClip(meter_.LeftClip(), left);
  ShowClip(meter_.RightClip(), right);
}

void MasterFader::SetMasterMeters(uint32_t left, uint32_t right) {
  meter_.Left().SetLevel(GainOf(left));
  meter_.Right().SetLevel(GainOf(right));
}

void MasterFader::Draw(GraphicContext& gc) { gc.DrawImage(kBackground); }

// A negative gain is sent to the model as 0, since the cast to unsigned would otherwise turn -1
// into the largest level.
void MasterFader::SliderMoved(int32_t gain, int32_t modifiers) {
  model_->ChangeBusLevel(static_cast<uint32_t>(gain < 0 ? 0 : gain), modifiers);
  fader_.SetValue(gain);
}

// Both step buttons report here and are told apart by address; the fader works out the step
// itself.
void MasterFader::TwoStateBtnPressed(TwoStateBtn* button, int32_t modifiers) {
  if (button == &stepDown_)
    fader_.StepDown(modifiers);
  else if (button == &stepUp_)
    fader_.StepUp(modifiers);
}

// The button is lit while the bus is muted; the model takes "audible".
void MasterFader::PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) {
  if (button == &mute_) model_->ChangeBusMute(!on, modifiers);
}

// Builds the menu afresh on each click, one item per destination in ascending order, so an item's
// position equals its destination number. The current destination is the checked one.
void MasterFader::PopupClicked(PopupBtn& button) {
  const int32_t count = model_->DestinationCount();
  const int32_t current = CurrentDestination();
  const int32_t buses = model_->BusCount();
  const MixerSnapshot& state = model_->Snapshot();
  for (int32_t d = 0; d < count; ++d) {
    HeldString name(CFString::Create(""));
    model_->DestinationName(d, name.Handle());
    std::string text = name.Get()->Text();
    // Destination 0 never gets a bus name appended. For the others the first bus assigned to it is
    // added, so a destination "Out 1" used by a bus "Main" reads "Out 1 - Main"; the break keeps
    // further buses out.
    if (d != 0) {
      for (int32_t k = 0; k < buses; ++k) {
        if (state.BusDestination(k) != d) continue;
        // The holder can be reused for the bus name because the destination's text was already
        // copied into the string.
        model_->BusName(k, name.Handle());
        text += " - ";
        text += name.Get()->Text();
        break;
      }
    }
    CFString::Assign(name.Handle(), text.c_str());
    button.AppendItem(name.Get(), d == current);
  }
  const int32_t chosen = button.ShowMenu();
  // Choosing the destination already in use sends nothing to the model.
  if (chosen != current) model_->AssignBusDestination(chosen);
}
