// Device installation: INF files, device information sets over the machine's
// device tree, class installer calls and the INF store of the Windows folder.
//
// The device tree and the store belong to the simulated machine and are
// shared by its processes (see zelq/devices.h). Calls answer TRUE/FALSE with
// the last error set on failure, as the system's do.
#pragma once
#include "win32/guid.h"
#include "win32/types.h"

typedef PVOID HDEVINFO;
typedef PVOID HINF;
typedef UINT DI_FUNCTION;
typedef UINT* PUINT;
typedef BYTE* PBYTE;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef BOOL* PBOOL;

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_INVALID_USER_BUFFER
#define ERROR_INVALID_USER_BUFFER 1784L
#endif

// Device installation error codes.
#define ERROR_EXPECTED_SECTION_NAME 0xE0000000u
#define ERROR_BAD_SECTION_NAME_LINE 0xE0000001u
#define ERROR_SECTION_NAME_TOO_LONG 0xE0000002u
#define ERROR_GENERAL_SYNTAX 0xE0000003u
#define ERROR_WRONG_INF_STYLE 0xE0000100u
#define ERROR_SECTION_NOT_FOUND 0xE0000101u
#define ERROR_LINE_NOT_FOUND 0xE0000102u
#define ERROR_NO_ASSOCIATED_CLASS 0xE0000200u
#define ERROR_CLASS_MISMATCH 0xE0000201u
#define ERROR_DUPLICATE_FOUND 0xE0000202u
#define ERROR_NO_DRIVER_SELECTED 0xE0000203u
#define ERROR_KEY_DOES_NOT_EXIST 0xE0000204u
#define ERROR_INVALID_DEVINST_NAME 0xE0000205u
#define ERROR_INVALID_CLASS 0xE0000206u
#define ERROR_DEVINST_ALREADY_EXISTS 0xE0000207u
#define ERROR_DEVINFO_NOT_REGISTERED 0xE0000208u
#define ERROR_INVALID_REG_PROPERTY 0xE0000209u
#define ERROR_NO_INF 0xE000020Au
#define ERROR_NO_SUCH_DEVINST 0xE000020Bu
#define ERROR_CANT_LOAD_CLASS_ICON 0xE000020Cu
#define ERROR_INVALID_CLASS_INSTALLER 0xE000020Du
#define ERROR_DI_DO_DEFAULT 0xE000020Eu
#define ERROR_DI_NOFILECOPY 0xE000020Fu
#define ERROR_INVALID_HWPROFILE 0xE0000210u
#define ERROR_NO_DEVICE_SELECTED 0xE0000211u
#define ERROR_DEVINFO_LIST_LOCKED 0xE0000212u
#define ERROR_DEVINFO_DATA_LOCKED 0xE0000213u
#define ERROR_DI_BAD_PATH 0xE0000214u
#define ERROR_NO_CLASSINSTALL_PARAMS 0xE0000215u
#define ERROR_FILEQUEUE_LOCKED 0xE0000216u
#define ERROR_BAD_SERVICE_INSTALLSECT 0xE0000217u
#define ERROR_NO_CLASS_DRIVER_LIST 0xE0000218u
#define ERROR_NO_ASSOCIATED_SERVICE 0xE0000219u
#define ERROR_NO_DEFAULT_DEVICE_INTERFACE 0xE000021Au
#define ERROR_DEVICE_INTERFACE_ACTIVE 0xE000021Bu
#define ERROR_DEVICE_INTERFACE_REMOVED 0xE000021Cu
#define ERROR_BAD_INTERFACE_INSTALLSECT 0xE000021Du
#define ERROR_NO_SUCH_INTERFACE_CLASS 0xE000021Eu
#define ERROR_INVALID_REFERENCE_STRING 0xE000021Fu
#define ERROR_INVALID_MACHINENAME 0xE0000220u
#define ERROR_REMOTE_COMM_FAILURE 0xE0000221u
#define ERROR_MACHINE_UNAVAILABLE 0xE0000222u
#define ERROR_NO_CONFIGMGR_SERVICES 0xE0000223u
#define ERROR_INVALID_PROPPAGE_PROVIDER 0xE0000224u
#define ERROR_NO_SUCH_DEVICE_INTERFACE 0xE0000225u
#define ERROR_DI_POSTPROCESSING_REQUIRED 0xE0000226u
#define ERROR_INVALID_COINSTALLER 0xE0000227u
#define ERROR_NO_COMPAT_DRIVERS 0xE0000228u
#define ERROR_NO_DEVICE_ICON 0xE0000229u
#define ERROR_INVALID_INF_LOGCONFIG 0xE000022Au
#define ERROR_DI_DONT_INSTALL 0xE000022Bu
#define ERROR_INVALID_FILTER_DRIVER 0xE000022Cu
#define ERROR_NOT_AN_INSTALLED_OEM_INF 0xE000023Cu
#define ERROR_INF_IN_USE_BY_DEVICES 0xE000023Du
#define ERROR_NOT_INSTALLED 0xE0001000u
// Older names of four of the codes above.
#define ERROR_NO_DEFAULT_INTERFACE_DEVICE ERROR_NO_DEFAULT_DEVICE_INTERFACE
#define ERROR_INTERFACE_DEVICE_ACTIVE ERROR_DEVICE_INTERFACE_ACTIVE
#define ERROR_INTERFACE_DEVICE_REMOVED ERROR_DEVICE_INTERFACE_REMOVED
#define ERROR_NO_SUCH_INTERFACE_DEVICE ERROR_NO_SUCH_DEVICE_INTERFACE

// ---------------------------------------------------------------------------
// INF files
//
// An INF is read whole when it is opened: sections ([name], found without
// regard to case; a section named twice is one section), lines of
// "key = field, field, ..." or of fields alone, ';' comments, '\' at the end
// of a line joining the next, double quotes around text that keeps its
// blanks, commas and semicolons ("" inside them is one quote), and %name%
// replaced by the [Strings] entry of that name outside quotes (%% is one %).
// Files in UTF-16 (with its byte order mark), UTF-8 (with its mark) or the
// ANSI code page are read.

#define INF_STYLE_NONE 0x00000000
#define INF_STYLE_OLDNT 0x00000001
#define INF_STYLE_WIN4 0x00000002

typedef struct _INFCONTEXT {
  PVOID Inf;
  PVOID CurrentInf;
  UINT Section;
  UINT Line;
} INFCONTEXT, *PINFCONTEXT;

// Opens an INF. A name without a folder is looked for in the INF folder of
// the Windows folder; any other name is a path of the machine (relative ones
// against the current directory). INF_STYLE_WIN4 asks for a [Version]
// section whose Signature is "$Windows NT$" or "$Chicago$", else
// ERROR_WRONG_INF_STYLE. With className, the [Version] Class must be that
// class (ERROR_CLASS_MISMATCH). Syntax errors answer their code with the
// line number in *errorLine. Answers INVALID_HANDLE_VALUE on failure.
HINF SetupOpenInfFileW(PCWSTR fileName, PCWSTR className, DWORD infStyle, PUINT errorLine);
void SetupCloseInfFile(HINF inf);

// The first line of a section, or with key the first line of that key.
// ERROR_SECTION_NOT_FOUND when the section is missing, ERROR_LINE_NOT_FOUND
// when it has no such line.
BOOL SetupFindFirstLineW(HINF inf, PCWSTR section, PCWSTR key, PINFCONTEXT context);
// The line after contextIn in its section (contextOut may be contextIn);
// ERROR_LINE_NOT_FOUND after the last.
BOOL SetupFindNextLine(const INFCONTEXT* contextIn, PINFCONTEXT contextOut);
// The number of fields of the line, its key not counted.
DWORD SetupGetFieldCount(const INFCONTEXT* context);
// Field index of the line (0: the key, empty for a line without one).
// *requiredSize gets the length with the terminator. With buffer null only
// the size is answered; a buffer of fewer characters fails with
// ERROR_INSUFFICIENT_BUFFER; an index past the last field fails with
// ERROR_INVALID_PARAMETER.
BOOL SetupGetStringFieldW(const INFCONTEXT* context, DWORD fieldIndex, PWSTR buffer, DWORD bufferSize,
                          PDWORD requiredSize);

// The [Version] Class and ClassGuid of an INF (named as for
// SetupOpenInfFileW). An INF without ClassGuid answers GUID_NULL; one with
// neither answers ERROR_NO_ASSOCIATED_CLASS. The class name's size protocol
// is SetupGetStringFieldW's.
BOOL SetupDiGetINFClassW(PCWSTR infName, LPGUID classGuid, PWSTR className, DWORD classNameSize, PDWORD requiredSize);
// The GUIDs of the setup classes of that name (found without regard to
// case). Succeeds with *requiredSize 0 when no class has the name; fails with
// ERROR_INSUFFICIENT_BUFFER when the list holds fewer than found.
BOOL SetupDiClassGuidsFromNameW(PCWSTR className, LPGUID classGuidList, DWORD classGuidListSize, PDWORD requiredSize);

// ---------------------------------------------------------------------------
// Device information sets

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define DICD_GENERATE_ID 0x00000001
#define DICD_INHERIT_CLASSDRVS 0x00000002

#define DIF_SELECTDEVICE 0x00000001
#define DIF_INSTALLDEVICE 0x00000002
#define DIF_REMOVE 0x00000005
#define DIF_REGISTERDEVICE 0x00000019

// Device registry properties
#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_COMPATIBLEIDS 0x00000002
#define SPDRP_CLASS 0x00000007
#define SPDRP_CLASSGUID 0x00000008
#define SPDRP_DRIVER 0x00000009
#define SPDRP_MFG 0x0000000B
#define SPDRP_FRIENDLYNAME 0x0000000C

typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;
static_assert(sizeof(SP_DEVINFO_DATA) == 32);

// A set of the machine's registered device nodes: of one class, or with
// DIGCF_ALLCLASSES of every class; with DIGCF_PRESENT only the present ones;
// with an enumerator only those whose instance id begins with it.
// DIGCF_DEVICEINTERFACE is not supported. INVALID_HANDLE_VALUE on failure.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent, DWORD flags);
// An empty set, tied to one class when classGuid is given.
HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND parent);
// Ends the set; elements that were never registered vanish with it.
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// Element number index of the set; ERROR_NO_MORE_ITEMS past the last. The
// caller sets data->cbSize to sizeof(SP_DEVINFO_DATA)
// (ERROR_INVALID_USER_BUFFER otherwise), here and wherever data is given.
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);

// Adds a new element, not yet in the device tree. With DICD_GENERATE_ID the
// name is a device name without '\' (else ERROR_INVALID_DEVINST_NAME) and the
// instance id becomes "ROOT\<NAME>\nnnn" with the first free number;
// otherwise the name is the whole instance id, which must not exist
// (ERROR_DEVINST_ALREADY_EXISTS). The class must match the set's
// (ERROR_CLASS_MISMATCH). description becomes SPDRP_DEVICEDESC.
BOOL SetupDiCreateDeviceInfoW(HDEVINFO set, PCWSTR deviceName, const GUID* classGuid, PCWSTR description, HWND parent,
                              DWORD creationFlags, PSP_DEVINFO_DATA data);

// Reads a property's type and exact bytes (nothing is added: a text the
// driver stored without its terminator comes back without it).
// ERROR_INVALID_DATA when the node lacks the property,
// ERROR_INSUFFICIENT_BUFFER (with *requiredSize) when it does not fit,
// ERROR_NO_SUCH_DEVINST when the node has left the tree.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, PDWORD dataType,
                                       PBYTE buffer, DWORD bufferSize, PDWORD requiredSize);
// Stores a property: the ID lists (REG_MULTI_SZ) and the friendly name
// (REG_SZ); any other property answers ERROR_INVALID_REG_PROPERTY.
BOOL SetupDiSetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, const BYTE* buffer,
                                       DWORD bufferSize);

// Takes the element's node out of the device tree (ERROR_NO_SUCH_DEVINST
// when it is not there).
BOOL SetupDiRemoveDevice(HDEVINFO set, PSP_DEVINFO_DATA data);

// The class installer: DIF_REGISTERDEVICE puts a new element's node into
// the device tree, present and without a driver (ERROR_DEVINST_ALREADY_EXISTS
// when its instance id is taken); DIF_REMOVE takes a registered node out
// (ERROR_NO_SUCH_DEVINST otherwise). Other functions answer
// ERROR_DI_DO_DEFAULT.
BOOL SetupDiCallClassInstaller(DI_FUNCTION installFunction, HDEVINFO set, PSP_DEVINFO_DATA data);

// ---------------------------------------------------------------------------
// The INF store: copies of driver packages' INFs as "oemN.inf" in the INF
// folder of the Windows folder.

#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2

#define SP_COPY_DELETESOURCE 0x0000001
#define SP_COPY_REPLACEONLY 0x0000002
#define SP_COPY_NEWER 0x0000004
#define SP_COPY_NEWER_OR_SAME SP_COPY_NEWER
#define SP_COPY_NOOVERWRITE 0x0000008
#define SP_COPY_NEWER_ONLY 0x0010000

#define SUOI_FORCEDELETE 0x00000001

// Stores a copy of a package's INF. The copy of the same package is the one
// made from an INF of the same file name. When there is none, a new
// "oemN.inf" is made (SP_COPY_REPLACEONLY: ERROR_FILE_NOT_FOUND instead).
// When there is one: identical text keeps it as it is; other text replaces
// it, except that SP_COPY_NOOVERWRITE, and SP_COPY_NEWER for a package whose
// DriverVer is older (SP_COPY_NEWER_ONLY: not newer), answer
// ERROR_FILE_EXISTS. The copy's full path goes to destinationInfFileName
// (when given) and *destinationInfFileNameComponent to its file name within
// it, also with ERROR_FILE_EXISTS. *requiredSize gets the path's size with
// its terminator; a buffer too small answers ERROR_INSUFFICIENT_BUFFER after
// the copy is made, and a second call finds that copy. The source must be an
// INF of the INF_STYLE_WIN4 kind; SPOST_URL is not supported.
BOOL SetupCopyOEMInfW(PCWSTR sourceInfFileName, PCWSTR oemSourceMediaLocation, DWORD oemSourceMediaType,
                      DWORD copyStyle, PWSTR destinationInfFileName, DWORD destinationInfFileNameSize,
                      PDWORD requiredSize, PWSTR* destinationInfFileNameComponent);
// Removes a stored copy, named by its file name alone ("oem3.inf"). Any other
// name answers ERROR_NOT_AN_INSTALLED_OEM_INF, a copy not in the store
// ERROR_FILE_NOT_FOUND. A copy whose driver a device node uses stays
// (ERROR_INF_IN_USE_BY_DEVICES) unless SUOI_FORCEDELETE is given; then those
// nodes are left without a driver.
BOOL SetupUninstallOEMInfW(PCWSTR infFileName, DWORD flags, PVOID reserved);
