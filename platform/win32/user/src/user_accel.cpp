// Keyboard accelerator tables.
#include <vector>

#include "user_internal.h"
#include "user_objects.h"
#include "win32/errors.h"

namespace zelq::user {
namespace {

struct AcceleratorTable {
  std::vector<ACCEL> entries;
};

// Allocated on first use and never freed, so handles still resolve while static objects are being
// destroyed at exit.
ObjectTable<AcceleratorTable, HACCEL>& tables() {
  static auto* t = new ObjectTable<AcceleratorTable, HACCEL>(0x40010);
  return *t;
}

HACCEL Create(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<AcceleratorTable>();
  // The entries are copied, so the caller may free its array straight away.
  t->entries.assign(entries, entries + count);
  return tables().Insert(t);
}

int Translate(HWND window, HACCEL handle, LPMSG msg) {
  auto t = tables().Find(handle);
  if (!t) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  if (!window || !msg) return 0;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !chr) return 0;
  BYTE held = 0;
  // The high bit means the key is down; the low bit, a toggle state, is ignored.
  if (GetKeyState(VK_SHIFT) & 0x8000) held |= FSHIFT;
  if (GetKeyState(VK_CONTROL) & 0x8000) held |= FCONTROL;
  if (GetKeyState(VK_MENU) & 0x8000) held |= FALT;
  for (const ACCEL& a : t->entries) {
    bool virt = (a.fVirt & FVIRTKEY) != 0;
    // Virtual-key entries match only key-down messages and character entries only character
    // messages, so one keystroke can't match the same entry twice.
    if (virt != key || a.key != msg->wParam) continue;
    // Drops FVIRTKEY and other flags so that only modifiers are compared. A virtual-key entry
    // needs them exact: one for Ctrl+S is passed over while Ctrl+Shift is held.
    BYTE wanted = a.fVirt & (FSHIFT | FCONTROL | FALT);
    // A character entry only cares about Alt: the character carries Shift and Ctrl.
    if (virt ? wanted != held : (wanted & FALT) != (held & FALT)) continue;
    // The 1 in the high word marks the command as coming from an accelerator; a menu sends 0. The
    // first matching entry wins, and the command has been handled by the time 1 is returned.
    Send(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace zelq::user

using namespace zelq::user;

HACCEL CreateAcceleratorTableA(LPACCEL e, int n) { return Create(e, n); }
HACCEL CreateAcceleratorTableW(LPACCEL e, int n) { return Create(e, n); }
BOOL DestroyAcceleratorTable(HACCEL h) { return tables().Remove(h) ? TRUE : FALSE; }
int TranslateAcceleratorA(HWND w, HACCEL t, LPMSG m) { return Translate(w, t, m); }
int TranslateAcceleratorW(HWND w, HACCEL t, LPMSG m) { return Translate(w, t, m); }
