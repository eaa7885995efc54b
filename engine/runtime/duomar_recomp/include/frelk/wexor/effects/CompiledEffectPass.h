#pragma once
// One pass of a compiled effect graph as the renderer reads it: its name, its stage and contract kind, an
// optional later fallback stage, and the resources it uses in declaration order, each read, written or
// both. Plain values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/effects/EffectResource.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"

namespace Frelk::Wexor {

enum class EffectResourceAccess : std::uint8_t {
    Read = 0,
    Write = 1,
    ReadWrite = 2,
};

struct EffectResourceUse {
    EffectResource resource = EffectResource::None;
    EffectResourceAccess access = EffectResourceAccess::Read;

    friend bool operator==(const EffectResourceUse&, const EffectResourceUse&) = default;
};

struct CompiledEffectPass {
    std::string name;
    Renderer::ExtensionStage stage = 0;
    Renderer::ExtensionContractKind kind = Renderer::ExtensionContractKind::Observer;
    std::vector<EffectResourceUse> uses;
    std::optional<Renderer::ExtensionStage> fallbackStage;

    // True when a use of the resource reads it (Read or ReadWrite).
    bool ReadsResource(EffectResource resource) const;
};

}  // namespace Frelk::Wexor
