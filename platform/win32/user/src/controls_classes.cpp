// The standard controls' window classes, registered with the system classes.
#include "controls_internal.h"

namespace zelq::controls {

// Each control's window procedure comes from its own source file through a function declared here,
// and RegisterControlClasses ties it to a class name, a style and the arrow cursor. Windows of a
// class can be created once that has run.
WNDPROC StaticProc();
WNDPROC ButtonProc();
WNDPROC EditProc();
WNDPROC ListBoxProc();
WNDPROC ComboBoxProc();
WNDPROC ComboListProc();
WNDPROC TrackbarProc();
WNDPROC TreeViewProc();
WNDPROC TabControlProc();
WNDPROC ProgressProc();

namespace {

void Register(LPCSTR name, WNDPROC proc, UINT style, HCURSOR cursor = nullptr) {
  WNDCLASSEXA c{};
  c.cbSize = sizeof c;
  c.style = style | CS_GLOBALCLASS;
  c.lpfnWndProc = proc;
  // The control's object.
  c.cbWndExtra = sizeof(void*);
  c.hCursor = cursor;
  c.lpszClassName = name;
  RegisterClassExA(&c);
}

}  // namespace

void RegisterControlClasses() {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  Register(WC_STATICA, StaticProc(), CS_DBLCLKS, arrow);
  Register(WC_BUTTONA, ButtonProc(), CS_DBLCLKS, arrow);
  Register(WC_EDITA, EditProc(), CS_DBLCLKS, arrow);
  Register(WC_LISTBOXA, ListBoxProc(), CS_DBLCLKS, arrow);
  Register(WC_COMBOBOXA, ComboBoxProc(), CS_DBLCLKS, arrow);
  // The combo box creates its popup by this name. Without CS_DBLCLKS a quick second press arrives
  // as an ordinary WM_LBUTTONDOWN.
  Register("ComboLBox", ComboListProc(), 0, arrow);
  Register(TRACKBAR_CLASSA, TrackbarProc(), 0, arrow);
  Register(WC_TREEVIEWA, TreeViewProc(), CS_DBLCLKS, arrow);
  Register(WC_TABCONTROLA, TabControlProc(), CS_DBLCLKS, arrow);
  Register(PROGRESS_CLASSA, ProgressProc(), 0, arrow);
}

}  // namespace zelq::controls
