// The interface between the console and control-surface plug-ins: in-process
// COM servers listed in the registry that drive a hardware control surface.
//
// The plug-in implements DorvelPlugIn (a COM interface); the console hands it
// its DorvelPlugInHost, a plain abstract class, through which it reads and
// changes the mixer. Records are little-endian with fixed offsets, as plug-ins
// built apart from the console read them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unknwn.h"

namespace DorvelPlugInApi {

// {5D2C8E47-9A31-4F6B-B0E4-2C7A91D3F658}
inline constexpr IID IID_DorvelPlugIn = {0x5D2C8E47, 0x9A31, 0x4F6B, {0xB0, 0xE4, 0x2C, 0x7A, 0x91, 0xD3, 0xF6, 0x58}};

inline constexpr int32_t kPlugInApiVersion = 1;
inline constexpr size_t kTextSize = 64;

// Scopes of a record, and their kinds (one bit each).
enum Scope : uint32_t {
  kScopeInput = 1,
  kScopeBus = 2,
  kScopePlugIn = 4,
  kScopeHost = 8,
};

enum InputKind : uint32_t {
  kInputCapabilities = 1,
  kInputTrim = 2,  // knob position 64..255
  kInputBoost = 4,
  kInputLevel = 8,  // +4/-10 level, or the 20 dB pad (notified 0 or 64)
  kInputPan = 16,   // 0..128, 64 centre
  kInputSolo = 32,  // 0 or 2
  kInputMute = 64,
  kInputFader = 128,  // gain 0..0x8000
  kInputNameDriver = 256,
  kInputNameLong = 512,
  kInputNameShort = 1024,
  kInputCount = 2048,
  kInputPhase = 4096,
};

enum BusKind : uint32_t {
  kBusDestination = 1,  // 0 disabled, k the driver's destination k - 1
  kBusMute = 2,         // 0 or 16
  kBusLevel = 4,        // gain 0..0x8000
  kBusCaption = 8,
  kBusInterfaceName = 16,
  kBusCount = 64,
  kBusTalkback = 128,
  kBusListenback = 256,
  kBusTalkbackLink = 512,
  kBusModifiers = 1024,  // bit 0 Shift, bit 1 Ctrl, bit 2 all buses
};

enum PlugInKind : uint32_t { kPlugInName = 1 };
enum HostKind : uint32_t { kHostRefresh = 1, kHostConfigure = 2, kHostSelectBus = 4 };

// A parameter asked for or set: scope, kind, where, and the value or text.
struct SurfaceParameter {
  uint32_t scope;
  uint32_t kind;
  int32_t bus;      // 0-based
  int32_t channel;  // mixer input, 0-based
  int32_t value;
  char text[kTextSize];  // NUL-terminated, zero-filled
};

class DorvelPlugInHost;

// A change or a command sent to a plug-in, valid during the call only.
struct SurfaceNotification {
  DorvelPlugInHost* host;
  SurfaceParameter p;
  uint32_t pad;  // not set by the host
};

static_assert(sizeof(SurfaceParameter) == 84);
static_assert(offsetof(SurfaceParameter, kind) == 4 && offsetof(SurfaceParameter, bus) == 8 &&
              offsetof(SurfaceParameter, channel) == 12 && offsetof(SurfaceParameter, value) == 16 &&
              offsetof(SurfaceParameter, text) == 20);
static_assert(sizeof(SurfaceNotification) == 96);
static_assert(offsetof(SurfaceNotification, p) == 8 && offsetof(SurfaceNotification, pad) == 92);

// What a plug-in calls, on the console's UI thread only. No virtual
// destructor: plug-ins see exactly these three slots.
class DorvelPlugInHost {
 public:
  // Always kPlugInApiVersion.
  virtual int32_t GetApiVersion() = 0;
  // Fills in the value or the text; false when the request is not answered.
  virtual bool GetParameter(SurfaceParameter* parameter) = 0;
  // Changes the mixer; false when nothing was changed (see PlugInHost).
  virtual bool SetParameter(SurfaceParameter* parameter) = 0;

 protected:
  ~DorvelPlugInHost() = default;
};

// What a plug-in offers. Results of Start to Query are not used.
struct DorvelPlugIn : IUnknown {
  // Must be kPlugInApiVersion, or the plug-in is released unused.
  virtual int32_t GetApiVersion() = 0;
  // Start driving the surface.
  virtual HRESULT Start(DorvelPlugInHost* host) = 0;
  // Stop and let the surface go (may come without a Start).
  virtual HRESULT Stop(DorvelPlugInHost* host) = 0;
  // Periodic work; may call GetParameter and SetParameter.
  virtual HRESULT Idle(DorvelPlugInHost* host) = 0;
  // A parameter change or a host command.
  virtual HRESULT Notify(SurfaceNotification* notification) = 0;
  // Fills the text (its name for scope 4, kind 1).
  virtual HRESULT Query(SurfaceNotification* notification) = 0;
};

}  // namespace DorvelPlugInApi
