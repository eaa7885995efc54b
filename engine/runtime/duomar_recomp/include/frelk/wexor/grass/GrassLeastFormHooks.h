#pragma once
// Test hooks of the grass layer's least forms: the parts of the grass pass that are not built yet (memo
// keys, refreshes, geometry extraction, the overlay's alpha analysis) answer through these when a test
// installs them, and give their least answers otherwise. Set only by tests, before the code under test
// runs; the running program never sets them.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "frelk/wexor/grass/GrassDrawMemo.h"
#include "frelk/wexor/grass/GrassGeometryRegistry.h"

namespace Frelk::Wexor {

struct GrassLeastFormHooks {
    std::function<std::optional<GrassDrawMemoKey>(const RendererDuomar::PicaDrawView&, std::uint64_t, std::uint64_t,
                                                  bool, bool, bool, bool)>
        memoKey;
    std::function<bool(GrassSceneMesh&, const RendererDuomar::PicaDrawView&, const std::array<float, 16>*)> refresh;
    std::function<std::optional<GrassGeometry>(const GrassGeometryRequest&)> geometry;
    std::function<std::uint64_t(const GrassOverlayAlpha&)> requiredAlphaInputs;
    std::function<std::uint64_t(std::span<const std::uint8_t>)> primaryAlpha;
};

GrassLeastFormHooks& GrassLeastFormTestHooks();

}  // namespace Frelk::Wexor
