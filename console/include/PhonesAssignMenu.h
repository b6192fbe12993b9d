// The console's "&Phones" popup: "Follow Active Mix" and every mixer
// destination, the phones' current one checked.
#pragma once
#include <vector>

#include "MenuBar.h"

class FWMediator;
class MenuReads;

class PhonesAssignMenu : public MB_Menu {
 public:
  // "Follow Active Mix" is kFirstId; destination number d is kFirstId + d.
  static constexpr UINT kFirstId = 21000;
  // Destination numbers at or above this are not listed (the range's end).
  static constexpr int32_t kMaxDestination = 1000;
  // The driver is asked for no more destinations than this.
  static constexpr uint32_t kMaxQueries = 256;

  // The model and the reads (null: straight from the driver) are not owned.
  explicit PhonesAssignMenu(FWMediator& model, MenuReads* reads = nullptr);
  void Rebuild() override;
  bool Contains(UINT id) const override;
  // Sends the chosen assignment (following: the current bus's destination).
  bool OnCommand(UINT id) override;

 private:
  // 0 while the phones follow the mix, else the interface's assignment.
  int32_t Current();
  FWMediator& model_;
  MenuReads* reads_;
  std::vector<UINT> ids_;
};
