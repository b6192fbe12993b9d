// The head of a console settings file (".dvf"): the program's identifier
// with its NUL, the format and the extras flag, then the model's settings
// body.
#pragma once
#include <cstdint>

class CStream;
class FWMediator;

namespace console_file {

// Exactly 24 characters; written and expected as they are.
inline constexpr char kIdentifier[] = "com.zelq.dorvel.settings";
static_assert(sizeof kIdentifier == 25);
inline constexpr int32_t kFormat = 1;
inline constexpr int32_t kExtras = 1;

// Writes the head and the model's body to the open stream.
void Save(FWMediator& model, CStream& stream);
// Applies the body when the stream starts with the identifier; a file of
// another program (or an empty one) changes nothing. True when applied.
bool Load(FWMediator& model, CStream& stream);

}  // namespace console_file
