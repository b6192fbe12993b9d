#include "QVDAKeys.h"

#include <cstddef>
#include <cstring>

#include "PedalInterfaceClass.h"
#include "RecordDispatch.h"

namespace {

// The filter the window registers: a device-interface record of 60 bytes,
// the rest zero.
constexpr DWORD kFilterSize = 60;

bool OldKeyboardPathOfThisWindows() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwMajorVersion <= 4;
}

}  // namespace

QVDAKeys::QVDAKeys(KeySink* sink)
    : descriptor_{CallbackAddress(&QVDAKeys::OnPedalNotification), ApiAddress(this), 0},
      oldKeyboardPath_(OldKeyboardPathOfThisWindows()),
      keys_(sink) {
  if (!keys_) {
    systemKeys_ = std::make_unique<SystemKeySink>(oldKeyboardPath_);
    keys_ = systemKeys_.get();
  }
}

QVDAKeys::~QVDAKeys() {
  // Ends the session and joins its worker before anything it may still be
  // using goes.
  CloseRegistration();
}

BOOL QVDAKeys::CreateHidden() {
  if (!CreateEx(0, AfxRegisterWndClass(0), kPedalWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr))
    return FALSE;
  created_ = true;
  return TRUE;
}

int QVDAKeys::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  alignas(DEV_BROADCAST_DEVICEINTERFACE_A) uint8_t filter[kFilterSize] = {};
  DEV_BROADCAST_DEVICEINTERFACE_A header{};
  header.dbcc_size = kFilterSize;
  header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  header.dbcc_classguid = kPedalInterfaceClass;
  std::memcpy(filter, &header, offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name));
  deviceNotify_ = RegisterDeviceNotificationA(m_hWnd, filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!deviceNotify_) return -1;
  timer_ = SetTimer(kTimerId, kTimerMs);
  pending_.RequestOpen();
  return 0;
}

void QVDAKeys::OnDestroy() {
  if (timer_) KillTimer(timer_);
  timer_ = 0;
  if (deviceNotify_) UnregisterDeviceNotification(deviceNotify_);
  deviceNotify_ = nullptr;
  CWnd::OnDestroy();
  PostQuitMessage(0);
}

void QVDAKeys::PostNcDestroy() {
  CloseRegistration();
  if (created_) delete this;
}

void QVDAKeys::OnTimer(UINT_PTR id) {
  if (timer_ != 0 && id == timer_) {
    switch (pending_.Take()) {
      case PendingAction::kOpen:
        OpenRegistration();
        break;
      case PendingAction::kClose:
        CloseRegistration();
        break;
      case PendingAction::kReopen:
        CloseRegistration();
        OpenRegistration();
        break;
      case PendingAction::kNone:
        break;
    }
  }
  CWnd::OnTimer(id);
}

BOOL QVDAKeys::OnDeviceChange(UINT event, DWORD_PTR data) {
  auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (event == DBT_DEVICEARRIVAL && header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
    pending_.RequestOpen();
  return TRUE;
}

BOOL QVDAKeys::OnQueryEndSession() { return TRUE; }

void QVDAKeys::OpenRegistration() {
  if (registration_) return;
  // A failure stays unseen; the next arrival tries again.
  try {
    registration_ = std::make_unique<ClientRegistration>(descriptor_, !oldKeyboardPath_, FailureBoxes::Silent);
  } catch (...) {
    // Nothing to show from a hidden service; registration_ stays empty.
  }
}

void QVDAKeys::CloseRegistration() {
  // The registration's end joins the worker, which may be typing.
  registration_.reset();
}

uint32_t QVDAKeys::OnPedalNotification(void* context, uint32_t flags, uint32_t keyParameter, uint32_t keyWord) {
  auto* self = static_cast<QVDAKeys*>(context);
  if ((flags & NotifyOffline) && keyParameter == 0) self->pending_.RequestClose();
  if (flags & NotifyPedalKey) {
    try {
      self->DoKeyNotification(keyParameter, keyWord);
    } catch (...) {
      // A key that cannot be typed is lost; the session's worker must go on.
    }
  }
  return 0;
}

void QVDAKeys::DoKeyNotification(uint32_t keyParameter, uint32_t keyWord) {
  if (keyParameter == 0) return;
  const uint8_t modifiers[] = {kVkControl, kVkAlt, kVkShift};
  const uint8_t key = static_cast<uint8_t>(keyWord >> 8);
  // Bit 24 of the captured key message marks an extended key.
  const bool extended = (keyParameter >> 24) & 1;
  for (int i = 0; i < 3; ++i)
    if (keyWord & (1u << i)) DoKeyStroke(modifiers[i], true);
  DoKeyStroke(key, true, extended);
  DoKeyStroke(key, false, extended);
  for (int i = 0; i < 3; ++i)
    if (keyWord & (1u << i)) DoKeyStroke(modifiers[i], false);
}

void QVDAKeys::DoKeyStroke(uint8_t virtualKey, bool down, bool extended) {
  // The key message carries the key's own scan code, not its virtual key.
  uint8_t scan = static_cast<uint8_t>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
  keys_->Key(virtualKey, scan, extended, down);
}
