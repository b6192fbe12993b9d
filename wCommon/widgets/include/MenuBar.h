// The window's menu commands offered to a list of menu handlers: the popup
// menus that a root control adds to its window's menu bar.
#pragma once
#include <vector>

#include "mfc/menu.h"

// A popup menu that answers for its own command ids.
class MB_Menu : public CMenu {
 public:
  // Clears and refills the popup and its ids.
  virtual void Rebuild() = 0;
  // Whether the id is one of its items (also its enabled answer).
  virtual bool Contains(UINT id) const = 0;
  // Acts on the id; false when it is not its own.
  virtual bool OnCommand(UINT id) = 0;
};

class MenuBar {
 public:
  // The window's menu bar; not owned.
  explicit MenuBar(CMenu* windowMenu) : windowMenu_(windowMenu) {}
  // Frees the list only.
  virtual ~MenuBar() = default;

  // True when a handler, asked in order, owns the id.
  virtual bool IsEnabled(UINT id);
  // Passes the id to the handlers in order until one handles it; whether
  // one did.
  virtual bool OnCommand(UINT id);

  // Appends a handler unless it is in the list; not owned.
  void AddHandler(MB_Menu* handler);
  const std::vector<MB_Menu*>& Handlers() const { return handlers_; }
  CMenu* WindowMenu() const { return windowMenu_; }

 private:
  std::vector<MB_Menu*> handlers_;
  CMenu* windowMenu_;
};
