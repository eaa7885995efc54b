#pragma once
// How the physical and transient plans classify the effect resources for the portable compilers: where a
// resource lives (residency) and which kind of transient storage may hold it. One table each; pure.
#include <cstdint>

#include "frelk/wexor/effects/EffectResource.h"
#include "frelk/wexor/effects/extension/ExtensionTransientAllocation.h"

namespace Frelk::Wexor {

enum class EffectResourceResidency : std::uint8_t {
    Semantic = 0,
    ExternalImage = 1,
    NativeAttachment = 2,
    TransientImage = 3,
    TemporalHistory = 4,
};

// "WEXORSTC" in ASCII, most significant byte first: the namespace of the transient storage classes.
inline constexpr std::uint64_t kWexorEffectStorageClassTag = 0x5745584F52535443ull;

// Semantic for values above 38.
EffectResourceResidency ClassifyEffectResourceResidency(EffectResource resource);
// 1 screen-size working images, 2 the Hi-Z pyramid, 3 shadow and history images; 0 for none.
std::uint8_t ClassifyEffectTransientStorage(EffectResource resource);

// The alias class a portable requirement or policy carries: {"WEXORSTC", storage class, 1} for a resource
// with a storage class, all zero otherwise.
Renderer::ExtensionAliasClass EffectResourceAliasClass(EffectResource resource);
// The storage class an alias class read back from a portable answer names; 0 when it names none of this
// renderer's storage classes.
std::uint8_t WexorEffectStorageClassOf(const Renderer::ExtensionAliasClass& aliasClass);

}  // namespace Frelk::Wexor
