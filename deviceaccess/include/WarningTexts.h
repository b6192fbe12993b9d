// What the programs' warning boxes share: the texts they show for the same
// failures, and the bounded formatting every box text goes through.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

inline constexpr char kWarningNoDevices[] = "No ZELQ Audio devices detected.";
inline constexpr char kWarningFileFailed[] = "An error occoured during file operation.";
inline constexpr char kWarningVersionMismatch[] =
    "Version mismatch.  The application can't communicate with the driver.";
inline constexpr char kWarningIncompatible[] = "This application is not compatible with the ZELQ Q60 or ZELQ Q70.";
inline constexpr char kWarningNoMemory[] = "The ZELQ driver requires more memory";

// Box texts are built in 512 bytes: at most 511 characters.
inline constexpr size_t kWarningTextBytes = 512;

template <class... Args>
std::string FormatWarningText(const char* format, Args... args) {
  char text[kWarningTextBytes];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}
