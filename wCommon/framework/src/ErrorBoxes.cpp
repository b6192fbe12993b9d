#include "ErrorBoxes.h"

#include <cstdio>

#include "windows.h"

namespace {

constexpr char kNoDevices[] = "No ZELQ Audio devices detected.";
constexpr char kFileFailed[] = "An error occoured during file operation.";
constexpr char kVersionMismatch[] = "Version mismatch.  The application can't communicate with the driver.";
constexpr char kIncompatible[] = "This application is not compatible with the ZELQ Q60 or ZELQ Q70.";
constexpr char kNoMemory[] = "The ZELQ driver requires more memory";
constexpr char kTransferRate[] = "The device is on a bus that cannot support this transfer rate";

// The boxes build their text in 512 bytes.
constexpr size_t kTextBytes = 512;

template <class... Args>
std::string Format(const char* format, Args... args) {
  char text[kTextBytes];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

int boxesShowing = 0;

void ShowWarning(const std::string& text) {
  if (text.empty()) return;
  ++boxesShowing;
  MessageBoxA(nullptr, text.c_str(), kErrorBoxCaption, MB_ICONWARNING | MB_OK);
  --boxesShowing;
}

}  // namespace

std::string ErrorBoxText(const CnslError& error) {
  switch (error.code) {
    case kCnslNoDevice: return kNoDevices;
    case kCnslFileFailed: return kFileFailed;
    case kCnslVersionMismatch: return kVersionMismatch;
    case kCnslIncompatibleModel: return kIncompatible;
    default: return {};
  }
}

// The driver's file name comes from outside the program and need not be
// terminated within its 80 bytes.
std::string DriverErrorBoxText(const CnslException& error) {
  const std::string_view driverFile = error.DriverFile();
  const int fileLength = static_cast<int>(driverFile.size());
  switch (error.Code()) {
    case 4:
    case 15: return kNoDevices;
    case 13: return Format("%s \n\nDriver file %.*s", kNoMemory, fileLength, driverFile.data());
    case 19:
    case 20: return Format("%s \n\nDriver file %.*s", kVersionMismatch, fileLength, driverFile.data());
    case 25: return kTransferRate;
    default:
      return Format("The driver has reported a ZELQ error %d.\n\nCalled from file %s line %d.\n\nDriver file %.*s.",
                    error.Code(), error.file ? error.file : "", error.line, fileLength, driverFile.data());
  }
}

void ShowErrorBox(const CnslError& error) { ShowWarning(ErrorBoxText(error)); }

void ShowDriverErrorBox(const CnslException& error) { ShowWarning(DriverErrorBoxText(error)); }

bool ErrorBoxShowing() { return boxesShowing > 0; }
