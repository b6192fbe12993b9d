/*
 * Builds the plug-ins menu: two application-wide check items, then one submenu per plug-in the
 * host reports. Rebuild discards the items and reads the state anew, so the check marks come from
 * the host and not from the menu. A command is tried against the two fixed ids first, then offered
 * to the submenus until one takes it.
 */
#include "PlugInsMenu.h"

#include "PlugInHost.h"

PlugInsMenu::PlugInsMenu(PlugInHost& host) : host_(host) { CreatePopupMenu(); }

// Destroying a menu also destroys the submenus still attached to it, so they are detached first.
PlugInsMenu::~PlugInsMenu() { RemoveAll(); }

// The submenus own their popups: they are taken out, not destroyed, and
// destroyed with their objects.
void PlugInsMenu::RemoveAll() {
  while (GetMenuItemCount() > 0) RemoveMenu(0, MF_BYPOSITION);
  plugIns_.clear();
}

void PlugInsMenu::Rebuild() {
  RemoveAll();
  AppendMenu(MF_STRING | (PlugInHost::UIShouldFollowSurfaces() ? MF_CHECKED : MF_UNCHECKED), kFollowId,
             "Application follows control surface");
  AppendMenu(MF_STRING | (PlugInHost::DisableInBackground() ? MF_CHECKED : MF_UNCHECKED), kShareId,
             "Share surfaces with other applications");
  for (size_t i = 0; i < host_.PlugInCount(); ++i) {
    auto menu = std::make_unique<PlugInMenu>(host_, i);
    menu->Rebuild();
    AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(menu->GetSafeHmenu()), host_.PlugInName(i));
    // The menu item refers to the popup by handle alone; keeping the object here keeps that handle
    // valid.
    plugIns_.push_back(std::move(menu));
  }
}

bool PlugInsMenu::Contains(UINT id) const {
  if (id == kFollowId || id == kShareId) return true;
  for (const auto& menu : plugIns_)
    if (menu->Contains(id)) return true;
  return false;
}

bool PlugInsMenu::OnCommand(UINT id) {
  if (id == kFollowId || id == kShareId) {
    if (id == kFollowId)
      PlugInHost::SetUIShouldFollowSurfaces(!PlugInHost::UIShouldFollowSurfaces());
    else
      PlugInHost::SetDisableInBackground(!PlugInHost::DisableInBackground());
    Rebuild();
    return true;
  }
  for (const auto& menu : plugIns_)
    if (menu->OnCommand(id)) return true;
  return false;
}
