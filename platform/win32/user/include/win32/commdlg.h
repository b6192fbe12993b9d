// The common file dialogs: choosing a file to open or a name to save under.
// Included by windows.h.
//
// The dialog is a modal window of ours: a folder list, a file-name box, the
// filter's types, the read-only box. An automation session
// (zelq/automation.h) sees it as a ModalKind::kFileDialog whose window is the
// dialog: a handler may set the name box (FILE_NAME_ITEM) and answer IDOK,
// which then goes through the same checks as the OK button, or IDCANCEL.
#pragma once
#include "win32/user.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of "name\0patterns\0" ended by another \0; patterns separated by ';'
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based; 0 takes the first
  LPSTR lpstrFile;     // in: an initial name (may be empty); out: the full path chosen
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;  // out: the name without its folder
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;  // appended (with its dot) to a name typed without an extension
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} OPENFILENAMEA, *LPOPENFILENAMEA;
typedef OPENFILENAMEA OPENFILENAME;
typedef LPOPENFILENAMEA LPOPENFILENAME;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

// Answers of CommDlgExtendedError.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_BUFFERTOOSMALL 0x3003

// The dialog's items, for automation.
#define FILE_LIST_ITEM 1120
#define FILE_NAME_ITEM 1152
#define FILE_TYPE_ITEM 1136
#define FILE_READONLY_ITEM 1040
#define FILE_FOLDER_ITEM 1088

// TRUE with the chosen path in lpstrFile; FALSE when cancelled or failed
// (CommDlgExtendedError tells which: 0 for cancelled).
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
inline BOOL GetOpenFileName(LPOPENFILENAMEA ofn) { return GetOpenFileNameA(ofn); }
inline BOOL GetSaveFileName(LPOPENFILENAMEA ofn) { return GetSaveFileNameA(ofn); }
DWORD CommDlgExtendedError();
