// The pedal service's hidden window: it holds the service's driver client
// registration while an interface is there and turns the pedal's
// notifications into keystrokes.
//
// A device-interface arrival of the pedal's class (and the window's
// creation) asks for the registration to open; the driver's offline
// notification without a key asks for it to close; the 500 ms timer does
// what was asked. Keystrokes are sent on the driver session's worker thread
// while the notification is delivered.
#pragma once
#include <cstdint>
#include <memory>

#include "ConfigClasses.h"
#include "PedalKeys.h"
#include "PendingAction.h"
#include "mfc/afxwin.h"

inline constexpr char kPedalWindowTitle[] = "ZELQ FireWire Pedal Service";

class QVDAKeys : public CWnd {
 public:
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr UINT kTimerMs = 500;

  // sink: where keystrokes go; null for the machine's keyboard input. It
  // must outlive the window.
  explicit QVDAKeys(KeySink* sink = nullptr);
  ~QVDAKeys() override;

  // Creates the hidden top-level window. False when it (or its device
  // notification) cannot be had; the caller then still owns the object.
  // Once created, the object deletes itself after its window is destroyed.
  BOOL CreateHidden();

  // The driver's notification, on the session's worker thread. context is
  // the window object.
  static uint32_t OnPedalNotification(void* context, uint32_t flags, uint32_t keyParameter, uint32_t keyWord);
  // Types the key combination of a pedal edge: modifiers from bits 0-2 of
  // the key word (Ctrl, Alt, Shift), the key from bits 8-15. Nothing for a
  // key parameter of 0.
  void DoKeyNotification(uint32_t keyParameter, uint32_t keyWord);
  // One key down or up, with the key's own scan code.
  void DoKeyStroke(uint8_t virtualKey, bool down, bool extended = false);

  bool RegistrationOpen() const { return registration_ != nullptr; }
  bool OldKeyboardPath() const { return oldKeyboardPath_; }

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnDeviceChange(UINT event, DWORD_PTR data) override;
  BOOL OnQueryEndSession() override;
  void PostNcDestroy() override;

 private:
  void OpenRegistration();
  void CloseRegistration();

  CallbackDescriptor descriptor_;
  std::unique_ptr<ClientRegistration> registration_;
  bool oldKeyboardPath_;
  PendingAction pending_;
  UINT_PTR timer_ = 0;
  HDEVNOTIFY deviceNotify_ = nullptr;
  bool created_ = false;
  std::unique_ptr<SystemKeySink> systemKeys_;
  KeySink* keys_;
};
