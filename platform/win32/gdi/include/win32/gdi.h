// GDI: device contexts, bitmaps, drawing and text.
//
// Coordinates are MM_TEXT: one logical unit is one pixel, y grows downwards.
// The screen is 32 bits per pixel at 96 dots per inch. The programs are ANSI
// builds: the names without A/W call the A form, whose text is Windows-1252.
#pragma once
#include <memory>

#include "win32/types.h"

struct HDC__;
typedef HDC__* HDC;
struct HGDIOBJ__;
typedef HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HRGN;

#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))
#define CLR_INVALID 0xFFFFFFFFu

// ---- Device contexts -------------------------------------------------------

// A memory context compatible with hdc (or with the screen when hdc is null).
// It starts with a 1x1 placeholder bitmap selected, which draws nothing.
HDC CreateCompatibleDC(HDC hdc);
// Deletes a memory or surface context; the objects selected into it stay
// alive and become free to delete.
BOOL DeleteDC(HDC hdc);

// Selects a bitmap (memory contexts only), brush, pen or font and returns the
// object it replaces; null on failure (a bitmap already selected elsewhere).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10
// The object of that type currently selected.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// OBJ_* type of a GDI object or context, 0 when invalid.
DWORD GetObjectType(HGDIOBJ handle);
DWORD GetObjectType(HDC hdc);

// Saves the context's selection, colours, modes, origins and clipping; the
// answer is the level to pass to RestoreDC (or a negative count back), 0 on
// failure.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);

// Moves the logical origin: device = logical - window origin + viewport
// origin. The previous origin goes to previous when given.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous);

#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
// Narrows the clip area to the rectangle (logical coordinates, fixed in
// device space at the time of the call). Answers the region kind, 0 on
// failure.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// Takes the rectangle (logical coordinates, fixed in device space) out of
// the clip area. Answers the region kind, 0 on failure.
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
// With a null region: drops the clipping set by IntersectClipRect and
// ExcludeClipRect.
int SelectClipRgn(HDC hdc, HRGN region);

// Region objects: areas made of rectangles, deleted with DeleteObject.
#define OBJ_REGION 8
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// dest = a op b (b unused for RGN_COPY); answers the kind of dest, 0 on failure.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, LPRECT rect);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
// The bounding box of the clip area in logical coordinates.
int GetClipBox(HDC hdc, LPRECT rect);

#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90
// LOGPIXELSX/Y 96, BITSPIXEL 32, PLANES 1; 0 for anything else.
int GetDeviceCaps(HDC hdc, int index);

// ---- Colours, brushes and pens --------------------------------------------

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
// The classic grey scheme; 0 for an unknown index.
DWORD GetSysColor(int index);
// An undeletable solid brush of that system colour; null for an unknown index.
HBRUSH GetSysColorBrush(int index);
// A brush handle may also be a system colour index + 1 (window class
// backgrounds, FillRect), as (HBRUSH)(COLOR_BTNFACE + 1).

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
// Stock objects are never deleted; DeleteObject on them succeeds and does
// nothing.
HGDIOBJ GetStockObject(int index);

HBRUSH CreateSolidBrush(COLORREF color);

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// Dashed and dotted pens draw every other pixel; width is at least 1.
HPEN CreatePen(int style, int width, COLORREF color);

// Deletes a bitmap, brush, pen or font. A bitmap still selected into a
// context is not deleted (FALSE); other objects still selected stay usable by
// that context until it lets them go.
BOOL DeleteObject(HGDIOBJ object);

// ---- Bitmaps ---------------------------------------------------------------

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // the pixels of a DIB section, else null
} BITMAP, *PBITMAP, *LPBITMAP;
static_assert(sizeof(BITMAP) == 32 && offsetof(BITMAP, bmPlanes) == 16 && offsetof(BITMAP, bmBits) == 24);

#pragma pack(push, 2)
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0: rows bottom-up; < 0: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40 && offsetof(BITMAPINFOHEADER, biBitCount) == 14 &&
              offsetof(BITMAPINFOHEADER, biSizeImage) == 20 && offsetof(BITMAPINFOHEADER, biClrImportant) == 36);

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;
static_assert(sizeof(RGBQUAD) == 4);

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;
static_assert(sizeof(BITMAPINFO) == 44);

#define BI_RGB 0
#define DIB_RGB_COLORS 0

// A bitmap in the screen's format (32 bits per pixel), black at first.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// A bitmap of 1 or 32 bits per pixel, filled from bits when given (rows of
// 2-byte multiples for 1 bit, 4 bytes per pixel for 32). Drawing into a
// 1-bit bitmap keeps full colour; it reports 1 bit per pixel.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A 32-bit uncompressed DIB section (only form supported). *bits receives the
// pixel memory, which is what GDI draws into: blue, green, red, alpha per
// pixel, rows bottom-up for a positive biHeight, top-down for a negative one.
// section and offset must be null and 0.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// Fills buffer with the object's description: BITMAP for a bitmap, LOGFONTA
// (A) or LOGFONTW (W) for a font. With a null buffer answers the size needed;
// otherwise the bytes written, 0 on failure.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectA(object, size, buffer); }

// ---- Blits -----------------------------------------------------------------

#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u
#define DSTINVERT 0x00550009u
#define PATCOPY 0x00F00021u
#define PATINVERT 0x005A0049u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Every blit clips against the destination's clip area and the source's
// pixels: the parts of the rectangles outside either are left alone.

// Copies (or combines, by the raster operation) width x height pixels.
// Overlapping source and destination in one bitmap copy as if through a
// temporary.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// As BitBlt with scaling (nearest pixel) from the source to the destination
// rectangle; negative sizes mirror.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop);
// Fills with the selected brush by a raster operation that uses no source.
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);

#define COLORONCOLOR 3
#define HALFTONE 4
// Recorded only; stretching always takes the nearest pixel.
int SetStretchBltMode(HDC hdc, int mode);

#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
static_assert(sizeof(BLENDFUNCTION) == 4);

// Source-over blending with scaling. With AC_SRC_ALPHA the source is
// premultiplied: dst = src' + dst * (255 - srcA') / 255 where src' is the
// source scaled by SourceConstantAlpha / 255; without it the constant alpha
// alone mixes the two. Negative sizes or an operation other than AC_SRC_OVER
// fail. Channels saturate at 255 (source colours above their alpha).
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                BLENDFUNCTION blend);

// ---- Shapes ----------------------------------------------------------------

// Fills right and bottom exclusive; a brush may be a system colour index + 1.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel frame inside the rectangle.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Outline with the pen, inside with the brush; right and bottom exclusive.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Lines with the current pen from the current position; LineTo leaves out
// its end point and makes it the current position.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC hdc, int x, int y);
// The colour written (alpha dropped), or CLR_INVALID outside the clip area.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// CLR_INVALID outside the drawing area.
COLORREF GetPixel(HDC hdc, int x, int y);

// ---- Fonts and text --------------------------------------------------------

#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

typedef struct tagLOGFONTA {
  LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: default
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
static_assert(sizeof(LOGFONTA) == 60);

typedef struct tagLOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
static_assert(sizeof(LOGFONTW) == 92);
typedef LOGFONTA LOGFONT;

// Every face is drawn with DejaVu Sans (bold from weight 600, oblique when
// italic). Escapement, orientation and width are kept but not applied.
HFONT CreateFontIndirectA(const LOGFONTA* font);
HFONT CreateFontIndirectW(const LOGFONTW* font);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face);
inline HFONT CreateFontIndirect(const LOGFONTA* font) { return CreateFontIndirectA(font); }
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                        DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                     outPrecision, clipPrecision, quality, pitchAndFamily, face);
}

typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *LPTEXTMETRICA;
typedef TEXTMETRICA TEXTMETRIC;
typedef LPTEXTMETRICA LPTEXTMETRIC;
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics);
inline BOOL GetTextMetrics(HDC hdc, LPTEXTMETRICA metrics) { return GetTextMetricsA(hdc, metrics); }

// Colours and modes answer the previous value (CLR_INVALID / 0 on failure).
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
#define TRANSPARENT 1
#define OPAQUE 2
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);

#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);

// Width and height (the font's cell height) of the first count characters.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
inline BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32A(hdc, text, count, size);
}

// Writes count characters at the point by the text alignment, anti-aliased
// in the text colour; in OPAQUE mode over a box of the background colour.
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
inline BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) { return TextOutA(hdc, x, y, text, count); }

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000
// Formats text in the rectangle: lines at "\n" (and, with DT_WORDBREAK, at
// word ends that do not fit), "&x" underlines x unless DT_NOPREFIX ("&&" is
// "&"), DT_END_ELLIPSIS ends a line that does not fit with "...".
// DT_VCENTER and DT_BOTTOM apply to DT_SINGLELINE. DT_CALCRECT only measures:
// it sets the rectangle's right and bottom. count -1: up to the NUL. Answers
// the height of the text, 0 on failure.
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
inline int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  return DrawTextA(hdc, text, count, rect, format);
}

// a * b / c rounded half away from zero, in 64 bits; -1 when c is 0 or the
// result does not fit.
int MulDiv(int a, int b, int c);
