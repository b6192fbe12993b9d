/*
 * Holds a named mutex while the service runs and makes the hidden window the main window.
 */
#include "QVDAKeysApp.h"

#include "QVDAKeys.h"

BOOL QVDAKeysApp::InitInstance() {
  mutex_ = CreateMutexA(nullptr, FALSE, kPedalMutexName);
  if (!mutex_) return FALSE;
  // An existing name still yields a valid handle, so only this error tells.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex_);
    mutex_ = nullptr;
    return FALSE;
  }
  auto* keys = new QVDAKeys();
  if (!keys->CreateHidden()) {
    delete keys;
    return FALSE;
  }
  m_pMainWnd = keys;
  return TRUE;
}

int QVDAKeysApp::ExitInstance() {
  if (mutex_) CloseHandle(mutex_);
  mutex_ = nullptr;
  return 0;
}
