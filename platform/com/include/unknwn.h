// The base interfaces of in-process COM: IUnknown and IClassFactory, the
// HRESULT codes the COM calls answer, and the types of class and interface
// ids.
//
// Interfaces are C++ classes of pure virtual functions; an object hands out
// pointers to them and counts references. Servers and their callers are
// built with the same compiler, so the virtual tables agree.
#pragma once
#include "win32/errors.h"
#include "win32/guid.h"
#include "win32/types.h"

typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define S_FALSE (static_cast<HRESULT>(1L))
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002L))
#define E_POINTER (static_cast<HRESULT>(0x80004003L))
#define E_UNEXPECTED (static_cast<HRESULT>(0x8000FFFFL))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000EL))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110L))
#define CLASS_E_CLASSNOTAVAILABLE (static_cast<HRESULT>(0x80040111L))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154L))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0L))
#define CO_E_CLASSSTRING (static_cast<HRESULT>(0x800401F3L))
#define CO_E_DLLNOTFOUND (static_cast<HRESULT>(0x800401F8L))
#define CO_E_ERRORINDLL (static_cast<HRESULT>(0x800401F9L))
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106L))

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
  // Stores an interface of the object with one reference taken, or null and
  // E_NOINTERFACE.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  // Count of references after the call (for diagnostics only).
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
  // Creates an object of the factory's class and stores its interface iid.
  // outer is the aggregating object; servers here refuse aggregation.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  // Keeps the server loaded while locked.
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// The two functions an in-process server exports with C linkage.
extern "C" {
// The class factory of clsid as interface iid.
typedef HRESULT (*DllGetClassObjectFunction)(REFCLSID clsid, REFIID iid, void** object);
// S_OK when no object and no lock is left, so the server may be unloaded.
typedef HRESULT (*DllCanUnloadNowFunction)();
}
