// Conversions between UTF-16 and the 8-bit code pages.
//
// The ANSI code page (CP_ACP) is Windows-1252: one byte is one character, so
// n characters always take n bytes. Every byte converts to a character and
// back unchanged (the five unassigned bytes of 0x80-0x9F stand for the C1
// controls of the same value). A character that code page lacks becomes the
// default character, '?'; there is no best-fit mapping.
#pragma once
#include "win32/types.h"

#define CP_ACP 0
#define CP_UTF8 65001

// Converts count bytes (-1: through the terminating NUL, which is converted
// too) into out. With outCount 0 answers the number of UTF-16 units needed;
// otherwise the number written, or 0 with ERROR_INSUFFICIENT_BUFFER when out
// is too small. Invalid UTF-8 becomes U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int count, LPWSTR out, int outCount);
// The other way, with the same count protocol. defaultChar replaces '?' and
// usedDefaultChar tells whether a replacement happened (CP_ACP only: both must
// be null for CP_UTF8). A lone surrogate becomes U+FFFD in UTF-8.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int count, LPSTR out, int outCount,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);
