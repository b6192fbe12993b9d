// The window demo's resources, its button control and its two dialogs.
#include "demo_console.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zelq/resources.h"

namespace demo {
namespace {

// Builds the demo's resources in code and runs a dialog that paints its own fader, meters and text
// display. Mouse, keys, menu and popup all end in a few fields of ConsoleDlg, and value changes go
// through SetValue, which invalidates the window; painting reads those fields and changes none of
// them. A timer advances the meters. RegisterDemo has to run before either dialog is created,
// because the templates, menu, icon and the About button's window class come from it. CapRect and
// OnMouseMove are inverse mappings between value and position and must change together.
constexpr UINT_PTR kHeartbeat = 1;
constexpr int kCapHeight = 16;
constexpr int kCapWidth = 40;
constexpr COLORREF kBackground = RGB(0x1E, 0x26, 0x30);
constexpr COLORREF kPanel = RGB(0x2E, 0x3A, 0x48);
constexpr COLORREF kPanelEdge = RGB(0x5A, 0x6E, 0x84);
constexpr COLORREF kCap = RGB(0xE0, 0xE4, 0xE8);
constexpr COLORREF kLcd = RGB(0x10, 0x20, 0x10);
constexpr COLORREF kLcdText = RGB(0xF0, 0xD0, 0x20);

// The demo's icon: a light disc with a fader on it.
zelq::Image MakeIcon() {
  zelq::Image image;
  image.width = image.height = 32;
  image.pixels.assign(32 * 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      double dx = x - 15.5, dy = y - 15.5;
      // Centre 15.5 lies between pixels 15 and 16, the middle of 0 to 31. The three tests run in
      // painting order, so the bar covers the disc and the cap covers the bar.
      if (dx * dx + dy * dy <= 15.0 * 15.0) image.pixels[static_cast<size_t>(y) * 32 + x] = 0xFF3070B0;
      if (x >= 14 && x <= 17 && y >= 6 && y <= 25) image.pixels[static_cast<size_t>(y) * 32 + x] = 0xFF101820;
      if (x >= 9 && x <= 22 && y >= 11 && y <= 15) image.pixels[static_cast<size_t>(y) * 32 + x] = 0xFFE0E4E8;
    }
  return image;
}

// A push button that draws itself and tells its parent when clicked.
LRESULT CALLBACK ButtonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      // The pressed state lives in the window's user data, so all buttons of the class can share
      // this procedure.
      bool pressed = GetWindowLongPtrW(h, GWLP_USERDATA) != 0;
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      FrameRect(dc, &r, GetSysColorBrush(pressed ? COLOR_3DSHADOW : COLOR_3DDKSHADOW));
      if (GetFocus() == h) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        FrameRect(dc, &f, GetSysColorBrush(COLOR_3DSHADOW));
      }
      char text[64];
      GetWindowTextA(h, text, sizeof text);
      SetBkMode(dc, TRANSPARENT);
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
      if (pressed) OffsetRect(&r, 1, 1);
      DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetWindowLongPtrW(h, GWLP_USERDATA, 1);
      // With the mouse captured, the release arrives here even when it happens outside the button.
      SetCapture(h);
      SetFocus(h);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      bool pressed = GetWindowLongPtrW(h, GWLP_USERDATA) != 0;
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      ReleaseCapture();
      InvalidateRect(h, nullptr, FALSE);
      RECT r;
      GetClientRect(h, &r);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Counts as a click only if the press began here and the release is inside; the signed
      // coordinates make a release above or to the left fall outside.
      if (pressed && PtInRect(&r, p))
        SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE)
        SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON | (GetDlgCtrlID(h) == IDOK ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

}  // namespace

// Fills one table and hands it over with the module, then registers the window class that the
// About template names; without that class its button could not be created.
void RegisterDemo(HINSTANCE module) {
  zelq::ResourceTables t;
  t.dialogs[kConsoleDialog] = {
      "Zelq Window Demo", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 40, 40, 480, 300};
  // Takes the template's numbers as pixels, matching the fixed client coordinates that Draw uses.
  t.dialogs[kConsoleDialog].pixels = true;
  t.dialogs[kConsoleDialog].menuId = kMenu;
  t.dialogs[kAboutDialog] = {"About the demo",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE,
                             0,
                             0,
                             180,
                             70,
                             {{"ZelqDemoButton", "OK", IDOK, WS_VISIBLE | WS_TABSTOP, 65, 48, 50, 14}}};
  // Meters starts ticked to agree with meters_, which starts true.
  t.menus[kMenu] = {{{"&File",
                      {{"&Message Box...\tCtrl+M", kShowBox},
                       {"&About...", kAbout},
                       zelq::MenuItem::Separator(),
                       {"E&xit (Alt-F4)", kExit}}},
                     {"&View", {{"&Meters", kMeters, MF_CHECKED}, {"&Reset", kReset}}}}};
  t.accelerators[kAccelerators] = {{FVIRTKEY | FCONTROL, 'M', static_cast<WORD>(kShowBox)}};
  t.strings[kHelpText] = "Drag the fader, double-click to reset, right-click for a menu.";
  t.icons[kIcon] = MakeIcon();
  zelq::RegisterResources(t, module);

  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = ButtonProc;
  c.hInstance = module;
  c.lpszClassName = u"ZelqDemoButton";
  RegisterClassExW(&c);
}

void AboutDlg::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  r.bottom -= 30;
  dc.SetBkMode(TRANSPARENT);
  CFont* old = dc.SelectObject(CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))));
  dc.DrawText("Zelq window demo\nVersion 1.0", -1, &r, DT_CENTER | DT_VCENTER);
  dc.SelectObject(old);
}

ConsoleDlg::~ConsoleDlg() {
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

CRect ConsoleDlg::Track() { return CRect(56, 40, 68, 240); }
CRect ConsoleDlg::Display() { return CRect(200, 40, 468, 140); }

// The cap travels the track's height less its own, 200 - 16 = 184 pixels, with 100 at the top.
// Value 75 gives 40 + 25 * 184 / 100 = 86; value 0 gives 224, so the cap's lower edge meets the
// track's end at 240.
CRect ConsoleDlg::CapRect() const {
  CRect t = Track();
  int top = t.top + (100 - value_) * (t.Height() - kCapHeight) / 100;
  int x = (t.left + t.right) / 2 - kCapWidth / 2;
  return CRect(x, top, x + kCapWidth, top + kCapHeight);
}

BOOL ConsoleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  icon_ = AfxGetApp() ? AfxGetApp()->LoadIcon(kIcon) : LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kIcon));
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);
  accelerators_ = LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kAccelerators));
  SetTimer(kHeartbeat, 33);
  return TRUE;
}

// Sees keys before the dialog does, so the arrows and Space drive the fader and mute instead of
// dialog navigation. Accelerators go first.
BOOL ConsoleDlg::PreTranslateMessage(MSG* msg) {
  if (accelerators_ && TranslateAcceleratorA(m_hWnd, accelerators_, msg)) return TRUE;
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_UP:
        SetValue(value_ + 5, "key up");
        return TRUE;
      case VK_DOWN:
        SetValue(value_ - 5, "key down");
        return TRUE;
      case VK_SPACE:
        muted_ = !muted_;
        last_ = muted_ ? "muted" : "unmuted";
        Invalidate(FALSE);
        return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

// The only place that changes value_, so the 0 to 100 range that CapRect and the meters rely on is
// kept here: 98 + 5 stops at 100. The reason is stored even when the value stays the same.
void ConsoleDlg::SetValue(int value, const char* why) {
  value = value < 0 ? 0 : value > 100 ? 100 : value;
  last_ = why;
  if (value == value_) return;
  value_ = value;
  Invalidate(FALSE);
}

void ConsoleDlg::Draw(CDC& dc) {
  CRect all;
  GetClientRect(&all);
  CBrush background, panel, edge, cap, lcd, track;
  background.CreateSolidBrush(kBackground);
  panel.CreateSolidBrush(kPanel);
  edge.CreateSolidBrush(kPanelEdge);
  cap.CreateSolidBrush(kCap);
  lcd.CreateSolidBrush(kLcd);
  track.CreateSolidBrush(RGB(0x0C, 0x10, 0x14));
  dc.FillRect(&all, &background);
  CRect strip(12, 12, 120, 288);
  dc.FillRect(&strip, &panel);
  dc.FrameRect(&strip, &edge);
  CRect t = Track();
  dc.FillRect(&t, &track);
  CRect c = CapRect();
  dc.FillRect(&c, &cap);
  dc.FrameRect(&c, &edge);

  // Meters: two bars swinging with the heartbeat, as loud as the fader.
  for (int i = 0; i < 2; ++i) {
    CRect m(140 + 24 * i, 40, 156 + 24 * i, 240);
    dc.FillRect(&m, &track);
    if (!meters_) continue;
    double swing = (std::sin(tick_ * 0.15 + i) + 1) / 2;
    // The sine is brought into 0 to 1 and scaled by the fader: at half swing and value 75, 0.5 *
    // 0.75 * 200 = 75 pixels.
    int level = muted_ ? 0 : static_cast<int>(swing * value_ / 100.0 * m.Height());
    CBrush green, yellow;
    green.CreateSolidBrush(RGB(0x30, 0xC0, 0x40));
    yellow.CreateSolidBrush(RGB(0xF0, 0xD0, 0x20));
    CRect lit(m.left + 2, m.bottom - level, m.right - 2, m.bottom);
    dc.FillRect(&lit, &green);
    // Yellow starts above 150 of the 200 pixels. At value 75 the peak is 150, so it shows only
    // with the fader higher; a level of 180 paints y 60 to 90 yellow.
    if (level > m.Height() * 3 / 4) {
      CRect hot(lit.left, lit.top, lit.right, m.bottom - m.Height() * 3 / 4);
      dc.FillRect(&hot, &yellow);
    }
  }

  CFont font;
  font.CreatePointFont(80, "Tahoma");
  CFont* oldFont = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0xE0, 0xE4, 0xE8));
  dc.TextOut(24, 18, "Input 1", 7);
  CRect d = Display();
  dc.FillRect(&d, &lcd);
  dc.SetTextColor(kLcdText);
  char line[96];
  std::snprintf(line, sizeof line, "Value: %d", value_);
  dc.TextOut(d.left + 8, d.top + 8, line, static_cast<int>(std::strlen(line)));
  std::snprintf(line, sizeof line, "Muted: %s", muted_ ? "yes" : "no");
  dc.TextOut(d.left + 8, d.top + 24, line, static_cast<int>(std::strlen(line)));
  std::snprintf(line, sizeof line, "Last: %s", last_.c_str());
  dc.TextOut(d.left + 8, d.top + 40, line, static_cast<int>(std::strlen(line)));
  char help[128];
  LoadStringA(AfxGetResourceHandle(), kHelpText, help, sizeof help);
  CRect h(200, 250, 468, 290);
  dc.SetTextColor(RGB(0xA0, 0xA8, 0xB0));
  dc.DrawText(help, -1, &h, DT_WORDBREAK);
  // Takes the local font out of the device context before its destructor runs.
  dc.SelectObject(oldFont);
}

void ConsoleDlg::OnPaint() {
  CPaintDC dc(this);
  CRect all;
  GetClientRect(&all);
  // Through a buffer, so the window gets one copy.
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap buffer;
  buffer.CreateCompatibleBitmap(&dc, all.Width(), all.Height());
  CBitmap* old = memory.SelectObject(&buffer);
  Draw(memory);
  dc.BitBlt(0, 0, all.Width(), all.Height(), &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}

void ConsoleDlg::OnTimer(UINT_PTR id) {
  if (id != kHeartbeat) return CDialog::OnTimer(id);
  ++tick_;
  // Covers both meters, x 140 to 156 and 164 to 180. Only this area is copied on a heartbeat,
  // although Draw fills the whole buffer.
  CRect meters(140, 40, 180, 240);
  InvalidateRect(&meters, FALSE);
}

void ConsoleDlg::OnLButtonDown(UINT, CPoint point) {
  CRect c = CapRect();
  if (!c.PtInRect(point)) return;
  dragging_ = true;
  // Remembers where on the cap the mouse took hold, so the cap does not jump to the pointer.
  grabOffset_ = point.y - c.top;
  SetCapture();
}

// Works back from the cap's top to a value, ignoring sideways movement. With a grab offset of 8
// and the pointer at y 194, the top is 186 and the value 100 - 146 * 100 / 184 = 21. Positions
// beyond the track give values outside the range, which SetValue clamps.
void ConsoleDlg::OnMouseMove(UINT, CPoint point) {
  if (!dragging_) return;
  CRect t = Track();
  int top = point.y - grabOffset_;
  int span = t.Height() - kCapHeight;
  SetValue(100 - (top - t.top) * 100 / span, "fader");
}

void ConsoleDlg::OnLButtonUp(UINT, CPoint) {
  if (!dragging_) return;
  dragging_ = false;
  ReleaseCapture();
}

void ConsoleDlg::OnLButtonDblClk(UINT, CPoint point) {
  CRect t = Track();
  // Widens the target to x 36 to 88, so a double-click on any part of the cap counts, not just on
  // the narrow track.
  t.InflateRect(kCapWidth / 2, 0);
  if (t.PtInRect(point)) SetValue(kDefaultValue, "reset");
}

void ConsoleDlg::OnRButtonDown(UINT, CPoint point) {
  static const struct {
    const char* text;
    int value;
  } kChoices[] = {{"Full", 100}, {"Default", kDefaultValue}, {"Half", 50}, {"Off", 0}};
  CMenu popup;
  popup.CreatePopupMenu();
  // Ids start at 1 because the popup returns 0 when nothing is chosen; an entry whose value equals
  // the fader's is ticked.
  for (UINT i = 0; i < 4; ++i)
    popup.AppendMenu(MF_STRING | (kChoices[i].value == value_ ? MF_CHECKED : 0), i + 1, kChoices[i].text);
  ClientToScreen(&point);
  // The choice comes back as the return value and no command is sent, so these small ids do not
  // reach OnCmdMsg.
  UINT chosen = static_cast<UINT>(popup.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, point.x, point.y, this));
  if (chosen) SetValue(kChoices[chosen - 1].value, kChoices[chosen - 1].text);
}

void ConsoleDlg::OnClose() {
  KillTimer(kHeartbeat);
  CDialog::OnClose();
}

// Tries the demo's own commands first, whether from menu or accelerator; the rest, such as IDOK,
// go to CDialog.
BOOL ConsoleDlg::OnCmdMsg(UINT id, UINT code) {
  static const CommandEntry<ConsoleDlg> kCommands[] = {
      {kShowBox, kShowBox, 0, &ConsoleDlg::OnShowBox}, {kAbout, kAbout, 0, &ConsoleDlg::OnAbout},
      {kExit, kExit, 0, &ConsoleDlg::OnExit},          {kMeters, kMeters, 0, &ConsoleDlg::OnToggleMeters},
      {kReset, kReset, 0, &ConsoleDlg::OnReset},
  };
  return DispatchCommand(this, kCommands, id, code) || CDialog::OnCmdMsg(id, code);
}

void ConsoleDlg::OnShowBox() {
  char text[64];
  std::snprintf(text, sizeof text, "The fader is at %d.", value_);
  int answer = MessageBox(text, "Zelq Window Demo", MB_OKCANCEL | MB_ICONINFORMATION);
  last_ = answer == IDOK ? "box: OK" : "box: Cancel";
  Invalidate(FALSE);
}

void ConsoleDlg::OnAbout() {
  AboutDlg about;
  about.m_pParentWnd = this;
  last_ = about.DoModal() == IDOK ? "about: OK" : "about: closed";
  Invalidate(FALSE);
}

// Goes through OnClose, so the timer is stopped on this way out too.
void ConsoleDlg::OnExit() { SendMessage(WM_CLOSE); }

void ConsoleDlg::OnToggleMeters() {
  meters_ = !meters_;
  GetMenu()->CheckMenuItem(kMeters, meters_ ? MF_CHECKED : MF_UNCHECKED);
  Invalidate(FALSE);
}

void ConsoleDlg::OnReset() { SetValue(kDefaultValue, "reset"); }

}  // namespace demo
