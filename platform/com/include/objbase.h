// In-process COM: apartments, class ids as text and object creation.
//
// An apartment is per thread: CoInitializeEx opens it and counts, the
// matching CoUninitialize closes it. CoCreateInstance finds the class's
// server under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (default value,
// the server's Windows path), loads it once per apartment and asks its
// class factory for the object. Only an absolute path of a file that exists
// on the machine is loaded; anything else answers CO_E_DLLNOTFOUND.
#pragma once
#include "unknwn.h"

// Apartment kinds of CoInitializeEx.
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

// Server contexts of CoCreateInstance; only in-process servers exist here.
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// S_OK when it opens the thread's apartment, S_FALSE when it was open already
// (counted either way), RPC_E_CHANGED_MODE (not counted) when it is open in
// the other kind. reserved must be null.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
inline HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
// Closes one opening; the last one unloads the apartment's servers that
// answer S_OK to DllCanUnloadNow (the others stay loaded). Nothing when the
// apartment is not open.
void CoUninitialize();
// Unloads the servers of the thread's apartment that may be unloaded.
void CoFreeUnusedLibraries();

// Creates an object of clsid and stores its interface iid in *object (null on
// failure). CO_E_NOTINITIALIZED without an apartment, REGDB_E_CLASSNOTREG
// when the class is not registered for an in-process context asked for,
// CO_E_DLLNOTFOUND for a server path that is not absolute or does not exist,
// CO_E_ERRORINDLL when the file is not a server, else the factory's answer.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in either letter case; else
// CO_E_CLASSSTRING and GUID_NULL.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
inline HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return CLSIDFromString(text, iid); }
// The braced upper-case form with its terminator into text (capacity in
// characters); the characters written with the terminator (39), or 0 when
// they do not fit.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);
