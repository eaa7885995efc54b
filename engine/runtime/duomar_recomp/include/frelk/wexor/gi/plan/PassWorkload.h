#pragma once
// How much a diffuse GI frame records: its dispatches and the barriers around them (one before the parameter
// update, one after it and one between consecutive dispatches).
#include <cstdint>

#include "frelk/wexor/gi/plan/PassSettings.h"

namespace Frelk::Renderer::DiffuseGi {

struct PassWorkload {
    std::uint32_t dispatches = 0;
    std::uint32_t barriers = 0;

    friend bool operator==(const PassWorkload&, const PassWorkload&) = default;
};

// The hierarchy levels a frame dispatches: 0 without the hierarchy, else the level count with 0 read as 1
// and at most 8.
std::uint32_t PassHierarchyLevels(const PassSettings& settings);

PassWorkload PassFrameWorkload(const PassSettings& settings);

}  // namespace Frelk::Renderer::DiffuseGi
