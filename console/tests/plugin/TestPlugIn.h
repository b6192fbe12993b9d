// The test plug-in's classes and the functions through which it reports to
// the test program (which defines them).
#pragma once
#include "DorvelPlugInApi.h"

// {C0DE5A01-4B1E-4E7A-9C3D-000000000001} and on: the last byte tells them apart.
constexpr CLSID TestPlugInClass(uint8_t n) { return {0xC0DE5A01, 0x4B1E, 0x4E7A, {0x9C, 0x3D, 0, 0, 0, 0, 0, n}}; }
// Answers version 1 and its name.
inline constexpr CLSID CLSID_SurfaceA = TestPlugInClass(1);
inline constexpr CLSID CLSID_SurfaceB = TestPlugInClass(2);
// Answers version 2.
inline constexpr CLSID CLSID_SurfaceVersion2 = TestPlugInClass(3);
// Refuses to be asked for its class id as an interface.
inline constexpr CLSID CLSID_SurfaceNoClassQI = TestPlugInClass(4);
// Throws out of Idle.
inline constexpr CLSID CLSID_SurfaceThrower = TestPlugInClass(5);

extern "C" {
// One line per call: "<plug-in> <call>[ <arguments>]"; plug-ins are A, B,
// V2, NoQI and Thrower.
void TestPlugIn_Log(const char* line);
// The name the plug-in answers in Query; null for its own ("Surface A", ...).
const char* TestPlugIn_Name(const char* plugIn);
// Called by Start, Stop, Idle and Notify after they are logged, so that a
// test can call the host back.
void TestPlugIn_Script(const char* plugIn, const char* call, DorvelPlugInApi::DorvelPlugInHost* host);
}
