/*
 * Offers the phones' source as a menu: follow the active mix, or one fixed destination. Rebuild
 * lists the destinations and records their command ids in ids_; OnCommand accepts only those ids,
 * changes the model and rebuilds to move the check mark.
 */
#include "PhonesAssignMenu.h"

#include <algorithm>

#include "FWMediator.h"
#include "MenuReads.h"

PhonesAssignMenu::PhonesAssignMenu(FWMediator& model, MenuReads* reads) : model_(model), reads_(reads) {
  CreatePopupMenu();
}

// 0 stands for following the active mix, which is why real destinations start at 1.
int32_t PhonesAssignMenu::Current() { return model_.PhonesFollowActiveMix() ? 0 : model_.GetPhonesAssignment(); }

void PhonesAssignMenu::Rebuild() {
  while (GetMenuItemCount() > 0) DeleteMenu(0, MF_BYPOSITION);
  ids_.clear();
  const int32_t current = Current();
  AppendMenu(MF_STRING | (current == 0 ? MF_CHECKED : MF_UNCHECKED), kFirstId, "Follow Active Mix");
  ids_.push_back(kFirstId);
  // The driver ends its list with number 0; a driver that never does must
  // not hang the console.
  for (uint32_t i = 0; i < kMaxQueries; ++i) {
    DestinationRecord record{};
    const bool listed = reads_ ? reads_->DestinationName(i, &record) : model_.GetMixDestinationName(i, &record);
    if (!listed || record.number == 0) break;
    // Keeps the command id inside this menu's own range; a number outside it is skipped and the
    // listing goes on.
    if (record.number < 0 || record.number >= kMaxDestination) continue;
    const UINT id = kFirstId + static_cast<UINT>(record.number);
    if (Contains(id)) continue;
    // The extra zero byte ends the name even when it fills the record's whole field.
    char name[sizeof record.name + 1] = {};
    std::copy_n(record.name, sizeof record.name, name);
    AppendMenu(MF_STRING | (record.number == current ? MF_CHECKED : MF_UNCHECKED), id, name);
    ids_.push_back(id);
  }
}

bool PhonesAssignMenu::Contains(UINT id) const { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }

bool PhonesAssignMenu::OnCommand(UINT id) {
  if (!Contains(id)) return false;
  const int32_t chosen = static_cast<int32_t>(id - kFirstId);
  if (chosen != Current()) {
    model_.RequestFullRefresh();
    if (chosen == 0) {
      model_.SetPhonesFollowActiveMix(true);
      // Following takes effect at once: the phones get the current bus's destination now, not at
      // the next bus change.
      model_.SetPhonesAssignment(model_.Snapshot().BusDestination(model_.CurrentBus()));
    } else {
      model_.SetPhonesFollowActiveMix(false);
      model_.SetPhonesAssignment(chosen);
    }
  }
  Rebuild();
  return true;
}
