// Files, folders and the devices opened through the file name space.
//
// File names are Windows paths of the simulated machine (see zelq/paths.h);
// the "A" forms take Windows-1252 names.
#pragma once
#include "win32/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

// "\\.\NAME" opens the device NAME (see zelq/device.h); any other name is a
// file of the simulated machine.
//
// For a file: the disposition decides what happens to an existing or missing
// file (CREATE_NEW fails with ERROR_FILE_EXISTS on an existing one;
// CREATE_ALWAYS and OPEN_ALWAYS succeed on one with ERROR_ALREADY_EXISTS as
// the last error, else 0; OPEN_EXISTING and TRUNCATE_EXISTING fail on a missing
// one with ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when its folder is
// missing too). The share mode holds for every process of the machine: an
// open whose access another handle does not share, or that does not share
// the access another handle has, fails with ERROR_SHARING_VIOLATION. A
// handle's share claim ends when it is closed or its process ends.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);

// Reads up to count bytes at the file position; at the end of the file the
// call succeeds with 0 bytes. Needs GENERIC_READ. Synchronous only: an
// OVERLAPPED is refused (ERROR_INVALID_PARAMETER).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD bytesRead, LPOVERLAPPED overlapped);
// Writes count bytes at the file position. Needs GENERIC_WRITE; a full disk
// fails with ERROR_DISK_FULL after writing what fitted.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
// Moves the file position and answers its low 32 bits (the high ones go to
// *distanceHigh). With distanceHigh null the distance is a signed 32-bit value
// and the new position must fit in 32 bits. A position before the start fails
// with ERROR_NEGATIVE_SEEK. On success the last error is 0, so that a low part
// of INVALID_SET_FILE_POINTER can be told from a failure.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
// The file's size: low 32 bits answered, high ones in *sizeHigh. On success
// the last error is 0.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Cuts or extends the file at the file position. Needs GENERIC_WRITE.
BOOL SetEndOfFile(HANDLE file);
// Writes the file's data through to the disk. Needs GENERIC_WRITE.
BOOL FlushFileBuffers(HANDLE file);

// Deletes a file: ERROR_ACCESS_DENIED for a folder or a read-only file,
// ERROR_SHARING_VIOLATION while a handle without FILE_SHARE_DELETE is open.
BOOL DeleteFileA(LPCSTR name);
BOOL DeleteFileW(LPCWSTR name);
// Renames a file or folder, across folders too. An existing target fails
// with ERROR_ALREADY_EXISTS unless MOVEFILE_REPLACE_EXISTING is given; a
// folder or read-only file is never replaced, nor a file a handle without
// FILE_SHARE_DELETE holds (ERROR_ACCESS_DENIED). A source held by such a
// handle fails with ERROR_SHARING_VIOLATION. A file goes to another drive
// only with MOVEFILE_COPY_ALLOWED, a folder never (ERROR_NOT_SAME_DEVICE).
// MOVEFILE_WRITE_THROUGH returns once the rename is on the disk. Renaming at
// reboot is not supported (ERROR_INVALID_PARAMETER), nor are drive roots and
// the Windows directory moved (ERROR_ACCESS_DENIED).
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags);
// MoveFileEx without flags.
BOOL MoveFileA(LPCSTR existing, LPCSTR newName);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName);
// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_ARCHIVE for a file
// (with FILE_ATTRIBUTE_READONLY when it cannot be written), or
// INVALID_FILE_ATTRIBUTES with the error of a missing file.
DWORD GetFileAttributesA(LPCSTR name);
DWORD GetFileAttributesW(LPCWSTR name);

// The current directory, against which relative names are taken. Answers
// its length, or when the buffer is too small the size needed including the
// NUL (buffer untouched).
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
BOOL SetCurrentDirectoryW(LPCWSTR path);
