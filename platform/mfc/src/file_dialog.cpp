// CFileDialog.
#include "mfc/file_dialog.h"

#include <cstring>

#include "mfc/app.h"

// Wraps the system's open and save dialogs. The constructor fills m_ofn with pointers to the
// object's own buffers, DoModal passes it to the system, and the getters then cut the name,
// extension or title out of the path written to file_. Those buffers must therefore stay in place
// as long as m_ofn is used.
CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : CDialog(0, parent), open_(openFileDialog) {
  if (filter) {
    // The class library's filter separates with '|'; the dialog takes NULs.
    filter_ = filter;
    for (char& c : filter_)
      if (c == '|') c = '\0';
    // The list ends with an empty string, so "Text|*.txt" becomes Text, NUL, *.txt and two NULs.
    filter_.push_back('\0');
    filter_.push_back('\0');
  }
  if (defaultExtension) defaultExtension_ = defaultExtension;
  if (fileName) {
    std::strncpy(file_, fileName, sizeof file_ - 1);
    // strncpy adds no terminator when the name fills the space.
    file_[sizeof file_ - 1] = 0;
  }
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.lpstrFile = file_;
  m_ofn.nMaxFile = sizeof file_;
  m_ofn.lpstrFileTitle = title_;
  m_ofn.nMaxFileTitle = sizeof title_;
  m_ofn.lpstrFilter = filter ? filter_.c_str() : nullptr;
  m_ofn.lpstrDefExt = defaultExtension ? defaultExtension_.c_str() : nullptr;
  m_ofn.Flags = flags | OFN_EXPLORER;
}

// Replaces the template-based loop of CDialog. A failure of the system dialog gives IDCANCEL, just
// like a cancel.
INT_PTR CFileDialog::DoModal() {
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  m_ofn.hwndOwner = owner && ::IsWindow(owner->m_hWnd) ? owner->m_hWnd : nullptr;
  BOOL chosen = open_ ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileName() const {
  const char* path = m_ofn.lpstrFile;
  // The offset is held within the path, so at worst the result is empty.
  return CString(path + std::min<size_t>(m_ofn.nFileOffset, std::strlen(path)));
}

CString CFileDialog::GetFileExt() const {
  const char* path = m_ofn.lpstrFile;
  size_t n = std::strlen(path);
  return CString(m_ofn.nFileExtension > 0 && m_ofn.nFileExtension <= n ? path + m_ofn.nFileExtension : "");
}

CString CFileDialog::GetFileTitle() const {
  std::string name = static_cast<LPCSTR>(GetFileName());
  // Only the last extension goes: "a.tar.gz" gives "a.tar".
  size_t dot = name.find_last_of('.');
  return CString(dot == std::string::npos ? name.c_str() : name.substr(0, dot).c_str());
}
