/*
 * A row of up to four bus tabs with a marker for the bus heard on the phones. Refresh copies the
 * count, names, selection and marker from the model, and drawing and hit testing use that copy.
 * Clicks only call the model, so the tabs change when Refresh runs again.
 */
#include "TabBtns.h"

#include "CFString.h"
#include "FWMediator.h"

namespace {

constexpr uint32_t kFourBusLook = 10075;
constexpr uint32_t kTwoBusLook = 10081;
constexpr uint32_t kPhonesMarker = ImageKey(10079, 10080);
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kRed{0xFFFF, 0, 0};

// Tabs 106 pixels apart.
PackedPoint MarkerAt(int32_t bus) { return {static_cast<int16_t>(98 + 106 * bus), 5}; }

}  // namespace

TabBtns::TabBtns(Control* parent, FWMediator* model)
    : Control(parent),
      model_(model),
      captions_{{{0, 18, 20, 112}, "Bus 1"},
                {{0, 124, 20, 218}, "Bus 2"},
                {{0, 230, 20, 324}, "Bus 3"},
                {{0, 336, 20, 430}, "Bus 4"}} {
  SetFlyOverText(2, kSelectText);
  SetFlyOverText(4, kRenameText);
  SetFlyOverText(8, kCopyPasteText);
}

void TabBtns::Setup(FlyOverSink* sink, PackedPoint position) {
  SetSink(sink);
  SetSize(kSize);
  SetPosition(position);
}

void TabBtns::Refresh() {
  busCount_ = model_->BusCount();
  // Following the active mix is treated like assignment 0: the marker sits on the current tab.
  const int32_t markerOutput = model_->PhonesFollowActiveMix() ? 0 : model_->GetPhonesAssignment();
  currentBus_ = model_->CurrentBus();
  // Left on a bus past the count, a paint would draw another bitmap as the
  // tabs.
  if (currentBus_ >= busCount_) {
    model_->SelectBus(0);
    currentBus_ = 0;
    return;
  }
  for (int32_t i = 0; i < busCount_; ++i) {
    CFString* name = nullptr;
    model_->BusName(i, name);
    // A bus without a name keeps the caption it had, at first "Bus 1" to "Bus 4".
    if (name && name->Text()[0]) captions_[i].ShareCaption(name);
    CFString::Release(name);
  }
  markerShown_ = false;
  if (markerOutput == 0) {
    markerShown_ = true;
    markerBus_ = currentBus_;
  } else {
    // The first bus that goes to the phones' output gets the marker; if none does, it stays
    // hidden.
    for (int32_t i = 0; i < busCount_ && !markerShown_; ++i) {
      if (model_->Snapshot().BusDestination(i) != markerOutput) continue;
      markerShown_ = true;
      markerBus_ = i;
    }
  }
  Redraw();
}

// Box edges count as inside. The gaps belong to no tab: x 118, between 112 and 124, gives -1.
int32_t TabBtns::TabAt(PackedPoint local) const {
  for (int32_t i = 0; i < busCount_; ++i) {
    const CenteredString::Box& box = captions_[i].GetBox();
    if (local.x >= box.left && local.x <= box.right && local.y >= box.top && local.y <= box.bottom) return i;
  }
  return -1;
}

void TabBtns::OnMouseDown(PackedPoint local, uint32_t) {
  const int32_t tab = TabAt(local);
  // The count is asked again because busCount_ may be older than the model's.
  if (tab >= 0 && tab < model_->BusCount()) model_->SelectBus(tab);
}

bool TabBtns::OnDoubleClick() {
  model_->RenameBus();
  return true;
}

void TabBtns::Draw(GraphicContext& gc) {
  // Each selection has its own picture of the whole row, the ids following the bus: 10075 + 2 =
  // 10077 for the third of four.
  gc.DrawImage((busCount_ > 2 ? kFourBusLook : kTwoBusLook) + static_cast<uint32_t>(currentBus_));
  if (markerShown_) gc.DrawImageByKey(kPhonesMarker, MarkerAt(markerBus_));
  gc.SetDefaultFont();
  for (int32_t i = 0; i < busCount_; ++i) captions_[i].Draw(gc, kBlack, kRed);
}
