// The X11 display.
#include "user_backend.h"

namespace zelq::user {

std::unique_ptr<Backend> MakeX11Backend(const char*) { return nullptr; }

}  // namespace zelq::user
