// The open and save file dialogs: a modal window of ours over the machine's
// folders, with the checks the flags ask for before it answers.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "win32/commdlg.h"
#include "win32/controls.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "zelq/ansi.h"
#include "zelq/automation.h"
#include "zelq/paths.h"
#include "zelq/resources.h"

namespace {

// Shows a modal file dialog and writes the chosen path back into the caller's OPENFILENAMEA.
// Choose clears the thread's error code, checks the structure and runs a FileDialog, whose Run
// builds the window and loops until End is called. Commands from the controls come through Proc to
// Command; Ok then either changes what Fill lists or checks the path and hands it to Answer, which
// fills the structure and ends the dialog. Dialog and caller share ANSI text, converted where a
// template, an automation description or the file system needs UTF-8.
thread_local DWORD t_error = 0;

struct FileType {
  std::string name;
  std::vector<std::string> patterns;
};

// "name\0a;b\0name\0c\0\0"
std::vector<FileType> ParseFilter(LPCSTR filter) {
  std::vector<FileType> types;
  if (!filter) return types;
  // An empty name ends the list, so each name must be followed by its pattern string.
  // "Text\0*.txt; *.log\0\0" gives one type with the patterns "*.txt" and "*.log".
  for (const char* p = filter; *p;) {
    FileType t;
    t.name = p;
    p += t.name.size() + 1;
    std::string patterns = p;
    p += patterns.size() + 1;
    size_t start = 0;
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      std::string one = patterns.substr(start, end - start);
      // Drops the blanks after a semicolon; a part of blanks alone becomes empty and is left out.
      one.erase(0, one.find_first_not_of(' '));
      if (!one.empty()) t.patterns.push_back(one);
      start = end + 1;
    }
    // A type without patterns would otherwise hide every file.
    if (t.patterns.empty()) t.patterns.push_back("*.*");
    types.push_back(std::move(t));
  }
  return types;
}

// Only ASCII letters are folded; other bytes must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Windows wildcards, without regard to case; "*.*" takes every name.
bool Matches(const char* pattern, const char* name) {
  // Without this, names with no dot, such as "README", would fail. The recursion passes here too,
  // so "a*.*" takes "abc".
  if (std::string(pattern) == "*.*") return true;
  if (!*pattern) return !*name;
  if (*pattern == '*') {
    // The star is tried against nothing first, then one more character each time, up to the end of
    // the name. For "*.txt" and "a.txt" the second try matches.
    for (const char* n = name;; ++n) {
      if (Matches(pattern + 1, n)) return true;
      if (!*n) return false;
    }
  }
  if (!*name) return false;
  if (*pattern != '?' && Lower(*pattern) != Lower(*name)) return false;
  return Matches(pattern + 1, name + 1);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A root such as "C:\" already ends in a backslash and must not get a second one.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

// Any name with a colon in second place counts, so "C:notes" is used as typed and not joined to
// the folder.
bool IsAbsolute(const std::string& name) {
  return (name.size() >= 2 && name[1] == ':') || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
}

zelq::DialogItem Item(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
  zelq::DialogItem i;
  i.className = cls;
  i.text = text;
  i.id = id;
  // Setting the style replaces DialogItem's default, so WS_VISIBLE has to be added back.
  i.style = style | WS_VISIBLE;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  return i;
}

class FileDialog {
 public:
  FileDialog(OPENFILENAMEA& ofn, bool save) : ofn_(ofn), save_(save), types_(ParseFilter(ofn.lpstrFilter)) {
    // nFilterIndex counts from 1 and filterIndex_ from 0. With three types, 2 becomes 1, and 0 or
    // 7 falls back to the first.
    filterIndex_ = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= types_.size() ? ofn.nFilterIndex - 1 : 0;
    folder_ = ofn.lpstrInitialDir && *ofn.lpstrInitialDir ? ofn.lpstrInitialDir
                                                          : zelq::AnsiFromUtf8(zelq::CurrentDirectory());
    // A folder in the initial file name wins over lpstrInitialDir.
    if (ofn.lpstrFile && *ofn.lpstrFile) {
      std::string initial = ofn.lpstrFile;
      size_t slash = initial.find_last_of("\\/");
      if (slash != std::string::npos) {
        // The root keeps its backslash: "C:\a.txt" gives "C:\", while "C:\dir\a.txt" gives
        // "C:\dir".
        folder_ = initial.substr(0, slash == 2 && initial[1] == ':' ? 3 : slash);
        initial = initial.substr(slash + 1);
      }
      initialName_ = initial;
    }
  }

  BOOL Run() {
    zelq::DialogTemplate t;
    t.caption = ofn_.lpstrTitle ? zelq::Utf8FromAnsi(ofn_.lpstrTitle) : save_ ? "Save As" : "Open";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = 280;
    t.cy = 180;
    t.items = {
        Item("Static", "Look in:", -1, SS_LEFT, 7, 9, 40, 8),
        Item("Static", "", FILE_FOLDER_ITEM, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 50, 9, 222, 8),
        Item("ListBox", "", FILE_LIST_ITEM, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 7, 22, 266, 94),
        Item("Static", "File &name:", -1, SS_LEFT, 7, 124, 50, 8),
        Item("Edit", "", FILE_NAME_ITEM, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 62, 122, 150, 12),
        Item("Static", "Files of &type:", -1, SS_LEFT, 7, 142, 50, 8),
        Item("ComboBox", "", FILE_TYPE_ITEM, WS_TABSTOP | CBS_DROPDOWNLIST, 62, 140, 150, 80),
        Item("Button", "Open as &read-only", FILE_READONLY_ITEM, WS_TABSTOP | BS_AUTOCHECKBOX, 62, 158, 120, 10),
        Item("Button", save_ ? "&Save" : "&Open", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 222, 121, 50, 14),
        Item("Button", "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 222, 139, 50, 14),
    };
    // The top-level window is the one to disable, so that nothing in it can be used while the
    // dialog is open, even if the caller named a child.
    HWND owner = ofn_.hwndOwner ? GetAncestor(ofn_.hwndOwner, GA_ROOT) : nullptr;
    // WM_INITDIALOG arrives inside this call, so the controls are filled by the time it returns.
    dialog_ = CreateDialogIndirectParamA(nullptr, &t, owner, Proc, reinterpret_cast<LPARAM>(this));
    if (!dialog_) {
      t_error = CDERR_INITIALIZATION;
      return FALSE;
    }
    // An owner that was disabled already, by another modal window perhaps, is left as it was.
    bool enableOwner = owner && IsWindowEnabled(owner);
    if (enableOwner) EnableWindow(owner, FALSE);
    struct Cleanup {
      HWND owner, dialog;
      bool enable;
      ~Cleanup() {
        // The owner is enabled before the dialog is destroyed, since Windows would otherwise
        // activate some other window.
        if (enable && IsWindow(owner)) EnableWindow(owner, TRUE);
        if (IsWindow(dialog)) DestroyWindow(dialog);
      }
    } cleanup{owner, dialog_, enableOwner};
    ShowWindow(dialog_, SW_SHOW);
    zelq::automation::Modal description = zelq::automation::DescribeDialog(dialog_);
    description.kind = zelq::automation::ModalKind::kFileDialog;
    description.text = zelq::Utf8FromAnsi(folder_);
    // The session's handler runs in this constructor, with the dialog already shown and filled, so
    // it can work on the controls before it replies.
    zelq::automation::ModalScope scope(description);
    if (scope.reply().answers()) {
      // An automated OK passes the same checks as a user's. If Ok does not accept the name, the
      // dialog stays open and the loop below runs.
      if (scope.reply().value() == IDOK)
        Ok();
      else
        End(FALSE);
    }
    MSG msg;
    while (!ended_ && IsWindow(dialog_)) {
      if (scope.Expired()) {
        End(FALSE);
        break;
      }
      // WM_QUIT is posted again for the caller's loop, and the dialog ends as if cancelled.
      if (!GetMessageA(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      scope.Count();
      if (!IsDialogMessageA(dialog_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    return result_;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_INITDIALOG) SetWindowLongPtrA(h, DWLP_USER, lp);
    auto* self = reinterpret_cast<FileDialog*>(GetWindowLongPtrA(h, DWLP_USER));
    // Some messages come before WM_INITDIALOG has stored the pointer; they get the default
    // handling.
    if (!self) return FALSE;
    switch (m) {
      case WM_INITDIALOG:
        // The create call has not returned yet, and Init needs the handle.
        self->dialog_ = h;
        self->Init();
        return TRUE;
      case WM_COMMAND:
        self->Command(LOWORD(wp), HIWORD(wp));
        return TRUE;
    }
    return FALSE;
  }

  void Init() {
    HWND types = GetDlgItem(dialog_, FILE_TYPE_ITEM);
    for (const FileType& t : types_) SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.name.c_str()));
    SendMessageA(types, CB_SETCURSEL, filterIndex_, 0);
    if (types_.empty()) EnableWindow(types, FALSE);
    HWND readOnly = GetDlgItem(dialog_, FILE_READONLY_ITEM);
    // A hidden box may still be checked here; Answer counts it only when visible.
    if (save_ || (ofn_.Flags & OFN_HIDEREADONLY)) ShowWindow(readOnly, SW_HIDE);
    SendMessageA(readOnly, BM_SETCHECK, (ofn_.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED, 0);
    SetDlgItemTextA(dialog_, FILE_NAME_ITEM, initialName_.c_str());
    Fill();
  }

  // The folder's subfolders ("[name]") and the files of the chosen type.
  void Fill() {
    SetDlgItemTextA(dialog_, FILE_FOLDER_ITEM, folder_.c_str());
    HWND list = GetDlgItem(dialog_, FILE_LIST_ITEM);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    std::string host = zelq::HostPathFromWindows(zelq::Utf8FromAnsi(folder_));
    // The parent entry stays on top because the sort below starts after it.
    std::vector<std::string> folders{"[..]"}, files;
    std::error_code ec;
    // With the error code a folder that cannot be opened lists just the parent entry instead of
    // throwing.
    for (const auto& e : std::filesystem::directory_iterator(host, ec)) {
      std::string name = zelq::AnsiFromUtf8(e.path().filename().string());
      if (e.is_directory(ec))
        folders.push_back("[" + name + "]");
      else if (Wanted(name))
        files.push_back(name);
    }
    auto noCase = [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](char x, char y) { return Lower(x) < Lower(y); });
    };
    std::sort(folders.begin() + 1, folders.end(), noCase);
    std::sort(files.begin(), files.end(), noCase);
    // The list box has no LBS_SORT, so entries keep this order: folders first, then files.
    for (const auto& f : folders) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    for (const auto& f : files) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  }

  bool Wanted(const std::string& name) const {
    // A wildcard typed by the user takes the place of the chosen type's patterns.
    if (!pattern_.empty()) return Matches(pattern_.c_str(), name.c_str());
    if (types_.empty()) return true;
    // The index is valid here, as it is below the number of types whenever there are any.
    for (const std::string& p : types_[filterIndex_].patterns)
      if (Matches(p.c_str(), name.c_str())) return true;
    return false;
  }

  void Command(WORD id, WORD code) {
    switch (id) {
      case IDOK:
        Ok();
        break;
      case IDCANCEL:
        End(FALSE);
        break;
      case FILE_TYPE_ITEM:
        if (code == CBN_SELCHANGE) {
          LRESULT i = SendDlgItemMessageA(dialog_, FILE_TYPE_ITEM, CB_GETCURSEL, 0, 0);
          if (i >= 0) filterIndex_ = static_cast<DWORD>(i);
          // Choosing a type drops a typed wildcard, which would otherwise keep hiding the type's
          // files.
          pattern_.clear();
          Fill();
        }
        break;
      case FILE_LIST_ITEM:
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
          std::string entry = Selected();
          // Fill puts folders in brackets, and they are removed again on entering: "[docs]"
          // becomes "docs".
          bool folder = entry.size() >= 2 && entry.front() == '[' && entry.back() == ']';
          // Ok reads the name box and not the list, so a selected file has to be copied there
          // first.
          if (code == LBN_SELCHANGE && !folder) SetDlgItemTextA(dialog_, FILE_NAME_ITEM, entry.c_str());
          if (code == LBN_DBLCLK) {
            if (folder)
              Enter(entry.substr(1, entry.size() - 2));
            else
              Ok();
          }
        }
        break;
    }
  }

  std::string Selected() const {
    HWND list = GetDlgItem(dialog_, FILE_LIST_ITEM);
    LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (i < 0) return {};
    // LB_GETTEXT also writes a terminating zero: for "notes" the length is 5 and the buffer 6, cut
    // back to 5 afterwards.
    std::string text(static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
  }

  void Enter(const std::string& name) {
    if (name == "..") {
      // Going up never removes the root: "C:\a\b" becomes "C:\a", then "C:\", which stays as it
      // is.
      size_t slash = folder_.find_last_of('\\');
      if (slash != std::string::npos && slash > 2)
        folder_.erase(slash);
      else if (folder_.size() > 3)
        folder_.erase(3);
    } else {
      folder_ = JoinPath(folder_, name);
    }
    Fill();
  }

  void Box(const std::string& text, UINT type) { MessageBoxA(dialog_, text.c_str(), save_ ? "Save As" : "Open", type); }

  // What OK does with the name box: a folder is entered, a wildcard filters,
  // a file is checked against the flags and then answered.
  void Ok() {
    char buffer[MAX_PATH * 2] = "";
    GetDlgItemTextA(dialog_, FILE_NAME_ITEM, buffer, sizeof buffer);
    std::string name = buffer;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Quotes around the whole name are removed, since they are not part of the path.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.empty()) return;
    if (HasWildcard(name)) {
      // The wildcard stays in force, in other folders too, until a type is chosen.
      pattern_ = name;
      Fill();
      return;
    }
    std::string path = IsAbsolute(name) ? name : JoinPath(folder_, name);
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Folders are looked for before the default extension is added, so typing "docs" enters that
    // folder even when the extension is "txt".
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      folder_ = path;
      SetDlgItemTextA(dialog_, FILE_NAME_ITEM, "");
      Fill();
      return;
    }
    std::string file = path.substr(path.find_last_of("\\/") + 1);
    // Any dot in the name keeps the extension off: with "txt", "notes" becomes "notes.txt" but
    // "notes.v2" is left alone. The attributes are read again because the path has changed.
    if (ofn_.lpstrDefExt && *ofn_.lpstrDefExt && file.find('.') == std::string::npos) {
      path += std::string(".") + ofn_.lpstrDefExt;
      attributes = GetFileAttributesA(path.c_str());
    }
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    bool readOnly = exists && (attributes & FILE_ATTRIBUTE_READONLY);
    std::string folder = path.substr(0, path.find_last_of("\\/"));
    // "C:" alone means the drive's current folder, so the root is spelled out as "C:\".
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    DWORD folderAttributes = GetFileAttributesA(folder.c_str());
    bool folderExists = folderAttributes != INVALID_FILE_ATTRIBUTES && (folderAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // Saving needs an existing folder whatever the flags say. This check and those below leave the
    // dialog open when they fail, so the user can correct the name.
    if ((ofn_.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) || save_) {
      if (!folderExists) {
        Box(path + "\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONWARNING);
        return;
      }
    }
    if (!save_ && (ofn_.Flags & OFN_FILEMUSTEXIST) && !exists) {
      Box(path + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING);
      return;
    }
    if (readOnly && (ofn_.Flags & OFN_NOREADONLYRETURN)) {
      Box(path + "\nThis file is set to read-only.\nTry again with a different file name.", MB_OK | MB_ICONWARNING);
      return;
    }
    if (save_ && exists && (ofn_.Flags & OFN_OVERWRITEPROMPT)) {
      // No is the default button, so a hasty Enter does not replace the file.
      int answer = MessageBoxA(dialog_, (path + " already exists.\nDo you want to replace it?").c_str(), "Save As",
                               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
      if (answer != IDYES) return;
    }
    Answer(path);
  }

  void Answer(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // The terminating zero needs room as well: "C:\a.txt" has 8 characters and takes a buffer of
    // 9.
    if (!ofn_.lpstrFile || path.size() + 1 > ofn_.nMaxFile) {
      // The buffer's first bytes tell the size it needs.
      if (ofn_.lpstrFile && ofn_.nMaxFile >= 2) {
        // The size has to fit a WORD, so longer ones are given as 65535.
        WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
        std::memcpy(ofn_.lpstrFile, &need, sizeof need);
      }
      t_error = FNERR_BUFFERTOOSMALL;
      End(FALSE);
      return;
    }
    std::memcpy(ofn_.lpstrFile, path.c_str(), path.size() + 1);
    ofn_.nFileOffset = static_cast<WORD>(nameAt);
    // For "C:\dir\a.txt" the name starts at 7 and the extension at 9. Without a dot in the name
    // the extension offset points at the terminating zero; a dot in a folder's name does not
    // count.
    ofn_.nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < nameAt ? path.size() : dot + 1);
    if (ofn_.lpstrFileTitle && ofn_.nMaxFileTitle > 0) {
      std::string title = path.substr(nameAt);
      // A title that is too long is cut but still terminated: a buffer of 4 gets "a.t" from
      // "a.txt".
      size_t n = std::min<size_t>(title.size(), ofn_.nMaxFileTitle - 1);
      std::memcpy(ofn_.lpstrFileTitle, title.data(), n);
      ofn_.lpstrFileTitle[n] = 0;
    }
    ofn_.nFilterIndex = types_.empty() ? 0 : filterIndex_ + 1;
    bool readOnlyChecked = IsWindowVisible(GetDlgItem(dialog_, FILE_READONLY_ITEM)) &&
                           IsDlgButtonChecked(dialog_, FILE_READONLY_ITEM) == BST_CHECKED;
    // The flag is both input and output: it is cleared unless the user could see the box and it
    // was checked.
    ofn_.Flags = readOnlyChecked ? ofn_.Flags | OFN_READONLY : ofn_.Flags & ~static_cast<DWORD>(OFN_READONLY);
    // With the default extension "txt", "a.log" sets the flag and "A.TXT" does not. A name that
    // only begins with a dot has no extension for this test.
    if (ofn_.lpstrDefExt && dot != std::string::npos && dot > nameAt &&
        !SameNoCase(path.substr(dot + 1), ofn_.lpstrDefExt))
      ofn_.Flags |= OFN_EXTENSIONDIFFERENT;
    End(TRUE);
  }

  // The window is not destroyed here; Cleanup does that when Run returns. The empty message makes
  // a waiting GetMessage return, so the loop sees ended_ even when the command was sent rather
  // than posted.
  void End(BOOL result) {
    result_ = result;
    ended_ = true;
    PostMessageA(nullptr, WM_NULL, 0, 0);
  }

  // The caller's own structure, written to only by Answer.
  OPENFILENAMEA& ofn_;
  bool save_;
  std::vector<FileType> types_;
  // Counts from 0, unlike nFilterIndex.
  DWORD filterIndex_ = 0;
  // A Windows path in ANSI; Fill converts it to a path of the host.
  std::string folder_;
  std::string initialName_;
  std::string pattern_;
  HWND dialog_ = nullptr;
  bool ended_ = false;
  BOOL result_ = FALSE;
};

BOOL Choose(LPOPENFILENAMEA ofn, bool save) {
  // Cleared on each call, so after a cancel CommDlgExtendedError gives 0 and the caller can tell
  // it from a failure.
  t_error = 0;
  // A larger structure is accepted; a null pointer gets the same error as one that is too small.
  if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEA)) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  FileDialog dialog(*ofn, save);
  return dialog.Run();
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return Choose(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return Choose(ofn, true); }
DWORD CommDlgExtendedError() { return t_error; }
