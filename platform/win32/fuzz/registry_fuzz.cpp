// Registry names and values as programs hand them in: keys made, values set
// with any type and bytes, read back through both character sets with the
// size protocols, enumerated and deleted. The input is a list of operations.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "windows.h"

namespace {

// Joins byte pairs low byte first, so 41 00 becomes u'A'; an odd last byte is dropped, and
// unpaired surrogates pass through unchecked.
std::u16string Wide(const std::string& bytes) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out;
}

void ReadBack(HKEY key, zelq::fuzz::Input& in) {
  DWORD type = 0, size = 0;
  std::string a = in.Text(40);
  RegQueryValueExA(key, a.c_str(), nullptr, &type, nullptr, &size);
  // The extra byte keeps the buffer non-empty and the modulus below non-zero when size is 0.
  std::vector<BYTE> data(size + 1);
  // At most size, so the read is offered too little room or just enough: with size 5, a byte of 9
  // gives 9 % 6 = 3.
  DWORD small = in.Byte() % (size + 1);
  RegQueryValueExA(key, a.c_str(), nullptr, &type, data.data(), &small);
  std::u16string w = Wide(in.Bytes(80));
  // Cleared so that a failed query for the second name cannot leave the first value's size behind.
  size = 0;
  RegQueryValueExW(key, w.c_str(), nullptr, &type, nullptr, &size);
  data.assign(size + 2, 0);
  RegQueryValueExW(key, w.c_str(), nullptr, &type, data.data(), &size);
}

void Enumerate(HKEY key) {
  for (DWORD i = 0; i < 8; ++i) {
    char name[300];
    // Set again on each pass because the call takes the capacity in n and overwrites it with the
    // name's length.
    DWORD n = sizeof name;
    if (RegEnumKeyExA(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::fuzz::ScratchRoot();
  return 0;
}

// Each operation is chosen by one byte modulo 8 and takes its operands from the same stream, so a
// changed byte can shift the meaning of all that follow.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  zelq::fuzz::Input in(bytes, size);
  HKEY base = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &base, nullptr) !=
      ERROR_SUCCESS)
    return 0;
  for (int op = 0; op < 16 && !in.Empty(); ++op) {
    HKEY key = nullptr;
    switch (in.Byte() % 8) {
      case 0:
        if (RegCreateKeyExA(base, in.Text(300).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS)
          RegCloseKey(key);
        break;
      case 1:
        if (RegCreateKeyExW(base, Wide(in.Bytes(600)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS)
          RegCloseKey(key);
        break;
      case 2: {
        std::string name = in.Text(300);
        // Types 0 to 11 run from REG_NONE to REG_QWORD. The data length is drawn independently, so
        // a REG_DWORD need not have four bytes. Separate locals fix the order in which the input
        // is consumed, which argument evaluation would not.
        DWORD type = in.Byte() % 12;
        std::string data = in.Bytes(in.Byte() * 4);
        RegSetValueExA(base, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
        break;
      }
      case 3: {
        // Doubled because Wide makes one UTF-16 unit from two bytes.
        std::u16string name = Wide(in.Bytes(in.Byte() * 2));
        DWORD type = in.Byte() % 12;
        std::string data = in.Bytes(in.Byte() * 4);
        RegSetValueExW(base, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
        break;
      }
      case 4:
        ReadBack(base, in);
        break;
      case 5:
        Enumerate(base);
        break;
      case 6:
        RegDeleteKeyA(base, in.Text(300).c_str());
        break;
      case 7:
        // The one case that enumerates a subkey instead of base; key is valid, and needs closing,
        // only after a successful open.
        if (RegOpenKeyExA(base, in.Text(300).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
          Enumerate(key);
          RegCloseKey(key);
        }
        break;
    }
  }
  RegCloseKey(base);
  return 0;
}
