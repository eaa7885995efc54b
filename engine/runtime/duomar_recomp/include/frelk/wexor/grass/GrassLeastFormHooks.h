#pragma once
// Test hooks of the grass layer's least forms: the parts of the grass pass that are not built yet (memo
// keys, refreshes, geometry extraction) answer through these when a test installs them, and give their
// least answers otherwise. Set only by tests, before the code under test runs; the running program never
// sets them.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "frelk/wexor/grass/GrassDrawMemo.h"
#include "frelk/wexor/grass/GrassGeometryRegistry.h"

namespace Frelk::Wexor {

struct GrassLeastFormHooks {
    std::function<std::optional<GrassDrawMemoKey>(const RendererDuomar::PicaDrawView&, std::uint64_t, std::uint64_t,
                                                  bool, bool, bool, bool)>
        memoKey;
    std::function<bool(GrassSceneMesh&, const RendererDuomar::PicaDrawView&, const std::array<float, 16>*)> refresh;
    std::function<std::optional<GrassGeometry>(const GrassGeometryRequest&)> geometry;
};

GrassLeastFormHooks& GrassLeastFormTestHooks();

}  // namespace Frelk::Wexor
