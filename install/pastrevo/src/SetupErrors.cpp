/*
 * Turns a failed step's name and error code into one line of text and shows it in a message box.
 * The wording comes from the system's own messages first, then from a fixed table of device
 * installation codes, and last from the bare code in hex. ReportSetupError also sets a flag that
 * nothing here clears, so a pass can go on after a failure and still end as failed.
 * LastErrorOrFailure turns a failed call into a code that is never zero, which callers that read
 * zero as success rely on; it must run before another system call replaces the last error.
 */
#include "pastrevo/SetupErrors.h"

#include <cstdio>
#include <iterator>

#include "win32/setupapi.h"
#include "zelq/text.h"

namespace pastrevo {
namespace {

// A code beside the spelling of its constant; the name is a literal and lives as long as the
// program.
struct NamedCode {
  DWORD code;
  const char* name;
};

// The system's names of the device installation codes, searched in order.
constexpr NamedCode kSetupErrorNames[] = {
    {ERROR_EXPECTED_SECTION_NAME, "ERROR_EXPECTED_SECTION_NAME"},
    {ERROR_BAD_SECTION_NAME_LINE, "ERROR_BAD_SECTION_NAME_LINE"},
    {ERROR_SECTION_NAME_TOO_LONG, "ERROR_SECTION_NAME_TOO_LONG"},
    {ERROR_GENERAL_SYNTAX, "ERROR_GENERAL_SYNTAX"},
    {ERROR_WRONG_INF_STYLE, "ERROR_WRONG_INF_STYLE"},
    {ERROR_SECTION_NOT_FOUND, "ERROR_SECTION_NOT_FOUND"},
    {ERROR_LINE_NOT_FOUND, "ERROR_LINE_NOT_FOUND"},
    {ERROR_NO_ASSOCIATED_CLASS, "ERROR_NO_ASSOCIATED_CLASS"},
    {ERROR_CLASS_MISMATCH, "ERROR_CLASS_MISMATCH"},
    {ERROR_DUPLICATE_FOUND, "ERROR_DUPLICATE_FOUND"},
    {ERROR_NO_DRIVER_SELECTED, "ERROR_NO_DRIVER_SELECTED"},
    {ERROR_KEY_DOES_NOT_EXIST, "ERROR_KEY_DOES_NOT_EXIST"},
    {ERROR_INVALID_DEVINST_NAME, "ERROR_INVALID_DEVINST_NAME"},
    {ERROR_INVALID_CLASS, "ERROR_INVALID_CLASS"},
    {ERROR_DEVINST_ALREADY_EXISTS, "ERROR_DEVINST_ALREADY_EXISTS"},
    {ERROR_DEVINFO_NOT_REGISTERED, "ERROR_DEVINFO_NOT_REGISTERED"},
    {ERROR_INVALID_REG_PROPERTY, "ERROR_INVALID_REG_PROPERTY"},
    {ERROR_NO_INF, "ERROR_NO_INF"},
    {ERROR_NO_SUCH_DEVINST, "ERROR_NO_SUCH_DEVINST"},
    {ERROR_CANT_LOAD_CLASS_ICON, "ERROR_CANT_LOAD_CLASS_ICON"},
    {ERROR_INVALID_CLASS_INSTALLER, "ERROR_INVALID_CLASS_INSTALLER"},
    {ERROR_DI_DO_DEFAULT, "ERROR_DI_DO_DEFAULT"},
    {ERROR_DI_NOFILECOPY, "ERROR_DI_NOFILECOPY"},
    {ERROR_INVALID_HWPROFILE, "ERROR_INVALID_HWPROFILE"},
    {ERROR_NO_DEVICE_SELECTED, "ERROR_NO_DEVICE_SELECTED"},
    {ERROR_DEVINFO_LIST_LOCKED, "ERROR_DEVINFO_LIST_LOCKED"},
    {ERROR_DEVINFO_DATA_LOCKED, "ERROR_DEVINFO_DATA_LOCKED"},
    {ERROR_DI_BAD_PATH, "ERROR_DI_BAD_PATH"},
    {ERROR_NO_CLASSINSTALL_PARAMS, "ERROR_NO_CLASSINSTALL_PARAMS"},
    {ERROR_FILEQUEUE_LOCKED, "ERROR_FILEQUEUE_LOCKED"},
    {ERROR_BAD_SERVICE_INSTALLSECT, "ERROR_BAD_SERVICE_INSTALLSECT"},
    {ERROR_NO_CLASS_DRIVER_LIST, "ERROR_NO_CLASS_DRIVER_LIST"},
    {ERROR_NO_ASSOCIATED_SERVICE, "ERROR_NO_ASSOCIATED_SERVICE"},
    {ERROR_NO_DEFAULT_DEVICE_INTERFACE, "ERROR_NO_DEFAULT_DEVICE_INTERFACE"},
    {ERROR_DEVICE_INTERFACE_ACTIVE, "ERROR_DEVICE_INTERFACE_ACTIVE"},
    {ERROR_DEVICE_INTERFACE_REMOVED, "ERROR_DEVICE_INTERFACE_REMOVED"},
    {ERROR_BAD_INTERFACE_INSTALLSECT, "ERROR_BAD_INTERFACE_INSTALLSECT"},
    {ERROR_NO_SUCH_INTERFACE_CLASS, "ERROR_NO_SUCH_INTERFACE_CLASS"},
    {ERROR_INVALID_REFERENCE_STRING, "ERROR_INVALID_REFERENCE_STRING"},
    {ERROR_INVALID_MACHINENAME, "ERROR_INVALID_MACHINENAME"},
    {ERROR_REMOTE_COMM_FAILURE, "ERROR_REMOTE_COMM_FAILURE"},
    {ERROR_MACHINE_UNAVAILABLE, "ERROR_MACHINE_UNAVAILABLE"},
    {ERROR_NO_CONFIGMGR_SERVICES, "ERROR_NO_CONFIGMGR_SERVICES"},
    {ERROR_INVALID_PROPPAGE_PROVIDER, "ERROR_INVALID_PROPPAGE_PROVIDER"},
    {ERROR_NO_SUCH_DEVICE_INTERFACE, "ERROR_NO_SUCH_DEVICE_INTERFACE"},
    {ERROR_DI_POSTPROCESSING_REQUIRED, "ERROR_DI_POSTPROCESSING_REQUIRED"},
    {ERROR_INVALID_COINSTALLER, "ERROR_INVALID_COINSTALLER"},
    {ERROR_NO_COMPAT_DRIVERS, "ERROR_NO_COMPAT_DRIVERS"},
    {ERROR_NO_DEVICE_ICON, "ERROR_NO_DEVICE_ICON"},
    {ERROR_INVALID_INF_LOGCONFIG, "ERROR_INVALID_INF_LOGCONFIG"},
    {ERROR_DI_DONT_INSTALL, "ERROR_DI_DONT_INSTALL"},
    {ERROR_INVALID_FILTER_DRIVER, "ERROR_INVALID_FILTER_DRIVER"},
    {ERROR_NO_DEFAULT_INTERFACE_DEVICE, "ERROR_NO_DEFAULT_INTERFACE_DEVICE"},
    {ERROR_INTERFACE_DEVICE_ACTIVE, "ERROR_INTERFACE_DEVICE_ACTIVE"},
    {ERROR_INTERFACE_DEVICE_REMOVED, "ERROR_INTERFACE_DEVICE_REMOVED"},
    {ERROR_NO_SUCH_INTERFACE_DEVICE, "ERROR_NO_SUCH_INTERFACE_DEVICE"},
    {ERROR_NOT_INSTALLED, "ERROR_NOT_INSTALLED"},
};
// A row added or dropped without changing this number stops the build.
static_assert(std::size(kSetupErrorNames) == 57);

// Pads to eight uppercase digits without a prefix: 5 becomes 00000005. With the terminator that is
// nine of the 16 bytes.
std::u16string Hex8(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "%8.8X", static_cast<unsigned>(code));
  return zelq::Utf16FromUtf8(text);
}

// The system's text for a code, without inserts filled in; empty when it
// has none.
std::u16string SystemMessage(DWORD code) {
  LPWSTR message = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in message, hence
  // the cast of a pointer to a pointer. IGNORE_INSERTS is needed because no arguments are passed
  // for placeholders such as %1.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&message), 0, nullptr);
  std::u16string text = length && message ? std::u16string(message, length) : std::u16string();
  // The text has been copied by now. After a failed call message is still null, which LocalFree
  // accepts.
  LocalFree(message);
  return text;
}

}  // namespace

// Null for a code outside the table, so callers must test the result before using it.
const char* SetupErrorName(DWORD code) {
  for (const NamedCode& row : kSetupErrorNames)
    if (row.code == code) return row.name;
  return nullptr;
}

size_t SetupErrorNameCount() { return std::size(kSetupErrorNames); }

// The code is decimal beside a system message and hex otherwise. Code 5 in SetupDiRemoveDevice
// gives "Error 5 in SetupDiRemoveDevice: Access is denied." and then the message's own line break
// followed by the one added here.
std::u16string FormatSetupError(const std::u16string& where, DWORD code) {
  std::u16string message = SystemMessage(code);
  if (!message.empty())
    return u"Error " + zelq::Utf16FromUtf8(std::to_string(code)) + u" in " + where + u": " + message + u"\n";
  if (const char* name = SetupErrorName(code))
    return u"Error " + Hex8(code) + u" in " + where + u": " + zelq::Utf16FromUtf8(name) + u"\n";
  return u"Error " + Hex8(code) + u" in " + where + u"\n";
}

DWORD LastErrorOrFailure() {
  DWORD code = GetLastError();
  // A call can fail without setting an error; passing on its zero would make the failure look like
  // success.
  return code ? code : ERROR_GEN_FAILURE;
}

void SetupErrorReporter::ReportSetupError(const std::u16string& where, DWORD code) {
  // The flag is set and the progress hidden before the box opens, since a message box holds up the
  // caller until it is answered. Without a progress display set, the box simply appears.
  failed_ = true;
  if (progress_) progress_->Hide();
  boxes_.ShowMessage(FormatSetupError(where, code));
}

}  // namespace pastrevo
