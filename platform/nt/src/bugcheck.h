// A fault the kernel would stop the machine for.
#pragma once

namespace zelq::nt {
[[noreturn]] void BugCheck(const char* what);
}
