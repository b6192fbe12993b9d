// Asks for a console settings file (".dvf") in the standard file dialog and
// makes a settings stream on it: for loading over an existing file, for
// saving a new one that replaces the old whole once the stream is finished
// and closed (see WinStream::ReplaceWhole). The caller opens, uses and
// closes it.
#pragma once
#include <memory>

class CWnd;
class WinStream;

class LoadSaveDlg {
 public:
  // Shows the open (load) or save dialog at once; a save asks before it
  // replaces an existing file. Cancelled: no stream, and no file is made.
  // Without a parent the main window owns the file dialog.
  explicit LoadSaveDlg(bool load, CWnd* parent = nullptr);
  // Deletes the stream unless the caller took it.
  virtual ~LoadSaveDlg();
  LoadSaveDlg(const LoadSaveDlg&) = delete;
  LoadSaveDlg& operator=(const LoadSaveDlg&) = delete;

  // The stream on the chosen file (not yet open), or null when cancelled.
  WinStream* Stream() const { return stream_.get(); }
  // Hands the stream over to the caller.
  std::unique_ptr<WinStream> TakeStream() { return std::move(stream_); }

 private:
  std::unique_ptr<WinStream> stream_;
};
