// The static control: text, pictures, rectangles and lines.
#include <cstdlib>

#include "controls_internal.h"

namespace zelq::controls {
namespace {

// "#123" or "123": a resource id.
UINT PictureId(LPCSTR text) {
  if (!text) return 0;
  // Values below 0x10000 are ids made by MAKEINTRESOURCE, not pointers, so this test must come
  // before the text is read.
  if (reinterpret_cast<ULONG_PTR>(text) < 0x10000) return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text));
  if (*text == '#') ++text;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  // The whole text must be a number from 1 to 65535: "#12" gives 12, while "12a", "0" and "70000"
  // give 0, which means no picture.
  return end != text && *end == 0 && v > 0 && v < 0x10000 ? static_cast<UINT>(v) : 0;
}

// Shows text, a picture, a rectangle or a line, chosen by the type bits of the window style. The
// constructor loads a picture named by the template, WM_CREATE fits the window to it, and
// STM_SETIMAGE can exchange it later. Type and style are read afresh at each paint, and the text
// is fetched from the window, not stored here.
class Static : public Control {
 public:
  Static(HWND window, const CREATESTRUCTA& cs) : Control(window) {
    UINT type = static_cast<UINT>(cs.style) & SS_TYPEMASK;
    if (type != SS_BITMAP && type != SS_ICON) return;
    UINT pictureId = PictureId(cs.lpszName);
    if (!pictureId) return;
    if (type == SS_BITMAP) {
      bitmap_ = LoadBitmapA(cs.hInstance, MAKEINTRESOURCEA(pictureId));
      // LoadBitmapA makes a bitmap that has to be deleted by whoever loaded it. Icons from
      // LoadIconA are shared and must not be destroyed, so they need no such flag.
      ownsBitmap_ = bitmap_ != nullptr;
    } else {
      icon_ = LoadIconA(cs.hInstance, MAKEINTRESOURCEA(pictureId));
    }
  }

  ~Static() override {
    if (ownsBitmap_) DeleteObject(bitmap_);
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CREATE:
        FitPicture();
        return 0;
      case WM_SETTEXT: {
        // Paint reads the text back from the window, so the new text has to be in place before the
        // redraw.
        LRESULT r = Default(message, wParam, lParam);
        Redraw();
        return r;
      }
      case WM_GETDLGCODE:
        return DLGC_STATIC;
      case WM_LBUTTONDOWN:
        if (style() & SS_NOTIFY) Command(STN_CLICKED);
        return 0;
      case WM_LBUTTONDBLCLK:
        if (style() & SS_NOTIFY) Command(STN_DBLCLK);
        return 0;
      case STM_SETIMAGE:
        return SetImage(static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam));
      case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(bitmap_)
               : wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(icon_)
                                      : 0;
      case STM_SETICON:
        return SetImage(IMAGE_ICON, reinterpret_cast<HANDLE>(wParam));
      case STM_GETICON:
        return reinterpret_cast<LRESULT>(icon_);
    }
    return Answer(message, wParam, lParam);
  }

 private:
  UINT type() const { return style() & SS_TYPEMASK; }

  // Answers the image that was there before, which then is the caller's to deal with. A kind other
  // than bitmap or icon changes nothing and answers 0.
  LRESULT SetImage(UINT kind, HANDLE image) {
    LRESULT old = 0;
    if (kind == IMAGE_BITMAP) {
      old = reinterpret_cast<LRESULT>(bitmap_);
      if (ownsBitmap_) {
        // The picture from the template was ours; a caller's replaces it.
        DeleteObject(bitmap_);
        // The old handle has just been deleted, so the caller gets 0 and not a dead handle.
        old = 0;
      }
      bitmap_ = reinterpret_cast<HBITMAP>(image);
      ownsBitmap_ = false;
    } else if (kind == IMAGE_ICON) {
      old = reinterpret_cast<LRESULT>(icon_);
      icon_ = reinterpret_cast<HICON>(image);
    } else {
      return 0;
    }
    FitPicture();
    Redraw();
    return old;
  }

  // A picture static takes the picture's size unless it centres it.
  void FitPicture() {
    if (style() & SS_CENTERIMAGE) return;
    SIZE s{0, 0};
    if (type() == SS_BITMAP) s = PictureSize(bitmap_);
    // An icon static takes the system's icon size, whatever size the icon itself has.
    if (type() == SS_ICON && icon_) s = {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    // Without a picture the size stays zero and the window keeps the size it was created with.
    if (s.cx > 0 && s.cy > 0) SetWindowPos(window(), nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER);
  }

  UINT TextFormat() const {
    UINT f = DT_EXPANDTABS;
    switch (type()) {
      case SS_CENTER:
        f |= DT_CENTER | DT_WORDBREAK;
        break;
      case SS_RIGHT:
        f |= DT_RIGHT | DT_WORDBREAK;
        break;
      case SS_SIMPLE:
      case SS_LEFTNOWORDWRAP:
        f |= DT_SINGLELINE;
        break;
      default:
        f |= DT_WORDBREAK;
    }
    // DrawText centres vertically only with DT_SINGLELINE, so word wrapping is given up here, even
    // for the types that asked for it above.
    if (style() & SS_CENTERIMAGE) f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if (style() & SS_NOPREFIX) f |= DT_NOPREFIX;
    if (style() & SS_ENDELLIPSIS) f |= DT_END_ELLIPSIS;
    return f;
  }

  void Paint(HDC dc) override {
    RECT r = client();
    // Asked for before the type is looked at, so the parent gets WM_CTLCOLORSTATIC for every type
    // and can set the text colour on this DC before the label is drawn.
    HBRUSH background = ParentBrush(window(), dc, WM_CTLCOLORSTATIC);
    switch (type()) {
      case SS_BLACKRECT:
        FillColor(dc, r, COLOR_WINDOWFRAME);
        break;
      case SS_GRAYRECT:
        FillColor(dc, r, COLOR_3DSHADOW);
        break;
      case SS_WHITERECT:
        FillColor(dc, r, COLOR_3DHIGHLIGHT);
        break;
      case SS_BLACKFRAME:
        FillBrush(dc, r, background);
        DrawFrame(dc, r, COLOR_WINDOWFRAME);
        break;
      case SS_GRAYFRAME:
        FillBrush(dc, r, background);
        DrawFrame(dc, r, COLOR_3DSHADOW);
        break;
      case SS_WHITEFRAME:
        FillBrush(dc, r, background);
        DrawFrame(dc, r, COLOR_3DHIGHLIGHT);
        break;
      case SS_ETCHEDHORZ:
        FillBrush(dc, r, background);
        // A dark line with a light one directly below it looks like a groove; the vertical type
        // does the same from left to right.
        DrawHLine(dc, r.left, r.right, r.top, GetSysColor(COLOR_3DSHADOW));
        DrawHLine(dc, r.left, r.right, r.top + 1, GetSysColor(COLOR_3DHIGHLIGHT));
        break;
      case SS_ETCHEDVERT:
        FillBrush(dc, r, background);
        DrawVLine(dc, r.left, r.top, r.bottom, GetSysColor(COLOR_3DSHADOW));
        DrawVLine(dc, r.left + 1, r.top, r.bottom, GetSysColor(COLOR_3DHIGHLIGHT));
        break;
      case SS_ETCHEDFRAME:
        FillBrush(dc, r, background);
        DrawBevel(dc, r, Edge::kEtched);
        break;
      case SS_BITMAP: {
        FillBrush(dc, r, background);
        SIZE s = PictureSize(bitmap_);
        bool centre = style() & SS_CENTERIMAGE;
        // A bitmap 32 wide in a window 100 wide starts at 34. One larger than the window gets a
        // negative start, so both sides are cut evenly.
        DrawPicture(dc, bitmap_, centre ? (r.right - s.cx) / 2 : 0, centre ? (r.bottom - s.cy) / 2 : 0);
        break;
      }
      case SS_ICON:
        FillBrush(dc, r, background);
        if (icon_) DrawIcon(dc, 0, 0, icon_);
        break;
      default: {
        FillBrush(dc, r, background);
        // Room for 1023 characters and the terminator; longer text is drawn cut off.
        char16_t buffer[1024];
        int n = GetWindowTextW(window(), buffer, 1024);
        // The parent may have chosen the colour when it gave the brush.
        DrawLabel(dc, window(), std::u16string(buffer, static_cast<size_t>(n)), r, TextFormat(), enabled(),
                  GetTextColor(dc));
      }
    }
    // Drawn last so that the contents do not cover the edge.
    if (style() & SS_SUNKEN) DrawBevel(dc, r, Edge::kSunken);
  }

  HBITMAP bitmap_ = nullptr;
  // True only while bitmap_ is the one the constructor loaded. A bitmap set by message stays the
  // caller's, and the destructor leaves it alone.
  bool ownsBitmap_ = false;
  HICON icon_ = nullptr;
};

}  // namespace

WNDPROC StaticProc() { return ControlProc<Static>; }

}  // namespace zelq::controls
