#pragma once
// A left-button press or release that the X server delivers to the program's only SDL window: SDL's own
// button state follows it as it follows a real click, which an event pushed into SDL's queue leaves
// alone. Xlib's macros stay out of this header (they clash with the test framework's names).
#include <string>

namespace wexor::test {

// Empty on success, else what failed. The event is in SDL's queue for the next pump when this returns.
std::string SendLeftButtonThroughX(bool down);

}  // namespace wexor::test
