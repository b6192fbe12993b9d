// The registry values the setup program writes in both modes: the ASIO
// driver library's COM class and ASIO entry, and ConsolePath, where the
// console launcher finds the console.
#pragma once
#include <string>

#include "windows.h"

namespace pastrevo {

inline constexpr char16_t kAsioClsid[] = u"{7c1e9a24-5d38-4b6f-a0e2-91f4c3d86b57}";

// Deletes the old ASIO key "SOFTWARE\ASIO\ZELQ Audio" of the native view; a
// key with subkeys stays. Failures do not matter.
void DeleteOldAsioKey();

// Writes, in the 32-bit view and each only when its key can be created or
// opened: the COM class's server "<Windows>\zelq\qvdaasio3264.drv", its
// name "Quimbrel" and threading model "Apartment", the ASIO entry's CLSID and
// ConsolePath "<Windows>\ZELQ\". Text values are stored with their
// terminator. Answers ERROR_SUCCESS, or the error of the first value that
// could not be written.
LSTATUS RegisterAsioDriver(const std::u16string& windowsFolder);

}  // namespace pastrevo
