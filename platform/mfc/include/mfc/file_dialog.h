// The class library's file dialog over GetOpenFileName/GetSaveFileName.
#pragma once
#include <string>

#include "mfc/dialog.h"

class CFileDialog : public CDialog {
 public:
  // `filter` is "name|patterns|name|patterns||"; `fileName` the initial
  // name. The dialog's owner is `parent`, else the application's main window.
  explicit CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                       CWnd* parent = nullptr);
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK with a name chosen, IDCANCEL otherwise.
  INT_PTR DoModal() override;

  CString GetPathName() const { return CString(m_ofn.lpstrFile); }
  // The name without its folder; its extension; the name without the extension.
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

  OPENFILENAMEA m_ofn{};

 private:
  BOOL open_;
  std::string filter_, defaultExtension_;
  char file_[MAX_PATH * 2] = "";
  char title_[MAX_PATH] = "";
};
