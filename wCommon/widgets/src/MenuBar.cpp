/*
 * Offers a menu command to the handlers in the order they were added and stops at the first that
 * takes it.
 */
#include "MenuBar.h"

#include <algorithm>

bool MenuBar::IsEnabled(UINT id) {
  return std::any_of(handlers_.begin(), handlers_.end(), [id](MB_Menu* h) { return h->Contains(id); });
}

bool MenuBar::OnCommand(UINT id) {
  // Indexed, so a handler added while a command runs cannot invalidate the loop.
  for (size_t i = 0; i < handlers_.size(); ++i)
    if (handlers_[i]->OnCommand(id)) return true;
  return false;
}

void MenuBar::AddHandler(MB_Menu* handler) {
  if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) handlers_.push_back(handler);
}
