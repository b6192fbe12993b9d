/*
 * Asks for a .dvf path and opens a stream on it, all within the constructor. After a cancel
 * stream_ stays unset, so its absence is how a caller can tell.
 */
#include "LoadSaveDlg.h"

#include "WinStream.h"
#include "mfc/file_dialog.h"

namespace {
constexpr char kExtension[] = "dvf";
constexpr char kFilter[] = "ZELQ Dorvel files FW (*.dvf)|*.dvf||";
// WinStream's open flags: the file must exist; create or empty it.
constexpr uint32_t kOpenExisting = 0;
constexpr uint32_t kCreate = 0x1000;
}  // namespace

LoadSaveDlg::LoadSaveDlg(bool load, CWnd* parent) {
  // Only a save prompts before overwriting, because kCreate empties an existing file.
  const DWORD flags = OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | (load ? 0 : OFN_OVERWRITEPROMPT);
  CFileDialog chooser(load ? TRUE : FALSE, kExtension, nullptr, flags, kFilter, parent);
  if (chooser.DoModal() != IDOK) return;
  stream_ = std::make_unique<WinStream>(chooser.GetPathName(), load ? kOpenExisting : kCreate);
  if (!load) stream_->ReplaceWhole();
}

LoadSaveDlg::~LoadSaveDlg() = default;
