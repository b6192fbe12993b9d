// Files and INFs on the test's machine for the device installation tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "zelq/paths.h"

namespace zelq::testing {

// Writes bytes to a Windows path of the machine, making its folders.
inline void WriteMachineFile(const std::string& windowsPath, const std::string& bytes) {
  std::filesystem::path host = HostPathFromWindows(windowsPath);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
}

// A small package INF listing the hardware IDs on one models line.
inline std::string PackageInf(const std::string& ids, const std::string& driverVer = "01/02/2024,1.0.0.0",
                              const std::string& cls = "System") {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=" + cls +
         "\r\nClassGuid={4d36e97d-e325-11ce-bfc1-08002be10318}\r\nDriverVer=" + driverVer +
         "\r\n\r\n[Manufacturer]\r\n%Mfg%=Models\r\n\r\n[Models]\r\n%Desc%=Install," + ids +
         "\r\n\r\n[Install]\r\n\r\n[Strings]\r\nMfg=\"Test Maker\"\r\nDesc=\"Test Device\"\r\n";
}

}  // namespace zelq::testing
