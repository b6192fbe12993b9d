// The adapter: builds the interface's wave devices at start and follows the
// bus driver's online and offline calls.
#pragma once
#include "FixedWString.h"
#include "kcommon.h"

namespace ostrelin {

class Interrupter;

inline constexpr GUID IID_IAdapterCommon = {
    0x7EDA2950, 0xBF9F, 0x11D0, {0x87, 0x1F, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};

struct IAdapterCommon : IUnknown {
  virtual NTSTATUS InitZIZirov(PDEVICE_OBJECT deviceObject, PIRP irp) = 0;
};

class AudioBoss final : public IAdapterCommon, public HardwareSink, public UnknownBase {
 public:
  static NTSTATUS Create(AudioBoss** adapter, PUNKNOWN outer);
  OSTRELIN_FORWARD_UNKNOWN
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS InitZIZirov(PDEVICE_OBJECT deviceObject, PIRP irp) override;
  NTSTATUS BuildAudioChannels(ULONG count, ULONG bypassSync, bool capture);
  NTSTATUS CreateChannel(PDEVICE_OBJECT deviceObject, PIRP irp, ULONG first, ULONG offset, ULONG count,
                         ULONG bypassSync, bool capture);
  // count: the device's channels (a lone channel has no "-N" in its name).
  NTSTATUS GetNames(ULONG first, ULONG offset, bool capture, FixedWString* reference, FixedWString* friendly,
                    ULONG count = 2);
  ULONG GroupChannelCount(ULONG index, bool capture);

  BOOLEAN HardwareOnline() override;
  void HardwareOffline() override;

 private:
  explicit AudioBoss(PUNKNOWN outer);
  ~AudioBoss() override;

  Interrupter* interrupter_{};
  PDEVICE_OBJECT deviceObject_{};
  IRP startRequest_{};
  ULONG stereo_{};
  ApiStatus status_{};
  ULONG inputCount_{};
  ULONG outputCount_{};
};

// Registry: the driver's options and its devices' interface keys.
bool ReadOption(PCWSTR valueName);
NTSTATUS WriteInterfaceKeys(bool capture, FixedWString& referenceName, FixedWString& friendlyName);
void RemoveOppositeRegistration(bool capture, FixedWString& referenceName);

}  // namespace ostrelin
