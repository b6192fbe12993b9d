// Hands the X11 display to the window system, in every program linked with
// the whole platform.
#include "user_backend.h"

namespace zelq::user {

std::unique_ptr<Backend> MakeX11Backend(const char* display);

namespace {

struct Registration {
  Registration() { RegisterDisplay(DisplayKind::kX11, &MakeX11Backend); }
} registration;

}  // namespace
}  // namespace zelq::user
