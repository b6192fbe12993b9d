// CMenu.
#include "mfc/menu.h"

#include <string>

#include "gdi_handle_map.h"
#include "mfc/app.h"
#include "mfc/wnd.h"

namespace {
using MenuMap = HandleMap<HMENU, CMenu, &CMenu::m_hMenu>;
}

// Destroys the menu still held. One that a window has taken over is destroyed with that window, so
// Detach it first.
CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandle(HMENU menu) { return MenuMap::Current().FromHandle<CMenu>(menu); }

BOOL CMenu::Attach(HMENU menu) {
  // Refuses a null handle or a second one, so the Create and Load calls below need an empty
  // wrapper.
  if (!menu || m_hMenu) return FALSE;
  m_hMenu = menu;
  MenuMap::Current().SetOwner(menu, this);
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) MenuMap::Current().RemoveOwner(h, this);
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id))); }

BOOL CMenu::DestroyMenu() {
  // The map forgets the handle before it is destroyed and its value can be reused.
  HMENU h = Detach();
  return h ? ::DestroyMenu(h) : FALSE;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // Without a buffer the call only returns the length; a missing item gives 0 and so an empty
  // text.
  int n = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  n = ::GetMenuStringA(m_hMenu, item, buffer.data(), n + 1, flags);
  text = buffer.c_str();
  return n;
}

// wnd receives the menu's messages. With TPM_RETURNCMD in the flags the result is the chosen
// command id, or 0 for none.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, wnd ? wnd->m_hWnd : nullptr, rect);
}
