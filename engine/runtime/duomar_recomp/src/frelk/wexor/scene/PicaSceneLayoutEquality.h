#pragma once
// Equality of the layouts the scene frame compares for every draw: the vertex hook layout it was given
// against its program's and its decoded states' (192 bytes, over a hundred members), the fragment hook
// layout it was given against its program's (about thirty members), and the fragment lighting layout
// against its decoded states' (about a hundred members). The member-wise comparisons the
// types declare run one byte member after another; where members are byte fields and integers laid end to
// end, comparing their bytes gives the same answer at a fraction of the cost. Only the room the compiler
// leaves between members, and the floats (whose equal values may differ in their bytes), are compared
// member by member instead. The bytes are compared sixteen at a time inline: a call to compare a few runs
// of them cost more than the comparison.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frelk/interfaces/PicaFragmentLightingLayout.h"
#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "runtime/pica/memory/WexorPicaByteLanes.h"

namespace Frelk::Wexor {

namespace PicaSceneLayoutBytes {

using VertexLayout = RendererDuomar::PicaVertexShaderHookLayout;
using LightingLayout = RendererDuomar::PicaFragmentLightingLayout;

// Bytes [from, to) of both objects are equal.
inline bool SameBytes(const void* a, const void* b, std::size_t from, std::size_t to) {
    return std::memcmp(static_cast<const unsigned char*>(a) + from, static_cast<const unsigned char*>(b) + from,
                       to - from) == 0;
}

// Bytes [from, to) of an object.
struct ByteRun {
    std::size_t from = 0;
    std::size_t to = 0;
};

// Eight bytes of an object a word: every byte of the runs set, every other byte clear.
template <std::size_t Size, std::size_t Runs>
constexpr std::array<std::uint64_t, Size / 8> ByteRunMask(const std::array<ByteRun, Runs>& runs) {
    std::array<std::uint64_t, Size / 8> words{};
    for (const ByteRun& run : runs) {
        for (std::size_t byte = run.from; byte < run.to; ++byte) {
            words[byte / 8] |= std::uint64_t{0xff} << (8 * (byte % 8));
        }
    }
    return words;
}

using Lane = WexorNativeGame::WexorPicaLane;

// The bytes `mask` sets are equal in both objects of `Size` bytes: their differences, sixteen bytes at a
// time and masked, gathered into one lane that is tested once.
template <std::size_t Size>
[[gnu::always_inline]] inline bool SameMaskedBytes(const void* a, const void* b,
                                                   const std::array<std::uint64_t, Size / 8>& mask) {
    static_assert(Size % 8 == 0);
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    Lane differs{};
#pragma GCC unroll 16
    for (std::size_t at = 0; at + 16 <= Size; at += 16) {
        differs |= WexorNativeGame::WexorPicaLaneDifference(x + at, y + at) & Lane{mask[at / 8], mask[at / 8 + 1]};
    }
    std::uint64_t tail = 0;
    if constexpr (Size % 16 != 0) {
        std::uint64_t left;
        std::uint64_t right;
        std::memcpy(&left, x + Size - 8, sizeof(left));
        std::memcpy(&right, y + Size - 8, sizeof(right));
        tail = (left ^ right) & mask[Size / 8 - 1];
    }
    return (differs[0] | differs[1] | tail) == 0;
}

// The vertex layout past its tag (and the room the tag's alignment leaves) is its members end to end: each
// member from `source_size` on starts where the one before ends and the last ends the layout. The records
// are byte fields only, so they hold no room of their own.
inline constexpr std::size_t kVertexFirst = offsetof(VertexLayout, source_size);
static_assert(offsetof(VertexLayout, tag) == 0 && sizeof(VertexLayout::tag) <= kVertexFirst);
static_assert(offsetof(VertexLayout, declarations_end) == kVertexFirst + 8);
static_assert(offsetof(VertexLayout, program_begin) == kVertexFirst + 16);
static_assert(offsetof(VertexLayout, program_end) == kVertexFirst + 24);
static_assert(offsetof(VertexLayout, main_begin) == kVertexFirst + 32);
static_assert(offsetof(VertexLayout, main_end) == kVertexFirst + 40);
static_assert(offsetof(VertexLayout, flags) == kVertexFirst + 48);
static_assert(offsetof(VertexLayout, texture_coordinates) ==
              offsetof(VertexLayout, flags) + sizeof(VertexLayout::flags));
static_assert(offsetof(VertexLayout, transform) ==
              offsetof(VertexLayout, texture_coordinates) + sizeof(VertexLayout::texture_coordinates));
static_assert(offsetof(VertexLayout, skeleton) == offsetof(VertexLayout, transform) + sizeof(VertexLayout::transform));
static_assert(offsetof(VertexLayout, surface) == offsetof(VertexLayout, skeleton) + sizeof(VertexLayout::skeleton));
static_assert(offsetof(VertexLayout, surface) + sizeof(VertexLayout::surface) == sizeof(VertexLayout));
static_assert(alignof(RendererDuomar::PicaVertexTextureCoordinateLayout) == 1 &&
                  alignof(RendererDuomar::PicaVertexTransformLayout) == 1 &&
                  alignof(RendererDuomar::PicaVertexSkeletonLayout) == 1 &&
                  alignof(RendererDuomar::PicaVertexSurfaceLayout) == 1,
              "the records must stay byte fields for their bytes to be their values");
static_assert(sizeof(VertexLayout) == 192, "a new member must keep the layout free of room, or be compared here");
// The tag and every member after it; not the room between them.
inline constexpr auto kVertexMask = ByteRunMask<sizeof(VertexLayout)>(
    std::array<ByteRun, 2>{{{0, sizeof(VertexLayout::tag)}, {kVertexFirst, sizeof(VertexLayout)}}});

// The lighting layout: its version, then the light count, permutation and per-light switches end to end
// (bytes), the lookups (an integer, a float and a flag each, with room after the flag) and the byte fields
// and switches after them, end to end to the layout's end.
inline constexpr std::size_t kLightsFirst = offsetof(LightingLayout, light_count);
inline constexpr std::size_t kLightsEnd = offsetof(LightingLayout, lights) + sizeof(LightingLayout::lights);
inline constexpr std::size_t kTailFirst = offsetof(LightingLayout, configuration);
static_assert(offsetof(LightingLayout, version) == 0 && sizeof(LightingLayout::version) == kLightsFirst);
static_assert(offsetof(LightingLayout, light_ids) == kLightsFirst + 1);
static_assert(offsetof(LightingLayout, lights) == offsetof(LightingLayout, light_ids) + 8);
static_assert(alignof(RendererDuomar::PicaFragmentLightingLayoutLight) == 1 &&
              sizeof(RendererDuomar::PicaFragmentLightingLayoutLight) == 7);
static_assert(offsetof(LightingLayout, luts) >= kLightsEnd &&
              kTailFirst == offsetof(LightingLayout, luts) + sizeof(LightingLayout::luts));
static_assert(offsetof(LightingLayout, shadow_invert) == kTailFirst + 11 && sizeof(LightingLayout) == kTailFirst + 12,
              "a new member must be compared here");
static_assert(sizeof(RendererDuomar::PicaFragmentLightingLayoutLut) == 12, "a new lookup member must be compared");
// Every byte of the lighting layout, room included.
inline constexpr auto kLightingBytes =
    ByteRunMask<sizeof(LightingLayout)>(std::array<ByteRun, 1>{{{0, sizeof(LightingLayout)}}});

// The fragment hook layout: its tag, then from the text's length to the samplers its members end to end,
// then the output contract's flag, the rest of the contract, the material's two byte fields and its
// markers and slots, each run end to end. All are integers, byte-sized enumerations and flags.
using FragmentLayout = RendererDuomar::PicaShaderHookLayout;
using OutputContract = RendererDuomar::PicaFragmentOutputContract;
using MaterialHooks = RendererDuomar::PicaShaderMaterialHooks;
inline constexpr std::size_t kFragmentFirst = offsetof(FragmentLayout, source_length);
inline constexpr std::size_t kFragmentRunEnd = offsetof(FragmentLayout, samplers) + sizeof(FragmentLayout::samplers);
inline constexpr std::size_t kOutputs = offsetof(FragmentLayout, outputs);
inline constexpr std::size_t kOutputMask = kOutputs + offsetof(OutputContract, output_mask);
inline constexpr std::size_t kMaterial = offsetof(FragmentLayout, material);
inline constexpr std::size_t kMarkers = kMaterial + offsetof(MaterialHooks, source_markers);
static_assert(offsetof(FragmentLayout, tag) == 0 && sizeof(FragmentLayout::tag) <= kFragmentFirst);
static_assert(offsetof(FragmentLayout, hooks) == kFragmentFirst + sizeof(FragmentLayout::source_length));
static_assert(offsetof(FragmentLayout, features) == offsetof(FragmentLayout, hooks) + sizeof(FragmentLayout::hooks));
static_assert(offsetof(FragmentLayout, sampled_units) ==
              offsetof(FragmentLayout, features) + sizeof(FragmentLayout::features));
static_assert(offsetof(FragmentLayout, samplers) ==
              offsetof(FragmentLayout, sampled_units) + sizeof(FragmentLayout::sampled_units));
static_assert(sizeof(RendererDuomar::PicaTextureSamplingHook) == 2 &&
              sizeof(RendererDuomar::PicaTextureSamplingKind) == 1);
static_assert(kOutputs >= kFragmentRunEnd && offsetof(OutputContract, valid) == 0 &&
              sizeof(OutputContract::valid) == 1);
static_assert(offsetof(OutputContract, primary_location) == offsetof(OutputContract, output_mask) + 4 &&
                  offsetof(OutputContract, depth_output) == offsetof(OutputContract, primary_location) + 1 &&
                  sizeof(RendererDuomar::PicaFragmentDepthOutput) == 1 &&
                  offsetof(OutputContract, location_out_of_range) == offsetof(OutputContract, depth_output) + 1 &&
                  offsetof(OutputContract, duplicate_location) == offsetof(OutputContract, location_out_of_range) + 1 &&
                  sizeof(OutputContract) == offsetof(OutputContract, duplicate_location) + 1,
              "a new contract member must be compared here");
static_assert(kMaterial == kOutputs + sizeof(OutputContract) && offsetof(MaterialHooks, flags) == 0 &&
              offsetof(MaterialHooks, material_boolean) == 1);
static_assert(offsetof(MaterialHooks, slots) == offsetof(MaterialHooks, source_markers) + 16 &&
                  sizeof(RendererDuomar::PicaShaderMaterialSlot) == 2 &&
                  sizeof(MaterialHooks) >= offsetof(MaterialHooks, slots) + 6,
              "a new material member must be compared here");
inline constexpr std::size_t kMarkersEnd = kMaterial + offsetof(MaterialHooks, slots) + 6;
static_assert(sizeof(FragmentLayout) == kMaterial + sizeof(MaterialHooks) && sizeof(FragmentLayout) == 128 &&
                  sizeof(MaterialHooks) == 32,
              "a new member must be compared here");
// The tag, the run from the text's length to the samplers, the contract's flag, the rest of the contract,
// the material's byte fields, and its markers and slots.
inline constexpr auto kFragmentMask = ByteRunMask<sizeof(FragmentLayout)>(std::array<ByteRun, 6>{{
    {0, sizeof(FragmentLayout::tag)},
    {kFragmentFirst, kFragmentRunEnd},
    {kOutputs, kOutputs + sizeof(OutputContract::valid)},
    {kOutputMask, kMaterial},
    {kMaterial, kMaterial + 2},
    {kMarkers, kMarkersEnd},
}});

}  // namespace PicaSceneLayoutBytes

// `a == b`.
inline bool SamePicaVertexHookLayout(const RendererDuomar::PicaVertexShaderHookLayout& a,
                                     const RendererDuomar::PicaVertexShaderHookLayout& b) {
    using namespace PicaSceneLayoutBytes;
    return SameMaskedBytes<sizeof(VertexLayout)>(&a, &b, kVertexMask);
}

// `a == b`.
inline bool SamePicaFragmentHookLayout(const RendererDuomar::PicaShaderHookLayout& a,
                                       const RendererDuomar::PicaShaderHookLayout& b) {
    using namespace PicaSceneLayoutBytes;
    return SameMaskedBytes<sizeof(FragmentLayout)>(&a, &b, kFragmentMask);
}

namespace PicaSceneLayoutBytes {

// `a == b` for layouts whose bytes differ somewhere (in a member or only in the room).
inline bool SameLightingMembers(const LightingLayout& a, const LightingLayout& b) {
    if (a.version != b.version || !SameBytes(&a, &b, kLightsFirst, kLightsEnd) ||
        !SameBytes(&a, &b, kTailFirst, sizeof(LightingLayout))) {
        return false;
    }
    for (std::size_t i = 0; i < a.luts.size(); ++i) {
        const RendererDuomar::PicaFragmentLightingLayoutLut& left = a.luts[i];
        const RendererDuomar::PicaFragmentLightingLayoutLut& right = b.luts[i];
        if (left.input_selector != right.input_selector || left.scale != right.scale ||
            left.absolute_input != right.absolute_input) {
            return false;
        }
    }
    return true;
}

}  // namespace PicaSceneLayoutBytes

// Every lookup scale of the layout is a number: a copy of the layout holding its bytes then equals it.
inline bool PicaLightingScalesAreNumbers(const RendererDuomar::PicaFragmentLightingLayout& layout) {
    bool numbers = true;
    for (const RendererDuomar::PicaFragmentLightingLayoutLut& lut : layout.luts) {
        numbers &= lut.scale == lut.scale;  // all seven without a branch each
    }
    return numbers;
}

// `a == b`.
inline bool SamePicaFragmentLightingLayout(const RendererDuomar::PicaFragmentLightingLayout& a,
                                           const RendererDuomar::PicaFragmentLightingLayout& b) {
    using namespace PicaSceneLayoutBytes;
    // A layout mostly meets a copy of itself, whose bytes are its own, room included: one comparison of all
    // of them then answers for every member but a scale that is not a number, which equals nothing. Bytes
    // that differ (in a member or only in the room) are answered member by member.
    if (SameMaskedBytes<sizeof(LightingLayout)>(&a, &b, kLightingBytes)) {
        return PicaLightingScalesAreNumbers(a);
    }
    return SameLightingMembers(a, b);
}

// `kept == b`, for a kept layout whose `PicaLightingScalesAreNumbers` was found once when it was kept:
// equal bytes leave only that answer to give, so a layout compared again and again skips the scales.
// Inlined: the state cache asks it for nearly every record, and the call would cost more than the
// comparison of equal bytes.
[[gnu::always_inline]] inline bool SamePicaFragmentLightingLayoutAsKept(
    const RendererDuomar::PicaFragmentLightingLayout& kept, bool keptScalesAreNumbers,
    const RendererDuomar::PicaFragmentLightingLayout& b) {
    using namespace PicaSceneLayoutBytes;
    if (SameMaskedBytes<sizeof(LightingLayout)>(&kept, &b, kLightingBytes)) {
        return keptScalesAreNumbers;
    }
    return SameLightingMembers(kept, b);
}

}  // namespace Frelk::Wexor
