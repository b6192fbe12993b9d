/*
 * Shows one plug-in's popup, an Enabled check mark and a Configure entry, and turns each command
 * into a call on the host with the plug-in's index.
 */
#include "PlugInMenu.h"

#include "PlugInHost.h"

PlugInMenu::PlugInMenu(PlugInHost& host, size_t index) : host_(host), index_(index) { CreatePopupMenu(); }

void PlugInMenu::Rebuild() {
  while (GetMenuItemCount() > 0) DeleteMenu(0, MF_BYPOSITION);
  AppendMenu(MF_STRING | (host_.PlugInEnabled(index_) ? MF_CHECKED : MF_UNCHECKED), EnabledId(), "Enabled");
  AppendMenu(MF_STRING, ConfigureId(), "Configure...");
}

bool PlugInMenu::Contains(UINT id) const { return id == EnabledId() || id == ConfigureId(); }

bool PlugInMenu::OnCommand(UINT id) {
  if (id == EnabledId()) {
    host_.TogglePlugIn(index_);
  } else if (id == ConfigureId()) {
    host_.ConfigurePlugIn(index_);
  } else {
    return false;
  }
  // The toggle may have changed the enabled state, so the check mark is set again from the host.
  Rebuild();
  return true;
}
