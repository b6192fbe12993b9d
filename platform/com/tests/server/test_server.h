// The classes of the tests' in-process server.
#pragma once
#include "unknwn.h"

// {6B1D0C4A-20E4-4C5E-9F31-0A7B52C3D901}: objects with ITestValue.
inline constexpr CLSID CLSID_TestValue = {0x6B1D0C4A, 0x20E4, 0x4C5E, {0x9F, 0x31, 0x0A, 0x7B, 0x52, 0xC3, 0xD9, 0x01}};
// {6B1D0C4A-20E4-4C5E-9F31-0A7B52C3D9FF}: registered, but the server does
// not make it.
inline constexpr CLSID CLSID_NotServed = {0x6B1D0C4A, 0x20E4, 0x4C5E, {0x9F, 0x31, 0x0A, 0x7B, 0x52, 0xC3, 0xD9, 0xFF}};
// {0E96A1B2-7D3C-4F08-8A65-14C2B9E0F377}
inline constexpr IID IID_ITestValue = {0x0E96A1B2, 0x7D3C, 0x4F08, {0x8A, 0x65, 0x14, 0xC2, 0xB9, 0xE0, 0xF3, 0x77}};

struct ITestValue : IUnknown {
  virtual int32_t Value() = 0;
};
