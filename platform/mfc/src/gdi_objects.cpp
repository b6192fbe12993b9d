// GDI object wrappers.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi_handle_map.h"
#include "mfc/gdi.h"

namespace {

using ObjectMap = HandleMap<HGDIOBJ, CGdiObject, &CGdiObject::m_hObject>;

}  // namespace

// Swaps edges that are the wrong way round: (10, 20, 4, 5) becomes (4, 5, 10, 20).
void CRect::NormalizeRect() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

BOOL CRect::IntersectRect(LPCRECT a, LPCRECT b) {
  // Worked out in a local first, since a or b may point to this rectangle. (0, 0, 10, 10) and (5,
  // 5, 20, 20) give (5, 5, 10, 10).
  CRect r(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
          std::min(a->bottom, b->bottom));
  // Rectangles that do not meet give crossed edges, which are turned into all zeros.
  if (r.IsRectEmpty()) r.SetRectEmpty();
  *this = r;
  return !IsRectEmpty();
}

// Gives the smallest rectangle around both, so (0, 0, 10, 10) and (20, 20, 30, 30) give (0, 0, 30,
// 30). An empty one is left out, or its position would stretch the result; FALSE means both were
// empty.
BOOL CRect::UnionRect(LPCRECT a, LPCRECT b) {
  bool aEmpty = CRect(a).IsRectEmpty(), bEmpty = CRect(b).IsRectEmpty();
  if (aEmpty && bEmpty) {
    SetRectEmpty();
    return FALSE;
  }
  if (aEmpty) return *this = *b, TRUE;
  if (bEmpty) return *this = *a, TRUE;
  SetRect(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom));
  return TRUE;
}

// Deletes the object still held, so it must no longer be selected in a device context; Detach
// keeps it alive.
CGdiObject::~CGdiObject() { DeleteObject(); }

// Returns the owning wrapper if it is of the type asked for, else a temporary of that type. The
// handle's real kind is not checked: the caller vouches for it.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle) { return ObjectMap::Current().FromHandle<CGdiObject>(handle); }
CPen* CPen::FromHandle(HPEN handle) { return ObjectMap::Current().FromHandle<CPen>(handle); }
CBrush* CBrush::FromHandle(HBRUSH handle) { return ObjectMap::Current().FromHandle<CBrush>(handle); }
CFont* CFont::FromHandle(HFONT handle) { return ObjectMap::Current().FromHandle<CFont>(handle); }
CBitmap* CBitmap::FromHandle(HBITMAP handle) { return ObjectMap::Current().FromHandle<CBitmap>(handle); }
void CGdiObject::DeleteTempMap() { ObjectMap::Current().DeleteTemporaries(); }

BOOL CGdiObject::Attach(HGDIOBJ handle) {
  // Holding one handle at a time keeps the first from being lost. The Create functions below go
  // through here too, so they need an empty wrapper.
  if (!handle || m_hObject) return FALSE;
  m_hObject = handle;
  ObjectMap::Current().SetOwner(handle, this);
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) ObjectMap::Current().RemoveOwner(h, this);
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // The wrapper is empty afterwards even if Windows refuses the deletion.
  return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int size, LPVOID buffer) const { return ::GetObjectA(m_hObject, size, buffer); }

UINT CGdiObject::GetObjectType() const { return m_hObject ? ::GetObjectType(m_hObject) : 0; }

// Stock handles are shared, so several wrappers may hold the same one. The map then names the
// latest as owner, and RemoveOwner keeps that entry when an earlier one lets go.
BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
BOOL CBrush::CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCSTR face) {
  return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                              outPrecision, clipPrecision, quality, pitchAndFamily, face));
}

// The size is in tenths of a point: 120 asks for 12 points.
BOOL CFont::CreatePointFont(int pointSize, LPCSTR face, CDC* dc) {
  LOGFONTA lf{};
  lf.lfHeight = pointSize;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The structure is zeroed and one byte is held back, so a long face name is cut but still
  // terminated.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc) {
  if (!font) return FALSE;
  // Without a device context the usual screen resolution of 96 dots per inch is assumed.
  int dpi = dc && dc->m_hDC ? ::GetDeviceCaps(dc->m_hDC, LOGPIXELSY) : 96;
  LOGFONTA lf = *font;
  // Tenths of a point to pixels: 120 at 96 dpi is 96 * 120 / 720 = 16, stored as -16. The minus
  // sign makes Windows match the character height rather than the cell height. Only the copy
  // changes, not the caller's structure.
  lf.lfHeight = -std::abs(::MulDiv(dpi, font->lfHeight, 720));
  return CreateFontIndirect(&lf);
}

// Pass the device context that will show the bitmap: a new memory one holds a monochrome bitmap,
// and the result would be monochrome too.
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}
