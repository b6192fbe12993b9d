// The system's window classes: registered once, on first use, for every
// module. Standard controls join this table.
#include <mutex>

#include "user_internal.h"

namespace zelq::controls {
void RegisterControlClasses();
}

namespace zelq::user {

WNDPROC MenuPopupProc();

namespace {

void Register(const char16_t* name, WNDPROC proc, UINT style, int extra, HBRUSH background) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.style = style | CS_GLOBALCLASS;
  c.lpfnWndProc = proc;
  c.cbWndExtra = extra;
  c.hbrBackground = background;
  c.lpszClassName = name;
  RegisterClassExW(&c);
}

HBRUSH SysBrush(int color) { return reinterpret_cast<HBRUSH>(static_cast<intptr_t>(color + 1)); }

void RegisterDialogs() { Register(u"#32770", DefDlgProcW, CS_DBLCLKS, DLGWINDOWEXTRA, SysBrush(COLOR_3DFACE)); }
void RegisterMenus() { Register(u"#32768", MenuPopupProc(), CS_DBLCLKS, 0, SysBrush(COLOR_MENU)); }

// Each entry registers the classes of one kind of system window.
constexpr void (*kRegistrars[])() = {RegisterDialogs, RegisterMenus, controls::RegisterControlClasses};

}  // namespace

void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (auto* registrar : kRegistrars) registrar();
  });
}

}  // namespace zelq::user
