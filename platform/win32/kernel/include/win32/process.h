// Starting programs and watching them end.
//
// A Windows image name maps to a program of ours through the machine's image
// table (see zelq/process.h); the program is started with the Windows command
// line split into its arguments as the C runtime splits it, and finds the
// command line itself, verbatim, through GetCommandLine and its image's
// Windows path through GetModuleFileName. The child works on the same
// machine (ZELQ_ROOT), in the starter's current directory unless told
// otherwise.
#pragma once
#include "win32/types.h"

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100
#define NORMAL_PRIORITY_CLASS 0x00000020
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif

// Starts a program. Without an application name the image is the command
// line's first token: a quoted name as it is; an unquoted one is tried at
// each blank in turn ("C:\Program Files\x.exe" first as "C:\Program.exe"),
// with ".exe" added to a file name that has no extension. Only the file name
// counts: an image the table does not map fails with ERROR_FILE_NOT_FOUND.
// The handles in *information can be waited on (signalled once the program
// has ended) and must be closed. Standard handles are not passed: the child
// shares the starter's output, for diagnostics. The show state of the
// startup information reaches the child. An environment block is not
// supported (ERROR_NOT_SUPPORTED); currentDirectory must be an existing
// folder (ERROR_DIRECTORY otherwise). A bare image name is reported to the
// child as a program of the system folder.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION information);
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION information);

// Starts a program as CreateProcess does, not waited for. Answers a number
// above 31 when it started, else the error: ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_BAD_FORMAT, or 0.
UINT WinExec(LPCSTR commandLine, UINT show);

// STILL_ACTIVE while the process runs, then its exit code. A process killed
// by a signal ends with the code Windows gives the matching fault
// (0xC0000005 for a segmentation fault, 3 for an abort, else 1).
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// The command line this program was started with: verbatim when a program of
// ours started it, else its arguments joined and quoted the Windows way.
// Stays valid for the life of the process.
LPSTR GetCommandLineA();
LPWSTR GetCommandLineW();
