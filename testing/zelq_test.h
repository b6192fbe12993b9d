// Helpers for tests of every folder.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace zelq::testing {

// The machine root of the running test (fresh and empty when the test starts).
std::filesystem::path Root();

// The bytes of a host file (empty when it cannot be read).
std::string FileContent(const std::filesystem::path& path);

// Path of one of the helper programs of testing/helpers, else of a program
// built beside the test binary, e.g. HelperPath("win32_recorder").
std::string HelperPath(const std::string& name);

// How long a test waits for something bound to happen before it calls it a
// hang. Only a guard: a loaded machine may be many times slower than an idle
// one, so no wait of a test may expect its thing within a budget.
inline constexpr int kHangGuardMs = 60000;

// Polls done() until it holds or the cap ran out, and answers done(). For
// what no event announces, such as a flag another thread sets. A costly
// check (one that reads files, say) may ask to be polled less often.
bool AwaitCondition(const std::function<bool()>& done, int capMs = kHangGuardMs, int pollMicroseconds = 200);

}  // namespace zelq::testing
