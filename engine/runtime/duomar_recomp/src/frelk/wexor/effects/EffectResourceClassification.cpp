/*
 * Looks up the residency and a small storage class number of an EffectResource, and wraps that
 * number in an alias class for the portable renderer code. Both tables are indexed by the enum
 * value, so reordering or extending the enum means changing both in step.
 * WexorEffectStorageClassOf turns an alias class back into the number, so the tag and version that
 * EffectResourceAliasClass writes must match the ones tested there.
 */
#include "frelk/wexor/effects/EffectResourceClassification.h"

#include <array>

namespace Frelk::Wexor {
namespace {

using R = EffectResourceResidency;

// Indexed by EffectResource value.
constexpr std::array<R, kEffectResourceCount> kResidency = {
    R::Semantic,         R::Semantic,         R::ExternalImage,    R::ExternalImage,    R::ExternalImage,
    R::NativeAttachment, R::NativeAttachment, R::NativeAttachment, R::NativeAttachment, R::Semantic,
    R::TemporalHistory,  R::TemporalHistory,  R::TransientImage,   R::TransientImage,   R::TransientImage,
    R::TransientImage,   R::TransientImage,   R::TransientImage,   R::TransientImage,   R::TransientImage,
    R::TemporalHistory,  R::TransientImage,   R::TransientImage,   R::ExternalImage,    R::NativeAttachment,
    R::NativeAttachment, R::ExternalImage,    R::Semantic,         R::NativeAttachment, R::TransientImage,
    R::TransientImage,   R::TemporalHistory,  R::TemporalHistory,  R::ExternalImage,    R::Semantic,
    R::TemporalHistory,  R::TemporalHistory,  R::TemporalHistory,  R::TemporalHistory,
};

// Indexed by EffectResource value.
constexpr std::array<std::uint8_t, kEffectResourceCount> kStorage = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0 to 9
    3, 3, 2, 1, 1, 1, 1, 1, 1, 1,  // 10 to 19
    0, 1, 1, 0, 0, 0, 0, 0, 0, 1,  // 20 to 29
    1, 3, 3, 0, 0, 3, 3, 1, 1,     // 30 to 38
};

}  // namespace

EffectResourceResidency ClassifyEffectResourceResidency(EffectResource resource) {
    const auto index = static_cast<std::size_t>(resource);
    // Semantic is also the answer for a value past the table, so a caller that must tell the two
    // apart has to check the range itself.
    return index < kResidency.size() ? kResidency[index] : R::Semantic;
}

std::uint8_t ClassifyEffectTransientStorage(EffectResource resource) {
    const auto index = static_cast<std::size_t>(resource);
    return index < kStorage.size() ? kStorage[index] : 0;
}

Renderer::ExtensionAliasClass EffectResourceAliasClass(EffectResource resource) {
    const std::uint8_t storageClass = ClassifyEffectTransientStorage(resource);
    // Residency does not decide this: resource 20 is a TemporalHistory with class 0 and gets the
    // default alias class, while resource 37, also a TemporalHistory, has class 1.
    if (storageClass == 0) {
        return {};
    }
    return {kWexorEffectStorageClassTag, storageClass, 1};
}

std::uint8_t WexorEffectStorageClassOf(const Renderer::ExtensionAliasClass& aliasClass) {
    // The range test comes before the narrowing cast, so a large value such as 257 yields 0 and
    // cannot shrink to 1.
    const bool ours = aliasClass.namespaceTag == kWexorEffectStorageClassTag && aliasClass.version == 1 &&
                      aliasClass.value >= 1 && aliasClass.value <= 3;
    return ours ? static_cast<std::uint8_t>(aliasClass.value) : 0;
}

}  // namespace Frelk::Wexor
