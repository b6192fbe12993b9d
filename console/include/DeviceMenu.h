// The console's "&Device" popup: one item per interface that offers the
// mixer, the current one checked; choosing one makes it current.
#pragma once
#include <vector>

#include "MenuBar.h"

class FWMediator;
class MenuReads;

class DeviceMenu : public MB_Menu {
 public:
  // Interface i has id kFirstId + i; the range is the device menu's own.
  static constexpr UINT kFirstId = 22000;
  static constexpr UINT kMaxItems = 1000;

  // Creates the empty popup; the model and the reads (null: straight from
  // the driver) are not owned.
  explicit DeviceMenu(FWMediator& model, MenuReads* reads = nullptr);
  // Lists the interfaces afresh.
  void Rebuild() override;
  bool Contains(UINT id) const override;
  // Makes the interface current and asks for a reload at the next poll.
  bool OnCommand(UINT id) override;

 private:
  FWMediator& model_;
  MenuReads* reads_;
  std::vector<UINT> ids_;
};
