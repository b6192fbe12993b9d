// GUIDs as text, "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", for the stand-in's
// own tables.
#pragma once
#include <string>

#include "win32/guid.h"

namespace zelq {

// Lower-case hex digits in braces.
std::string GuidText(const GUID& guid);
// Takes the braced form in either case; false for anything else.
bool ParseGuid(const std::string& text, GUID* guid);

}  // namespace zelq
