#pragma once
// The display value a rendering backend is asked to show at a frame start (window mode 0 windowed,
// 1 borderless, 2 exclusive full screen; output size; VSync) and why: 0 the configured value, 1 an
// apply, 2 a rollback. Plain data; the backend validates it.
#include <cstdint>

namespace Frelk::Wexor {

struct TitlePresentationSettingsView {
    std::uint8_t windowMode = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool vsync = true;
    std::uint8_t kind = 0;
};

}  // namespace Frelk::Wexor
