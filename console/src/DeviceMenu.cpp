/*
 * Lists the devices found in a popup menu, ticks the current one and selects another on command.
 * Item ids run upwards from kFirstId in list order, so OnCommand gets the index back by
 * subtraction.
 */
#include "DeviceMenu.h"

#include <algorithm>

#include "DriverFlags.h"
#include "FWMediator.h"
#include "MenuReads.h"

DeviceMenu::DeviceMenu(FWMediator& model, MenuReads* reads) : model_(model), reads_(reads) { CreatePopupMenu(); }

void DeviceMenu::Rebuild() {
  std::vector<DeviceRecord> found;
  if (reads_)
    found = reads_->Devices();
  else
    EnumerateDevices(found, model_.FeatureId());
  while (GetMenuItemCount() > 0) DeleteMenu(0, MF_BYPOSITION);
  ids_.clear();
  // With no device the index is -1, which matches no item, so nothing is ticked.
  const int32_t current = model_.DeviceCount() ? model_.CurrentDeviceIndex() : -1;
  const size_t count = std::min<size_t>(found.size(), kMaxItems);
  for (size_t i = 0; i < count; ++i) {
    const UINT id = kFirstId + static_cast<UINT>(i);
    // One byte longer than the record's field and zeroed, so a name that fills the field still
    // ends.
    char name[sizeof found[i].name + 1] = {};
    std::copy_n(found[i].name, sizeof found[i].name, name);
    AppendMenu(MF_STRING | (static_cast<int32_t>(i) == current ? MF_CHECKED : MF_UNCHECKED), id, name);
    ids_.push_back(id);
  }
}

bool DeviceMenu::Contains(UINT id) const { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }

bool DeviceMenu::OnCommand(UINT id) {
  if (!Contains(id)) return false;
  const size_t index = id - kFirstId;
  if (index < model_.DeviceCount()) model_.SelectDevice(index);
  SetDriverFlags(kFlagRefreshSoon);
  Rebuild();
  return true;
}
