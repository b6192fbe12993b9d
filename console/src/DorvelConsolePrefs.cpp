// The console prefs body after the file's header.
#include <algorithm>
#include <cstring>

#include "CFString.h"
#include "CStream.h"
#include "DorvelConsole.h"

namespace {

// A name longer than a reader takes would shift every later field.
constexpr size_t kBusNameChars = DorvelConsole::kBusNamePrefsLimit - 1;

}  // namespace

void DorvelConsole::WriteBody(CStream& stream) {
  PackedPoint at;
  PackedSize size;
  window_.GetConsoleRect(&at, &size);
  stream.WriteInt(at.y);
  stream.WriteInt(at.x);
  stream.WriteInt(size.width);
  stream.WriteInt(scroll_.Value());
  stream.WriteInt(model_->CurrentBus());
  stream.WriteInt(model_->PhonesFollowActiveMix() ? 0 : model_->PhonesAssignment());
  for (int32_t bus = 0; bus < kMixerBuses; ++bus) {
    CFString* name = nullptr;
    model_->BusName(bus, name);
    char text[kBusNameChars + 1] = {};
    if (name) std::strncpy(text, name->Text(), kBusNameChars);
    CFString::Release(name);
    stream.WriteCString(text);
  }
  stream.WriteInt(peakHold_);
}

// A file cut short applies the fields it holds and stops: a missing field
// is not a zero.
void DorvelConsole::ReadBody(CStream& stream) {
  if (stream.AtEnd()) return;
  const int32_t top = stream.ReadInt();
  const int32_t left = stream.ReadInt();
  const int32_t width = stream.ReadInt();
  const PackedPoint at{static_cast<int16_t>(left), static_cast<int16_t>(top)};
  window_.SetConsoleBounds(at, {SnapWidth(width), 0});

  if (stream.AtEnd()) return;
  const int32_t first = stream.ReadInt();
  // Negative or beyond the last page: a hand-edited file must not reach
  // outside the columns.
  const int32_t maximum = std::max(model_->InputCount() - model_->VisibleInputCount(), 0);
  const int32_t clamped = std::clamp(first, 0, maximum);
  ScrollChanged(clamped);
  scroll_.SetValue(clamped);
  scroll_.Redraw();

  if (stream.AtEnd()) return;
  const int32_t bus = stream.ReadInt();
  if (bus >= 0 && bus < model_->BusCount()) model_->SelectBus(bus);

  if (stream.AtEnd()) return;
  const int32_t phones = stream.ReadInt();
  if (phones == 0 && !model_->PhonesFollowActiveMix() && model_->GetPhonesAssignment() != 0) {
    model_->RequestFullRefresh();
    model_->SetPhonesFollowActiveMix(true);
    model_->SetPhonesAssignment(model_->Snapshot().BusDestination(model_->CurrentBus()));
  }

  for (int32_t b = 0; b < kMixerBuses; ++b) {
    char name[kBusNamePrefsLimit + 1] = {};
    if (stream.ReadUntil(name, sizeof name, 0) == 0) return;
    model_->SetBusName(b, name);
  }
  if (stream.AtEnd()) return;
  SetPeakHold(stream.ReadInt());
}
