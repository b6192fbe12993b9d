// Windows-1252, the ANSI code page of the simulated machine.
#pragma once
#include <cstdint>

namespace zelq {

// The Unicode code point of an ANSI byte (the five unassigned bytes map to
// the C1 controls of the same value, as Windows does).
char32_t CodePointFromCp1252(unsigned char byte);

}  // namespace zelq
