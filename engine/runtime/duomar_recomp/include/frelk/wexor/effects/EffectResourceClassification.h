#pragma once
// How the physical and transient plans classify the effect resources for the portable compilers: where a
// resource lives (residency) and which kind of transient storage may hold it. One table each; pure.
#include <cstdint>

#include "frelk/wexor/effects/EffectResource.h"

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

// The storage tag, class and has-storage flag a portable request or policy carries: the tag with the
// class and flag 1 when the resource has a storage class, all zero otherwise.
struct EffectStorageTag {
    std::uint64_t tag = 0;
    std::uint8_t storageClass = 0;
    std::uint8_t hasStorage = 0;
};
EffectStorageTag EffectResourceStorageTag(EffectResource resource);
// Whether a tag, class and flag read back from a portable answer name one of this renderer's storage classes.
inline bool IsWexorEffectStorage(std::uint64_t tag, std::uint8_t storageClass, std::uint8_t hasStorage) {
    return tag == kWexorEffectStorageClassTag && hasStorage == 1 && storageClass >= 1 && storageClass <= 3;
}

}  // namespace Frelk::Wexor
