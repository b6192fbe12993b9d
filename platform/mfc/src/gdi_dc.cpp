// CDC: the device context wrapper.
#include "gdi_handle_map.h"
#include "mfc/gdi.h"

namespace {

using DcMap = HandleMap<HDC, CDC, &CDC::m_hDC>;

}  // namespace

// Deletes the device context still held; call Detach first to keep it.
CDC::~CDC() { DeleteDC(); }

CDC* CDC::FromHandle(HDC hdc) {
  CDC* dc = DcMap::Current().FromHandle<CDC>(hdc);
  // The map fills in only m_hDC of a temporary, so the attribute handle is set here.
  if (dc) dc->m_hAttribDC = dc->m_hDC;
  return dc;
}

// Pointers to temporaries obtained from FromHandle on this thread dangle after this, so they must
// not be kept across it.
void CDC::DeleteTempMap() { DcMap::Current().DeleteTemporaries(); }

BOOL CDC::Attach(HDC hdc) {
  // A wrapper holds one handle at a time. On FALSE nothing is taken over and the handle remains
  // the caller's.
  if (!hdc || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = hdc;
  DcMap::Current().SetOwner(hdc, this);
  return TRUE;
}

// Hands the handle and the duty to free it to the caller; FromHandle no longer finds this object
// for it.
HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h) DcMap::Current().RemoveOwner(h, this);
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Detach runs first, so the map has forgotten the handle before Windows can give the same value
  // to a new device context.
  return ::DeleteDC(Detach());
}

// A null dc asks for one compatible with the screen. The wrapper must be empty, as Attach refuses
// a second handle.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

// Returns the pen selected before, so the caller can select it back before deleting its own. The
// result may be a temporary wrapper that the map owns: use it soon and do not delete it. The
// overloads below work alike, and null selects nothing.
CPen* CDC::SelectObject(CPen* pen) { return pen ? CPen::FromHandle(::SelectObject(m_hDC, pen->m_hObject)) : nullptr; }
CBrush* CDC::SelectObject(CBrush* brush) {
  return brush ? CBrush::FromHandle(::SelectObject(m_hDC, brush->m_hObject)) : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
  return font ? CFont::FromHandle(::SelectObject(m_hDC, font->m_hObject)) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return bitmap ? CBitmap::FromHandle(::SelectObject(m_hDC, bitmap->m_hObject)) : nullptr;
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return object ? CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject)) : nullptr;
}
// The kind of object depends on the index, so the previous one comes back as a plain CGdiObject.
CGdiObject* CDC::SelectStockObject(int index) {
  HGDIOBJ stock = ::GetStockObject(index);
  return stock ? CGdiObject::FromHandle(::SelectObject(m_hDC, stock)) : nullptr;
}

// These four look without changing the selection; their wrappers come from the same map as those
// of SelectObject.
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(::GetCurrentObject(m_hDC, OBJ_PEN)); }
CBrush* CDC::GetCurrentBrush() const { return CBrush::FromHandle(::GetCurrentObject(m_hDC, OBJ_BRUSH)); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(::GetCurrentObject(m_hDC, OBJ_FONT)); }
CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(::GetCurrentObject(m_hDC, OBJ_BITMAP)); }

CPoint CDC::SetViewportOrg(int x, int y) {
  // Preset so that a failed call returns (0, 0) rather than garbage; the other origin calls and
  // MoveTo do the same.
  POINT previous{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &previous);
  return previous;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  POINT previous{0, 0};
  ::OffsetViewportOrgEx(m_hDC, dx, dy, &previous);
  return previous;
}
CPoint CDC::GetViewportOrg() const {
  POINT p{0, 0};
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::SetWindowOrg(int x, int y) {
  POINT previous{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &previous);
  return previous;
}
CPoint CDC::GetWindowOrg() const {
  POINT p{0, 0};
  ::GetWindowOrgEx(m_hDC, &p);
  return p;
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? brush->m_hObject : nullptr); }
void CDC::FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? brush->m_hObject : nullptr); }

CPoint CDC::MoveTo(int x, int y) {
  POINT previous{0, 0};
  ::MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

// count is the number of bytes to measure, so the text needs no terminator. A failure gives a size
// of 0 by 0.
CSize CDC::GetTextExtent(LPCSTR text, int count) const {
  SIZE s{0, 0};
  if (!::GetTextExtentPoint32A(m_hDC, text, count, &s)) s = SIZE{0, 0};
  return s;
}
