/*
 * Turns guest actor and view-projection words into a sample and a volume, then tests the one
 * against the other. The native and the extended test share Classify and differ only in the limits
 * they pass, so with a neutral volume they give the same class. The light half works the same way:
 * ReadLightUsage turns an allocation pointer into a count, and ActorLightBudgetAllows weighs a
 * count against the fixed limits. Nothing is kept between calls except the capacity of the scratch
 * list in SelectActorExtensions.
 */
#include "game/hooks/actors/ActorCulling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "frelk/wexor/scene/PicaProjectionDecoding.h"

namespace WexorNativeGame {

namespace {

constexpr std::uint32_t kLightPoolSize = 0x4000;
constexpr std::uint32_t kLightPoolBottom = 0x5656A0;
constexpr std::uint32_t kLightPoolTop = 0x5696A0;
constexpr std::uint32_t kOverflowBottom = 0x6100000;
constexpr std::uint32_t kOverflowTop = 0x6140000;
constexpr std::uint32_t kLightSize = 128;
constexpr std::uint32_t kGamePoolLights = 128;
constexpr std::uint32_t kViewProjectionOffset = 0x5BB4;

bool Finite(const ActorCullingSample& sample) {
    return std::isfinite(sample.x) && std::isfinite(sample.y) && std::isfinite(sample.depth) &&
           std::isfinite(sample.w) && std::isfinite(sample.forward) && std::isfinite(sample.scale) &&
           std::isfinite(sample.downward);
}

// A widening below 1 or not finite never narrows the console's own view.
float Widening(float value) {
    return std::isfinite(value) && value >= 1.0f ? value : 1.0f;
}

ActorCullingClass Classify(const ActorCullingSample& sample, float forwardLimit, float horizontal, float vertical) {
    // Checked first so that the comparisons below never meet a NaN or an infinity from the sample.
    if (!Finite(sample)) {
        return ActorCullingClass::Outside;
    }
    if (!(sample.depth < forwardLimit + sample.scale)) {
        return ActorCullingClass::Beyond;
    }
    // An actor more than its scale behind the viewer is outside. Otherwise its bounds are divided
    // by w, but never by less than 1, which rules out a zero or negative divisor. With x = 10,
    // scale = 2 and w = 8 the horizontal test gives 0.125 × 8 = 1.0, which is not below 1 and so
    // Outside; a horizontal limit of 1.25 makes it Visible.
    if (sample.depth > -sample.scale) {
        const float k = sample.w < 1.0f ? 1.0f : 1.0f / sample.w;
        // The side test is symmetric, while the lower edge uses downward and the upper edge uses
        // scale.
        if (k * (std::fabs(sample.x) - sample.scale) < horizontal && k * (sample.y + sample.downward) > -vertical &&
            k * (sample.y - sample.scale) < vertical) {
            return ActorCullingClass::Visible;
        }
    }
    return ActorCullingClass::Outside;
}

bool ReadFloat(wexor::recomp::a32::MemoryBus& bus, std::uint32_t address, float* value) {
    std::uint32_t bits = 0;
    if (!bus.Read32(address, &bits)) {
        return false;
    }
    *value = std::bit_cast<float>(bits);
    return true;
}

// The length of a row's first three entries; nothing when a word cannot be read.
std::optional<float> RowLength(wexor::recomp::a32::MemoryBus& bus, std::uint32_t row) {
    float m[3] = {};
    for (std::uint32_t index = 0; index < 3; ++index) {
        if (!ReadFloat(bus, row + 4 * index, &m[index])) {
            return std::nullopt;
        }
    }
    return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
}

}  // namespace

ActorCullingClass ClassifyNativeActorCulling(const ActorCullingSample& sample) {
    return Classify(sample, sample.forward, 1.0f, 1.0f);
}

ActorCullingClass ClassifyExtendedActorCulling(const ActorCullingSample& sample, const ActorCullingVolume& volume) {
    // std::max keeps its first argument against a NaN factor: such a factor counts as 1.
    const float factor = std::max(1.0f, volume.depthFactor);
    float limit = sample.forward;
    if (factor != 1.0f) {
        // Short forward distances get 1000 added before scaling: with factor 5, a forward of 400
        // gives 7000 and one of 600 gives 3000.
        limit = factor * (sample.forward < 500.0f ? sample.forward + 1000.0f : sample.forward);
    }
    // Scaling a negative forward distance would lower the limit; this keeps the extended limit
    // from falling below the native one.
    limit = std::max(limit, sample.forward);
    return Classify(sample, limit, Widening(volume.horizontalWidening), Widening(volume.verticalWidening));
}

float ObjMure2DistanceScalar(bool extendedAllowed, float base, float x, float z, float horizontalWidening) {
    if (!std::isfinite(base)) {
        return base;
    }
    float f = base;
    if (extendedAllowed && f < 25.0f) {
        f = 25.0f;
    }
    const float h = Widening(horizontalWidening);
    const float m = x * x + z * z;
    const float scaledX = x / h;
    const float g = z * z + scaledX * scaledX;
    // Raises the scalar by the ratio of the true squared distance to the one with x narrowed by
    // the widening. For f = 25, x = 2, z = 0 and h = 2 that is 25 × 4 / 1 = 100; with x = 0
    // nothing changes. The lower bound on g avoids dividing by almost zero.
    if (h > 1.0f && std::isfinite(m) && g > 1e-6f) {
        return f * m / g;
    }
    return f;
}

void SelectActorExtensions(std::span<ActorExtensionCandidate> candidates) {
    // One sort of pointers; the scratch list keeps its capacity from frame to frame (main thread only).
    static thread_local std::vector<ActorExtensionCandidate*> order;
    // Drops the previous call's pointers, which may refer to candidates that no longer exist.
    order.clear();
    for (ActorExtensionCandidate& candidate : candidates) {
        candidate.selected = false;
        // Keeping NaN scores out also gives the sort below the consistent ordering that std::sort
        // requires.
        if (std::isfinite(candidate.score) && candidate.score >= 0.0f) {
            order.push_back(&candidate);
        }
    }
    std::sort(order.begin(), order.end(), [](const ActorExtensionCandidate* a, const ActorExtensionCandidate* b) {
        if (a->retained != b->retained) {
            return a->retained;
        }
        if (a->score != b->score) {
            return a->score < b->score;
        }
        // The key settles equal scores, so the choice does not depend on the order of the
        // candidates.
        return a->key < b->key;
    });
    const std::size_t count = std::min(order.size(), kMaximumActorExtensions);
    for (std::size_t index = 0; index < count; ++index) {
        order[index]->selected = true;
    }
}

bool ActorLightBudgetAllows(std::uint32_t lightsUsed, std::uint32_t reserve, bool overflowAvailable) {
    // 120 lights of the game's pool less a reserve of 4, and the 2048 lights of the overflow region.
    const std::uint32_t limit = overflowAvailable ? 2164u : 116u;
    // The first comparison keeps the unsigned subtraction from wrapping. Without overflow, 110
    // lights used leave room for a reserve of 6 but not of 7.
    return lightsUsed <= limit && limit - lightsUsed >= reserve;
}

std::uint8_t NativeCulledActorFade(std::uint8_t cullingClass, std::uint8_t fade) {
    // Only an actor beyond the forward distance fades out step by step, 5 to 4 and so on down to
    // 0; every other class drops to 0 at once.
    return cullingClass == static_cast<std::uint8_t>(ActorCullingClass::Beyond) && fade >= 1
               ? static_cast<std::uint8_t>(fade - 1)
               : 0;
}

std::optional<std::uint32_t> ReadLightUsage(wexor::recomp::a32::MemoryBus& bus, std::uint32_t record) {
    std::uint32_t words[4] = {};
    for (std::uint32_t index = 0; index < 4; ++index) {
        if (record > UINT32_MAX - 4 * index || !bus.Read32(record + 4 * index, &words[index])) {
            return std::nullopt;
        }
    }
    // The size and both bottom words must match before the pointer in the fourth word is given any
    // meaning.
    if (words[0] != kLightPoolSize || words[1] != kLightPoolBottom || words[2] != kLightPoolBottom) {
        return std::nullopt;
    }
    const std::uint32_t p = words[3];
    // Allocation runs downward, so the distance from the top is the usage. The overflow region
    // counts on top of the full pool: 0x613FF80 is one light below its top and gives 129.
    if (p >= kOverflowBottom && p <= kOverflowTop && p % kLightSize == 0) {
        return (kOverflowTop - p) / kLightSize + kGamePoolLights;
    }
    // Pool lights start at the bottom's remainder modulo 128, not at multiples of 128. The top
    // itself means 0 lights and 0x5695A0 means 2.
    if (p >= kLightPoolBottom && p <= kLightPoolTop && p % kLightSize == kLightPoolBottom % kLightSize) {
        return (kLightPoolTop - p) / kLightSize;
    }
    return std::nullopt;
}

std::optional<ActorCullingSample> ReadCullingSample(wexor::recomp::a32::MemoryBus& bus, std::uint32_t actor) {
    // The last word read starts at actor + 0x104, so this bound keeps every address from wrapping.
    if (actor > UINT32_MAX - 0x108) {
        return std::nullopt;
    }
    float fields[7] = {};
    for (std::uint32_t index = 0; index < 7; ++index) {
        if (!ReadFloat(bus, actor + 0xEC + 4 * index, &fields[index])) {
            return std::nullopt;
        }
    }
    // The seven consecutive words are in the declaration order of the sample's fields, so
    // reordering the struct would mix them up.
    return ActorCullingSample{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

ActorCullingVolume PresentedVolume(wexor::recomp::a32::MemoryBus& bus, std::uint32_t play,
                                   const NativeActorVisibilityState& state) {
    ActorCullingVolume volume;
    // Set before the early returns, so the depth extension holds even when the projection rows
    // cannot be read.
    volume.depthFactor = state.extended ? 5.0f : 1.0f;
    if (play > UINT32_MAX - kViewProjectionOffset - 32) {
        return volume;
    }
    const std::optional<float> r = RowLength(bus, play + kViewProjectionOffset);
    const std::optional<float> t = RowLength(bus, play + kViewProjectionOffset + 16);
    // Both lengths are divided by below, so zero and tiny ones are refused along with values that
    // are not finite.
    if (!r || !t || !std::isfinite(*r) || !std::isfinite(*t) || !(*r > 1e-6f) || !(*t > 1e-6f)) {
        return volume;
    }
    Frelk::Wexor::PerspectiveFovInput input;
    // A row length is taken as the projection scale of its axis, and its reciprocal as the half
    // extent at distance 1: a length of 2 gives -0.5 to 0.5.
    input.left = -1.0f / *r;
    input.right = 1.0f / *r;
    input.bottom = -1.0f / *t;
    input.top = 1.0f / *t;
    input.nearPlane = 1.0f;
    input.farPlane = 2.0f;
    input.multiplier = state.fovMultiplier;
    input.aspectScaleX = state.horizontalExpansion;
    input.aspectScaleY = state.verticalExpansion;
    input.enabled = true;
    const Frelk::Wexor::PerspectiveFovResult result = Frelk::Wexor::ResolvePerspectiveFov(input);
    // The widening is how far each extent reaches past the console's own.
    volume.horizontalWidening = result.scaleX;
    volume.verticalWidening = result.scaleY;
    return volume;
}

}  // namespace WexorNativeGame
