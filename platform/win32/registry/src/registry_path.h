// Key paths: parsing, case folding and the 32-bit view's redirection.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zelq::reg {

using KeyPath = std::vector<std::u16string>;

// The comparison form of a key or value name as the store keeps it: the
// name's FoldCase form, as UTF-8.
std::string Fold(const std::u16string& name);

// Splits "A\B\C" into its names. A trailing backslash is allowed; a leading
// one or an empty name between two is not (ERROR_BAD_PATHNAME), nor a name
// longer than 255 characters (ERROR_INVALID_PARAMETER). Null or empty is the
// empty path. Answers a Win32 error code.
uint32_t ParseKeyPath(const char16_t* text, KeyPath* out);

enum class Hive { Machine, User };

// Where path (below the hive) lies in the 32-bit view: Software\Classes\X in
// Classes\WOW6432Node\X, and on the machine any other Software\X in
// Software\WOW6432Node\X. Paths already redirected and paths elsewhere stay.
KeyPath RedirectTo32BitView(Hive hive, const KeyPath& path);

}  // namespace zelq::reg
