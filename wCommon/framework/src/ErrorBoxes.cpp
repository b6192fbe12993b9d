/*
 * Turns error codes into message texts and shows them in a warning box. Codes without a text of
 * their own give an empty string, which shows no box, while unknown driver codes get a general
 * report. A count of open boxes lets the window hold back its heartbeat work meanwhile.
 */
#include "ErrorBoxes.h"

#include "WarningTexts.h"
#include "windows.h"

namespace {

constexpr char kTransferRate[] = "The device is on a bus that cannot support this transfer rate";

int boxesShowing = 0;

void ShowWarning(const std::string& text) {
  if (text.empty()) return;
  // Counted and not flagged, because the box runs its own message loop, in which another failure
  // can open a second one.
  ++boxesShowing;
  MessageBoxA(nullptr, text.c_str(), kErrorBoxCaption, MB_ICONWARNING | MB_OK);
  --boxesShowing;
}

}  // namespace

std::string ErrorBoxText(const CnslError& error) {
  switch (error.code) {
    case kCnslNoDevice:
      return kWarningNoDevices;
    case kCnslFileFailed:
      return kWarningFileFailed;
    case kCnslVersionMismatch:
      return kWarningVersionMismatch;
    case kCnslIncompatibleModel:
      return kWarningIncompatible;
    default:
      return {};
  }
}

// The driver's file name comes from outside the program and need not be
// terminated within its 80 bytes.
std::string DriverErrorBoxText(const CnslException& error) {
  const std::string_view driverFile = error.DriverFile();
  // Passed as the precision of %.*s, which takes an int and stops the output at that length
  // without needing a terminator.
  const int fileLength = static_cast<int>(driverFile.size());
  switch (error.Code()) {
    case 4:
    case 15:
      return kWarningNoDevices;
    case 13:
      return FormatWarningText("%s \n\nDriver file %.*s", kWarningNoMemory, fileLength, driverFile.data());
    case 19:
    case 20:
      return FormatWarningText("%s \n\nDriver file %.*s", kWarningVersionMismatch, fileLength, driverFile.data());
    case 25:
      return kTransferRate;
    default:
      // A null source file is printed as empty text, since %s must not be given a null pointer.
      return FormatWarningText(
          "The driver has reported a ZELQ error %d.\n\nCalled from file %s line %d.\n\nDriver file %.*s.", error.Code(),
          error.file ? error.file : "", error.line, fileLength, driverFile.data());
  }
}

void ShowErrorBox(const CnslError& error) { ShowWarning(ErrorBoxText(error)); }

void ShowDriverErrorBox(const CnslException& error) { ShowWarning(DriverErrorBoxText(error)); }

bool ErrorBoxShowing() { return boxesShowing > 0; }
