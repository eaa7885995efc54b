#pragma once

// The guest PCs the native block dispatch treats itself, which the window session's hook sites name too.
// Free of other includes, so that test title modules can publish block starts for them.

#include <cstdint>

namespace WexorA32Window {

// The block of the lower-screen composition among the source-port PCs.
inline constexpr std::uint32_t kTopScreenGameplayCompositionPrefix = 0x2E278C;
// The guest's own Game Over routine, where the auxiliary draw takes over.
inline constexpr std::uint32_t kPauseRendererVisibilityNativeDraw = 0x427A3C;

}  // namespace WexorA32Window
