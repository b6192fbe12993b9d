// Fonts, text extents, metrics and TextOut.
#include <cstring>

#include "text_paint.h"
#include "win32/errors.h"
#include "zelq/ansi.h"

using namespace zelq::gdi;

namespace {

// Copies the fields ahead of the face name as raw bytes, which works because the A and W
// structures are laid out alike up to lfFaceName. The name is widened byte by byte, at most 31
// characters, and w starts zeroed, so the result is terminated even when the source array is full.
LOGFONTW WidenLogFont(const LOGFONTA& a) {
  LOGFONTW w{};
  std::memcpy(&w, &a, offsetof(LOGFONTA, lfFaceName));
  for (int i = 0; i < LF_FACESIZE - 1 && a.lfFaceName[i]; ++i)
    w.lfFaceName[i] = static_cast<WCHAR>(zelq::CharFromAnsi(static_cast<unsigned char>(a.lfFaceName[i])));
  return w;
}

// Fills all but the face name, which stays empty for CreateFontA or CreateFontW to add.
LOGFONTW MakeLogFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                     DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                     DWORD pitchAndFamily) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Comparing with 0 first matters: a bare cast to BYTE would turn a flag of 0x100 into 0.
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  return lf;
}

// The face is a bare pointer reached through the context's font, so the context is held beside it
// while text is measured or drawn.
struct TextTarget {
  std::shared_ptr<DeviceContext> dc;
  FontFace* face = nullptr;
};

// On failure the last error is set and t.face is null, though t.dc may already be filled in.
bool Open(HDC hdc, TextTarget& t) {
  t.dc = LookupDC(hdc);
  if (!t.dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  t.face = FaceOf(*t.dc);
  if (!t.face) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // no font file to draw with
    return false;
  }
  return true;
}

// The height comes from the face alone, so an empty string still has the height of a line.
BOOL Extent(HDC hdc, const std::u32string& text, LPSIZE size) {
  TextTarget t;
  if (!size || !Open(hdc, t)) return FALSE;
  size->cx = t.face->Measure(text);
  size->cy = t.face->Height();
  return TRUE;
}

// Moves the caller's reference point to the top-left corner of the text cell, which is what
// PaintRun expects, according to the context's alignment.
BOOL Out(HDC hdc, int x, int y, const std::u32string& text) {
  TextTarget t;
  if (!Open(hdc, t)) return FALSE;
  const DcState& s = t.dc->state;
  // In 64 bits, taking the width or height from a coordinate near INT_MIN cannot overflow.
  int64_t left = x, top = y;
  // TA_CENTER contains the bit of TA_RIGHT, so the masked value is compared whole. For x = 100 and
  // a width of 31, centred text starts at 85 and right-aligned text at 69.
  UINT horizontal = s.textAlign & TA_CENTER;
  if (horizontal == TA_CENTER || horizontal == TA_RIGHT) {
    int width = t.face->Measure(text);
    left -= horizontal == TA_CENTER ? width / 2 : width;
  }
  // TA_BASELINE contains the bit of TA_BOTTOM, so it has to be tested first and in full.
  if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
    top -= t.face->ascent;
  else if (s.textAlign & TA_BOTTOM)
    top -= t.face->Height();
  RunStyle style;
  style.color = s.textColor;
  // fontObject needs no null check here: Open succeeds only when FaceOf found a font.
  style.underline = s.fontObject->logical.lfUnderline != 0;
  style.strikeOut = s.fontObject->logical.lfStrikeOut != 0;
  // In transparent mode the background stays unset and PaintRun fills no box behind the glyphs.
  if (s.bkMode == OPAQUE) style.background = s.bkColor;
  PaintRun(t.dc->Target(), *t.face, text, left, top, style);
  return TRUE;
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW lf = *font;
  // The caller's array may be full with no NUL in it; the copy is always terminated.
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return Insert(std::make_shared<Font>(lf));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW lf = WidenLogFont(*font);
  return CreateFontIndirectW(&lf);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA lf{};
  // The numeric fields are built in the wide form and their common head copied back, so that the
  // ANSI name passes through the one conversion in CreateFontIndirectA.
  LOGFONTW w = MakeLogFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                           outPrecision, clipPrecision, quality, pitchAndFamily);
  std::memcpy(&lf, &w, offsetof(LOGFONTA, lfFaceName));
  // Copies at most 31 bytes into a zeroed array, so the last one remains as terminator. A null
  // face leaves the name empty.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf = MakeLogFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                            outPrecision, clipPrecision, quality, pitchAndFamily);
  for (int i = 0; face && i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  TextTarget t;
  if (!tm || !Open(hdc, t)) return FALSE;
  const FontFace& f = *t.face;
  const LOGFONTW& lf = t.dc->state.fontObject->logical;
  *tm = TEXTMETRICA{};
  tm->tmHeight = f.Height();
  tm->tmAscent = f.ascent;
  tm->tmDescent = f.descent;
  // The part of the cell height beyond the em: a height of 16 with an em of 13 gives 3.
  tm->tmInternalLeading = f.Height() - f.emPixels;
  tm->tmExternalLeading = f.externalLeading;
  tm->tmAveCharWidth = f.aveCharWidth;
  tm->tmMaxCharWidth = f.maxCharWidth;
  // Only two weights are reported: 600 and above as 700, anything lower as 400.
  tm->tmWeight = lf.lfWeight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  // Style flags repeat what the font was created with; they are not read from the face.
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmPitchAndFamily = 0x27;  // a sans-serif TrueType outline face; bit 0 set means variable pitch
  tm->tmCharSet = ANSI_CHARSET;
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  // Passing false for toNul makes Decode refuse a count of -1, so the length must be given.
  auto s = Decode(text, count, false);
  return s && Extent(hdc, *s, size);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  // A surrogate pair becomes one code point here, so it is measured as one character.
  auto s = Decode(text, count, false);
  return s && Extent(hdc, *s, size);
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  auto s = Decode(text, count, false);
  return s && Out(hdc, x, y, *s);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  auto s = Decode(text, count, false);
  return s && Out(hdc, x, y, *s);
}
