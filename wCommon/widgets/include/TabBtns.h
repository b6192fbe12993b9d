// The bus tabs under the strips: one tab per mix bus (four, or two at the
// high sample rates), the current bus's tab raised, and a phones marker on
// the bus the phones hear. The tabs select the bus in the mixer model and
// take their captions and marker from it.
#pragma once
#include <cstdint>

#include "CenteredString.h"
#include "Control.h"

class FWMediator;

class TabBtns : public Control {
 public:
  static constexpr int32_t kTabs = 4;
  static constexpr PackedSize kSize{478, 25};
  static constexpr UINT kSelectText = 511;
  static constexpr UINT kRenameText = 518;
  static constexpr UINT kCopyPasteText = 519;

  // The model is not owned and outlives the tabs.
  TabBtns(Control* parent, FWMediator* model);

  // Sets the sink and places the tabs at their size.
  void Setup(FlyOverSink* sink, PackedPoint position);
  // Takes the bus count, current bus, bus names and phones marker from the
  // model and redraws. A current bus the device no longer has is moved back
  // to the first bus, in the model and here, and the console's next full
  // refresh shows it.
  void Refresh();

  int32_t CurrentBus() const { return currentBus_; }
  int32_t BusCount() const { return busCount_; }
  bool MarkerShown() const { return markerShown_; }
  int32_t MarkerBus() const { return markerBus_; }
  CFString* Caption(int32_t tab) const { return captions_[tab].Caption(); }
  // The tab holding the local point (edges included), or -1.
  int32_t TabAt(PackedPoint local) const;

  // Selects the tab's bus in the model.
  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  // Renames the current bus.
  bool OnDoubleClick() override;
  void Draw(GraphicContext& gc) override;

 private:
  FWMediator* model_;
  CenteredString captions_[kTabs];
  int32_t currentBus_ = 0;
  int32_t markerBus_ = 0;
  bool markerShown_ = false;
  int32_t busCount_ = kTabs;
};
