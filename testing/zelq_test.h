// Helpers for tests of every folder.
#pragma once
#include <filesystem>
#include <string>

namespace zelq::testing {

// The machine root of the running test (fresh and empty when the test starts).
std::filesystem::path Root();

// The bytes of a host file (empty when it cannot be read).
std::string FileContent(const std::filesystem::path& path);

// Path of a program built beside the test binaries (helpers for
// multi-process tests), e.g. HelperPath("win32_child").
std::string HelperPath(const std::string& name);

}  // namespace zelq::testing
