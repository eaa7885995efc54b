// The rules of which sequence draws need preparation and which of them become shadow casters, and the
// material identity of an alpha-tested caster.
#include "frelk/backends/vulkan/PicaSequenceDrawPreparationRule.h"

#include <algorithm>
#include <span>

#include "frelk/interfaces/PicaFixedFunctionCodes.h"
#include "frelk/wexor/scene/PicaProjectionDecoding.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

namespace Frelk {

namespace {

constexpr std::uint8_t kAlphaNever = 0;
constexpr std::uint8_t kAlphaAlways = 1;
constexpr std::uint8_t kColorWriteRgb = 0x7;
constexpr std::uint8_t kTextureType2d = 0;
constexpr std::uint8_t kTextureTypeShadow2d = 3;
constexpr std::size_t kVertexBlockHeadBytes = 80;  // the boolean word and the registers the caster reads
constexpr std::uint64_t kFnvBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;

// The caster reads the alpha test from the fragment program: the text must be the one its layout was made
// for, with the depth tail and the colour write it rewrites.
bool AlphaHookLayoutComplete(const RendererDuomar::PicaDrawView& draw) {
    using RendererDuomar::PicaShaderHookPoint;
    const RendererDuomar::PicaShaderHookLayout& layout = draw.fragmentHookLayout;
    return layout.ValidFor(draw.fragmentShaderSource) && layout.HasHook(PicaShaderHookPoint::DepthEpilogue) &&
           layout.HasHook(PicaShaderHookPoint::ColorWrite);
}

// A draw without an effective alpha test passes at once, so missing hooks or an odd block size
// cannot refuse it. With a test, the never function is refused, as no fragment would survive it.
bool AlphaTestEvaluable(const RendererDuomar::PicaDrawView& draw) {
    if (!PicaSequenceCasterAlphaTested(draw)) {
        return true;
    }
    if (draw.alphaTestFunction == kAlphaNever || !AlphaHookLayoutComplete(draw) ||
        draw.fragmentUniformBytes.size() != RendererDuomar::kPicaFragmentUniformBlockBytes) {
        return false;
    }
    // A draw without textures passes this check. Type 0 is accepted on any valid unit but type 3
    // only on unit 0, and a texture with copy references is refused whatever its type.
    return std::all_of(draw.textures.begin(), draw.textures.end(), [](const RendererDuomar::PicaTextureView& texture) {
        const bool type = texture.type == kTextureType2d || (texture.type == kTextureTypeShadow2d && texture.unit == 0);
        return texture.unit < RendererDuomar::kPicaDrawMaxTextures && texture.copyReferences.empty() && type;
    });
}

// Hashes the bytes from first up to, but not including, end. The end is clamped to the span, so a
// block shorter than first runs no iteration and yields the starting value instead of reading past
// its end.
std::uint64_t Fnv1a(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t end) {
    std::uint64_t hash = kFnvBasis;
    end = std::min(end, bytes.size());
    for (std::size_t i = first; i < end; ++i) {
        hash = (hash ^ bytes[i]) * kFnvPrime;
    }
    return hash;
}

// The mix depends on order: combining the same values in another sequence gives another result, so
// callers must keep their order fixed.
std::uint64_t Combine(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + kGoldenRatio + (h << 6) + (h >> 2));
}

}  // namespace

bool PicaSequenceDrawPreparationWanted(const PicaSequenceDrawPreparationState& state,
                                       const RendererDuomar::PicaCompositionDrawReference& reference) {
    constexpr std::uint8_t kSceneDomain = 1;
    constexpr std::uint8_t kOpaqueWorld = 1;
    constexpr std::uint8_t kTransparentWorld = 2;
    const bool consumer = state.directionalShadowLighting || state.pointShadowLighting || state.geometryProvider;
    // Opaque draws suit any consumer, but transparent ones are wanted only for the geometry
    // provider. With shadow lighting alone, a layer 2 draw is skipped.
    const bool layer =
        reference.layer == kOpaqueWorld || (reference.layer == kTransparentWorld && state.geometryProvider);
    return consumer && state.frameActive && state.scheduleValid &&
           state.purpose == RendererDuomar::PicaCompositionPurpose::Presentation && state.ownedDraws &&
           reference.domain == kSceneDomain && layer && !reference.nativeProjectedShadow;
}

}  // namespace Frelk

namespace Frelk {

// An enabled test with the always function rejects nothing, so it counts as no test and the draw
// avoids the alpha requirements.
bool PicaSequenceCasterAlphaTested(const RendererDuomar::PicaDrawView& draw) {
    return draw.alphaTestEnabled && draw.alphaTestFunction != kAlphaAlways;
}

// The first failing check names the refusal, so their order decides what is reported. A triangle
// fan that also lacks vertex data, for instance, gives Fan and not MissingInput.
PicaSequenceCasterRefusal PicaSequenceCasterRefusalOf(const RendererDuomar::PicaDrawView& draw) {
    using Refusal = PicaSequenceCasterRefusal;
    constexpr auto kFan = static_cast<std::uint8_t>(RendererDuomar::PicaTopology::TriangleFan);
    // One writable red, green or blue channel is enough; a draw that writes only alpha is refused.
    if (draw.fragmentOperationMode != 0 || !draw.depthTestEnabled || !draw.depthWriteEnabled ||
        (draw.colorWriteMask & kColorWriteRgb) == 0) {
        return Refusal::NotOpaqueWrite;
    }
    if (!AlphaTestEvaluable(draw)) {
        return Refusal::AlphaTest;
    }
    if (draw.topology == kFan) {
        return Refusal::Fan;
    }
    if (draw.vertexShaderSource.empty() || draw.fragmentShaderSource.empty() || draw.vertexCount == 0 ||
        draw.vertexBindings.empty() || draw.vertexAttributes.empty()) {
        return Refusal::MissingInput;
    }
    // The length is settled before the block goes to the projection test below.
    if (draw.vertexUniformBytes.size() < kVertexBlockHeadBytes) {
        return Refusal::ShortVertexBlock;
    }
    if (!Wexor::UsesPicaPerspectiveProjection(draw.vertexUniformBytes)) {
        return Refusal::NoPerspective;
    }
    // The inverse is thrown away. The call only finds out whether the view matrix can be inverted.
    Wexor::DirectionalShadowMatrix inverse{};
    if (!draw.lightBinding.hasWorldToView ||
        !Wexor::InvertDirectionalShadowMatrix(draw.lightBinding.worldToView, inverse)) {
        return Refusal::NoLightMatrix;
    }
    return Refusal::None;
}

// Hashes selected parts of the fragment block, then the textures. Bytes outside the chosen ranges
// do not affect the result, so draws that differ only there share a material identity.
std::uint64_t HashAlphaCasterMaterial(const RendererDuomar::PicaDrawView& draw,
                                      const std::array<std::uint64_t, 3>& identities) {
    const std::span<const std::uint8_t> block = draw.fragmentUniformBytes;
    std::uint64_t h = Combine(Fnv1a(block, 0, 116), Fnv1a(block, 1168, 1184));
    h = Combine(h, Fnv1a(block, 2112, 2496));
    // Bit 2 of that byte switches on the state that follows it in the block.
    if (block.size() > 2489 && (block[2489] & 0x4) != 0) {
        h = Combine(h, Fnv1a(block, 2496, block.size()));
    }
    // Textures are mixed in list order, so the same set in another order gives another hash.
    for (const RendererDuomar::PicaTextureView& texture : draw.textures) {
        h = Combine(h, texture.unit);
        h = Combine(h, texture.contentIdentity);
        // The identities array covers units 0 to 2; a higher unit adds zero in its place.
        h = Combine(h, texture.unit < identities.size() ? identities[texture.unit] : 0);
        // Packs the sampler state into one word: wrapS from bit 0, wrapT from bit 8 and the three
        // filter flags at bits 16 to 18. With wrapS 2, wrapT 1 and only minLinear set, the word is
        // 2 + 256 + 65536 = 65794.
        h = Combine(h, std::uint64_t{texture.wrapS} | (std::uint64_t{texture.wrapT} << 8) |
                           (std::uint64_t{texture.minLinear} << 16) | (std::uint64_t{texture.magLinear} << 17) |
                           (std::uint64_t{texture.mipLinear} << 18));
    }
    return h;
}

}  // namespace Frelk
