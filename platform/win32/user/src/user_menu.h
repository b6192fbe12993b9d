// Menu objects, shared by the menu calls and the menu tracking loop.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "user_internal.h"

namespace zelq::user {

struct MenuEntry {
  UINT flags = 0;   // MF_ flags kept: GRAYED, DISABLED, CHECKED, SEPARATOR, POPUP, DEFAULT
  UINT_PTR id = 0;  // the command; 0 for a submenu or a separator
  HMENU popup = nullptr;
  std::u16string text;  // "&" marks the mnemonic, "\t" starts the shortcut text
};

struct Menu {
  HMENU handle = nullptr;
  bool bar = false;
  std::vector<MenuEntry> items;
};

// Null (with ERROR_INVALID_MENU_HANDLE) when the handle names no menu.
std::shared_ptr<Menu> FindMenu(HMENU handle);

// Whether the menu tree holds an enabled command with this id.
bool HasEnabledCommand(HMENU menu, UINT_PTR id);

// The mnemonic of a menu text ("&File" -> 'F'), upper case; 0 for none.
char16_t Mnemonic(const std::u16string& text);

}  // namespace zelq::user
