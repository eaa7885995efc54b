// Grass surfaces from draws: eligibility, texture learning, the mask overlay, the capture checks, the
// transforms, the geometry and the mesh with its identities, behind the per-draw memo.
#include "frelk/backends/vulkan/NativePicaGrassSurface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/grass/textures/GrassTwinRules.h"
#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"
#include "frelk/wexor/shaders/PicaGrassTextureCoordinateTransform.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "runtime/pica/textures/PicaTextureDecode.h"

namespace Frelk {

namespace {

using RendererDuomar::PicaDrawView;
using RendererDuomar::PicaTextureView;
using RendererDuomar::PicaVertexAttributeView;
using RendererDuomar::PicaVertexBindingView;

// Bounds the memory of the diagnostic key sets; once a set is full, further new keys are no longer
// printed.
constexpr std::size_t kDiagnosticKeyLimit = 4096;
// The last register row that CheckTransforms reads is row 22, which ends at byte 80 + 23 * 16 =
// 448. Reading a higher row means raising this value too.
constexpr std::size_t kVertexUniformMinimum = 448;
constexpr std::size_t kFloatRegisterBase = 80;
// End of the furthest combiner data that BuildOverlay copies: 2112 + 112 = 2224.
constexpr std::size_t kTevBytes = 2224;
// Sets the keys of masks apart from the plain geometry value. Changing it changes the surface and
// anchor keys of the masks.
constexpr std::uint64_t kMaskBase = 0x67726173736D6173ull;

// Process-wide switches and counters, used by the frame-recording thread only.
bool GrassDiagnosticsEnabled() {
    // The variable is read once per process and only its presence counts, so even a value of "0"
    // turns the diagnostics on.
    static const bool enabled = std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr;
    return enabled;
}

// The memo is on by default; only the exact value "0" turns it off, and the choice holds for the
// whole process.
bool GrassDrawMemoEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("KESTROWE_GRASS_DRAW_MEMO");
        return value == nullptr || std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

// Inserts a key into a set that stops growing at the limit; true when the key is new and was kept.
bool KeepNewKey(std::unordered_set<std::uint64_t>& keys, std::uint64_t key) {
    return keys.size() < kDiagnosticKeyLimit && keys.insert(key).second;
}

std::unordered_set<std::uint64_t>& RejectionKeys() {
    static std::unordered_set<std::uint64_t> keys;
    return keys;
}

std::unordered_set<std::uint64_t>& ProgramKeys() {
    static std::unordered_set<std::uint64_t> keys;
    return keys;
}

// The cast to unsigned char keeps bytes above 0x7F from being sign-extended into the upper bits of
// the hash.
std::uint64_t StringHash(std::string_view text) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return hash;
}

// Seed and value are not interchangeable: mixing the same parts in another order gives another
// key, so code that must arrive at equal keys has to keep the order.
std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

using Matrix = std::array<float, 16>;  // row-major unless named otherwise

// Product a * b for column vectors, so the result applies b first and then a.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[r * 4 + k] * b[k * 4 + c];
            }
            out[r * 4 + c] = sum;
        }
    }
    return out;
}

// Also serves as the conversion between row-major and column-major storage.
Matrix Transposed(const Matrix& m) {
    Matrix out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[c * 4 + r] = m[r * 4 + c];
        }
    }
    return out;
}

// Rows [first, first + count) of the float uniform registers, completed by 0, 0, 0, 1.
bool ReadRegisterRows(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t count, Matrix& out) {
    // With a count of 3 the preset last row completes an affine matrix; with 4 it is overwritten.
    // The size of bytes is not checked here, so the caller must have done so. Row 4, column 1 is
    // read at 80 + 4 * 16 + 4 = 148.
    out = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    bool finite = true;
    for (std::size_t row = 0; row < count; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            float value = 0.0f;
            std::memcpy(&value, bytes.data() + kFloatRegisterBase + (first + row) * 16 + column * 4, sizeof(value));
            finite = finite && std::isfinite(value);
            out[row * 4 + column] = value;
        }
    }
    return finite;
}

Wexor::GrassGeometryStream StreamOf(const PicaVertexBindingView& binding, const PicaVertexAttributeView& attribute) {
    return {binding.bytes, binding.stride, attribute.format, attribute.componentCount, attribute.offset};
}

// What one resolution carries from step to step.
struct Resolution {
    // View and settings are held by reference and texture, attributes and bindings point into the
    // view, so a Resolution must not outlive the call that made it.
    Resolution(const PicaDrawView& drawView, const Wexor::InteractiveGrassSettings& grassSettings)
        : view(drawView), settings(grassSettings) {}

    const PicaDrawView& view;
    const Wexor::InteractiveGrassSettings& settings;
    bool world = false;
    bool sample0 = false;
    bool perspective = false;
    bool mask = false;
    const PicaTextureView* texture = nullptr;
    bool translucent = false;
    bool sourceEligible = false;
    bool maskEligible = false;
    // Content hash of the texture's base level, or 0 for a draw without a texture.
    std::uint64_t hash = 0;
    // The hash that rules are matched against. The grass texture cache derives it from the content
    // hash, and the two may differ.
    std::uint64_t observed = 0;
    bool configured = false;
    std::shared_ptr<Wexor::GrassOverlayAlpha> overlay;
    // Set to 1 when the overlay's combiners read the primary colour's alpha; ResolvePrimaryAlpha
    // does nothing while it is 0.
    std::uint8_t primaryInput = 0;
    // Bits 0, 1 and 2 ask the mask sampler for the red, green and blue channels.
    std::uint8_t textureInputs = 0;
    // The wrap defaults remain in force for untextured masks, which skip the wrap decoding.
    std::uint8_t wrapS = 1;
    std::uint8_t wrapT = 1;
    const PicaVertexAttributeView* position = nullptr;
    const PicaVertexAttributeView* texcoord = nullptr;
    const PicaVertexBindingView* positionBinding = nullptr;
    const PicaVertexBindingView* texcoordBinding = nullptr;
    Wexor::PicaGrassTextureCoordinateDecode uv;
    Matrix worldMatrix{};
    Matrix clipColumnMajor{};
    Matrix inverseWorldToView{};  // column-major
    Wexor::GrassGeometryRequest request;
    // Multiplies into the geometry request as the weight scale; it stays 1 unless the overlay's
    // primary alpha gives another value.
    float alphaScale = 1.0f;
    std::uint64_t drawPosition = 0;
    std::string_view* reason = nullptr;
};

// Returns false in every case so that a check can report and leave in one statement. The caller's
// view refers to the characters of the reason, so the text must outlive the call, as string
// literals do.
bool Reject(Resolution& r, std::string_view reason) {
    if (r.reason != nullptr) {
        *r.reason = reason;
    }
    // The key joins the geometry with the reason: a mask that fails the same way in each frame is
    // printed once, while a different reason for the same geometry is printed again.
    if (r.mask && std::getenv("KESTROWE_GRASS_MASK_DIAGNOSTICS") != nullptr &&
        KeepNewKey(RejectionKeys(), r.view.geometryIdentity ^ StringHash(reason))) {
        std::fprintf(stderr, "KESTROWE_GRASS_MASK excluded=%.*s order=%llu native=%016llx rule_hash=%016llx\n",
                     static_cast<int>(reason.size()), reason.data(), static_cast<unsigned long long>(r.drawPosition),
                     static_cast<unsigned long long>(r.texture != nullptr ? r.texture->contentIdentity : 0),
                     static_cast<unsigned long long>(r.observed));
    }
    static std::uint32_t reported = 0;
    if (GrassDiagnosticsEnabled() && reported < 64) {
        ++reported;
        std::fprintf(stderr, "WEXOR grass configured source rejected: hash=%016llx reason=%.*s\n",
                     static_cast<unsigned long long>(r.hash), static_cast<int>(reason.size()), reason.data());
    }
    return false;
}

// Steps 3 to 7: false when the draw can be neither a source nor a mask (and no report wants the lookups).
bool CheckEligibility(Resolution& r) {
    const PicaDrawView& v = r.view;
    // This return comes before the diagnostics exception at the end of the function, so masks
    // dropped here do not reach the source draw report either.
    if (r.mask &&
        (v.nativeActorGeometry || v.nativeProjectedShadow || !v.geometryIdentityAvailable || v.stencilEnabled)) {
        return false;
    }
    // Only texture unit 0 is considered. The pointer stays null when that unit is absent, which
    // rules out a source but still allows an untextured mask.
    for (const PicaTextureView& texture : v.textures) {
        if (texture.unit == 0) {
            r.texture = &texture;
            break;
        }
    }
    r.translucent = Wexor::UsesTranslucentBlend(Wexor::PicaDrawBlendState(v));
    // A draw that writes only alpha has none of the low three bits set and counts neither as a
    // source nor as a mask.
    const bool rgb = (v.colorWriteMask & 0x7) != 0;
    // A source has to be an opaque, textured surface that writes depth. The compare code 1,
    // printed as cmpalways in the report, is excluded because such a draw is not depth tested in
    // effect.
    r.sourceEligible = r.world && v.fragmentOperationMode == 0 && r.texture != nullptr &&
                       v.qmdPositionLocation != 0xFF && v.qmdTexcoordLocation != 0xFF && r.sample0 &&
                       v.depthTestEnabled && v.depthWriteEnabled && v.depthCompare != 1 && r.perspective && rgb &&
                       !r.translucent && v.topology < 4;
    // Compared with a source, a mask may be translucent, may leave depth unwritten and needs no
    // texture coordinates or texture, but the depth compare code 0 is excluded as well.
    r.maskEligible = r.mask && r.world && v.fragmentOperationMode == 0 && v.qmdPositionLocation != 0xFF &&
                     v.depthTestEnabled && v.depthCompare != 1 && v.depthCompare != 0 && r.perspective && rgb &&
                     v.topology < 4;
    // Diagnostics lets an ineligible draw continue so that its hashes can be printed; the source
    // and mask test in ResolveNativePicaGrassSurface still turns it away afterwards.
    return r.sourceEligible || r.maskEligible || GrassDiagnosticsEnabled();
}

// Step 9: a source texture not yet known to the grass texture cache is decoded once and handed to it.
void LearnTexture(const Resolution& r) {
    const PicaTextureView* t = r.texture;
    // Only plain textures whose bytes come with the draw are learned; those with copy references
    // or with a side under 16 are passed over.
    if (!r.sourceEligible || t == nullptr || t->type != 0 || !t->copyReferences.empty() || t->width < 16 ||
        t->height < 16) {
        return;
    }
    Wexor::GrassTextureSourceCache& cache = Wexor::GrassTextureSourceCache::Instance();
    // Presence of the image, not of a signature: the signature store answers for textures of earlier
    // runs that this run has not decoded yet.
    if (cache.Contains(r.hash)) {
        return;
    }
    // The encoded size must be known and covered by the bytes, since first() below has undefined
    // behaviour when asked for more than the span holds.
    const std::optional<std::uint64_t> size = NativePicaEncodedMipSize(t->format, t->width, t->height);
    if (!size || *size > t->bytes.size()) {
        return;
    }
    std::vector<std::uint8_t> pixels;
    // Only the base level is decoded. When decoding fails nothing is handed to the cache, so a
    // later resolution can try again.
    if (::Wexor::Renderer::DecodePicaTextureRgba8(t->format, t->width, t->height,
                                                  t->bytes.first(static_cast<std::size_t>(*size)), pixels)) {
        cache.ObserveDecoded(r.hash, t->width, t->height, pixels);
        cache.Find(r.hash, true);
    }
}

void PrintSourceDraw(const Resolution& r) {
    static std::uint32_t printed = 0;
    // Draws without a texture leave here, which is why tex0 is printed as a constant 1. The report
    // runs before the final source test, so it also shows draws that are then refused.
    if (!GrassDiagnosticsEnabled() || r.texture == nullptr || printed >= 128) {
        return;
    }
    ++printed;
    const PicaDrawView& v = r.view;
    std::fprintf(stderr,
                 "WEXOR grass source draw: hash=%016llx observed=%016llx slot=%u size=%ux%u configured=%d "
                 "eligible=%d op=%d world=%d tex0=%d sample0=%d pos=%d uv=%d depth=%d/%d cmpalways=%d "
                 "perspective=%d rgb=%d translucent=%d topology=%d\n",
                 static_cast<unsigned long long>(r.hash), static_cast<unsigned long long>(r.observed),
                 unsigned{r.texture->unit}, unsigned{r.texture->width}, unsigned{r.texture->height}, r.configured,
                 r.sourceEligible, v.fragmentOperationMode == 0, r.world, 1, r.sample0, v.qmdPositionLocation != 0xFF,
                 v.qmdTexcoordLocation != 0xFF, v.depthTestEnabled, v.depthWriteEnabled, v.depthCompare == 1,
                 r.perspective, v.colorWriteMask & 0x7, r.translucent, int{v.topology});
}

// Step 13: the mask overlay with its rule, blend support and the alpha inputs its combiners use.
void BuildOverlay(Resolution& r) {
    const PicaDrawView& v = r.view;
    auto overlay = std::make_shared<Wexor::GrassOverlayAlpha>();
    if (r.texture != nullptr) {
        if (const Wexor::GrassMaskRule* rule =
                Wexor::FindGrassMaskRule(r.settings.Masks, r.observed, r.texture->width, r.texture->height)) {
            // The rule is copied and its target narrowed to this draw's exact texture, so the
            // overlay no longer depends on how the configured rule named it. The settings
            // themselves stay untouched.
            overlay->rule = *rule;
            overlay->rule.Rule.Target.AssetName.clear();
            overlay->rule.Rule.Target.Rgba8Hash = r.observed;
            overlay->rule.Rule.Target.Width = r.texture->width;
            overlay->rule.Rule.Target.Height = r.texture->height;
            overlay->rule.Rule.Target.MapperSlotMask = 7;
        }
    }
    overlay->translucent = r.translucent;
    // Among translucent draws only equation 0 with source factor 6 and destination factor 7 can be
    // reproduced. Any other blend marks the overlay unsupported but does not reject the draw.
    if (r.translucent && !(v.blendColorEquation == 0 && v.blendSourceColor == 6 && v.blendDestinationColor == 7)) {
        overlay->supported = false;
    }
    overlay->alphaTestEnabled = v.alphaTestEnabled;
    overlay->alphaTestFunction = v.alphaTestFunction;
    overlay->alphaTestReference = v.alphaTestReference;
    // An opaque draw without an alpha test has no use for the combiners, so both input fields stay
    // 0 and the sampler later loads only the alpha channel.
    if (r.translucent || v.alphaTestEnabled) {
        if (v.fragmentUniformBytes.size() >= kTevBytes) {
            // 112 bytes are seven rows of 16: one for each of the six combiner stages, and row 6,
            // which PrintMaskProgram prints as the buffer constant and the control word.
            std::memcpy(overlay->tevStageWords.data(), v.fragmentUniformBytes.data() + 2112, 112);
            std::memcpy(overlay->tevStageConstants.data(), v.fragmentUniformBytes.data(), 112);
            // The stage words must be in place before this call. Bit 0 of the result says the
            // inputs are known, bit 8 asks for primary alpha and bits 16 to 18 for texture
            // channels. 0x50101 thus means known, primary alpha used, and channel mask 5, red and
            // blue.
            const std::uint64_t inputs = Wexor::GrassOverlayRequiredAlphaInputs(*overlay);
            overlay->supported = overlay->supported && (inputs & 1) != 0;
            r.primaryInput = static_cast<std::uint8_t>((inputs >> 8) & 0x1);
            r.textureInputs = static_cast<std::uint8_t>((inputs >> 16) & 0x7);
        } else {
            overlay->supported = false;
        }
    }
    r.overlay = std::move(overlay);
}

// The overlay's sampler: loads the mask images from the grass texture cache, decoding the kept base level
// first when the cache has no image for the texture.
std::function<void(Wexor::GrassOverlayAlpha&)> MakeMaskSampler(std::shared_ptr<const std::vector<std::uint8_t>> level,
                                                               std::uint64_t hash, std::uint8_t format,
                                                               std::uint16_t width, std::uint16_t height,
                                                               std::uint8_t textureInputs) {
    // The captures are by value and share ownership of the encoded level, so the sampler can run
    // after the draw and its texture bytes are gone.
    return [level = std::move(level), hash, format, width, height, textureInputs](Wexor::GrassOverlayAlpha& overlay) {
        Wexor::GrassTextureSourceCache& cache = Wexor::GrassTextureSourceCache::Instance();
        if (!cache.Contains(hash)) {
            std::vector<std::uint8_t> pixels;
            if (::Wexor::Renderer::DecodePicaTextureRgba8(format, width, height, *level, pixels)) {
                cache.ObserveDecoded(hash, width, height, pixels);
            }
        }
        constexpr std::array<Wexor::GrassSampleChannel, 4> kChannels{
            Wexor::GrassSampleChannel::Red, Wexor::GrassSampleChannel::Green, Wexor::GrassSampleChannel::Blue,
            Wexor::GrassSampleChannel::Alpha};
        // Alpha is loaded whatever the inputs say. A textureInputs of 5 loads red, blue and alpha;
        // one missing image among the wanted channels makes the overlay unsupported.
        for (std::size_t channel = 0; channel < kChannels.size(); ++channel) {
            const bool wanted = channel == 3 || (textureInputs & (1u << channel)) != 0;
            if (!wanted) {
                continue;
            }
            overlay.maskImages[channel] = cache.AcquireMaskShared(hash, kChannels[channel]);
            overlay.supported = overlay.supported && overlay.maskImages[channel] != nullptr;
        }
        // A custom rule reads its own channel, which is fetched into a separate image whether or
        // not the loop already loaded that channel.
        if (overlay.rule.Mode == Wexor::GrassMaskMode::Custom) {
            overlay.ruleImage = cache.AcquireMaskShared(hash, overlay.rule.Rule.Channel);
        }
    };
}

// Steps 14 to 16: texture, attributes, bindings and the texture-coordinate transform.
bool CheckCapture(Resolution& r) {
    const PicaDrawView& v = r.view;
    // Only a mask may come without a texture; a source has been refused by now if it had none.
    const bool untextured = r.mask && r.texture == nullptr;
    if (!untextured) {
        if (r.texture == nullptr || r.texture->type != 0 || !r.texture->copyReferences.empty()) {
            return Reject(r, "mask requires an immutable 2D texture");
        }
        const std::optional<std::uint8_t> s = DecodeNativePicaGrassWrap(r.texture->wrapS);
        const std::optional<std::uint8_t> t = DecodeNativePicaGrassWrap(r.texture->wrapT);
        if (!s || !t) {
            return Reject(r, "unsupported texture wrap");
        }
        r.wrapS = *s;
        r.wrapT = *t;
    }
    r.position = FindNativeAttribute(v, v.qmdPositionLocation);
    // The position attribute stands in for the missing texture coordinate, so the checks below and
    // the uv stream of the geometry request have valid data to work with.
    r.texcoord = untextured ? r.position : FindNativeAttribute(v, v.qmdTexcoordLocation);
    if (r.position == nullptr || r.texcoord == nullptr || r.position->componentCount < 3 ||
        r.texcoord->componentCount < 2) {
        return Reject(r, "invalid vertex attributes");
    }
    r.positionBinding = FindNativeBinding(v, r.position->binding);
    r.texcoordBinding = FindNativeBinding(v, r.texcoord->binding);
    // Per-instance data does not advance with the vertices and so cannot describe the surface's
    // shape.
    if (r.positionBinding == nullptr || r.texcoordBinding == nullptr || r.positionBinding->perInstance ||
        r.texcoordBinding->perInstance) {
        return Reject(r, "invalid vertex bindings");
    }
    if (untextured) {
        // An all-zero transform sends every vertex to the coordinate 0, 0, so the borrowed
        // position values have no effect on the result.
        r.uv.transform = {0, 0, 0, 0, 0, 0};
        r.uv.eligibility = Wexor::PicaGrassTextureCoordinateEligibility::Applied;
        return true;
    }
    r.uv = Wexor::DecodePicaGrassTextureCoordinateTransform(
        v.vertexShaderSource, v.fragmentShaderSource, std::as_bytes(v.vertexUniformBytes), v.qmdTexcoordLocation,
        &v.temporalVertexProgram.hook_layout, &v.fragmentHookLayout);
    // A transform that could not be decoded is refused rather than guessed; the decoder's own
    // eligibility name becomes the reason.
    if (r.uv.eligibility != Wexor::PicaGrassTextureCoordinateEligibility::Applied) {
        return Reject(r, Wexor::PicaGrassTextureCoordinateEligibilityName(r.uv.eligibility));
    }
    // The overlay exists here because BuildOverlay runs before this function for every mask.
    if (r.mask) {
        r.overlay->wrapS = r.wrapS;
        r.overlay->wrapT = r.wrapT;
        r.overlay->linearFilter = r.texture->minLinear != 0 || r.texture->magLinear != 0;
        const std::optional<std::uint64_t> size =
            NativePicaEncodedMipSize(r.texture->format, r.texture->width, r.texture->height);
        if (!size || *size > r.texture->bytes.size()) {
            return Reject(r, "missing native texture base level");
        }
        // The bytes are copied because the sampler travels with the mesh and may be called when
        // the view's data is no longer there. The size check above keeps the end iterator within
        // the texture.
        auto level = std::make_shared<const std::vector<std::uint8_t>>(
            r.texture->bytes.begin(), r.texture->bytes.begin() + static_cast<std::ptrdiff_t>(*size));
        r.overlay->sampler = MakeMaskSampler(std::move(level), r.hash, r.texture->format, r.texture->width,
                                             r.texture->height, r.textureInputs);
    }
    return true;
}

// Steps 17 and 18: the uniform block, skinning and the transforms; none of these outcomes is memoised.
bool CheckTransforms(Resolution& r, bool& stable) {
    const PicaDrawView& v = r.view;
    // Cleared first and set again only at the very end, so each early return below leaves the
    // outcome unfit for the memo. A later draw with the same key is then resolved afresh.
    stable = false;
    if (v.vertexUniformBytes.size() < kVertexUniformMinimum) {
        return Reject(r, "vertex uniforms unavailable");
    }
    // Reading byte 0 relies on the size check above.
    if ((v.vertexUniformBytes[0] & 0x4) != 0) {
        return Reject(r, "skinned geometry unsupported");
    }
    Matrix projection{};
    Matrix a{};
    Matrix b{};
    // The single & does not short-circuit, so all three matrices are read even if one holds a
    // non-finite value. Rows 0 to 3 are the projection, 4 to 6 and 20 to 22 the two affine parts.
    const bool finite = ReadRegisterRows(v.vertexUniformBytes, 0, 4, projection) &
                        ReadRegisterRows(v.vertexUniformBytes, 4, 3, a) &
                        ReadRegisterRows(v.vertexUniformBytes, 20, 3, b);
    if (!finite) {
        return Reject(r, "non-finite transform");
    }
    if (!v.lightBinding.hasWorldToView ||
        !Wexor::InvertDirectionalShadowMatrix(v.lightBinding.worldToView, r.inverseWorldToView)) {
        return Reject(r, "captured camera unavailable");
    }
    const Matrix modelView = Multiply(a, b);
    // The model-view matrix still contains the camera. Multiplying by the inverse of world-to-view
    // takes it out again; the transpose is needed because that inverse is column-major while
    // Multiply works on rows.
    r.worldMatrix = Multiply(Transposed(r.inverseWorldToView), modelView);
    Matrix clip = Multiply(projection, modelView);
    // Elements 4 to 7 are the row that yields clip y, so a flipped draw has its y negated: 0.5
    // becomes -0.5.
    if (v.flipped) {
        for (int column = 0; column < 4; ++column) {
            clip[4 + column] = -clip[4 + column];
        }
    }
    r.clipColumnMajor = Transposed(clip);
    const Matrix& w = r.worldMatrix;
    // Determinant of the upper-left 3 by 3 part, computed in double because small scales are
    // cubed.
    const double determinant = double{w[0]} * (double{w[5]} * w[10] - double{w[6]} * w[9]) -
                               double{w[1]} * (double{w[4]} * w[10] - double{w[6]} * w[8]) +
                               double{w[2]} * (double{w[4]} * w[9] - double{w[5]} * w[8]);
    // The negated comparison also catches NaN. A uniform scale of 0.001 gives about 1e-9 and
    // passes; 0.00001 gives about 1e-15 and is refused.
    if (!(std::fabs(determinant) >= 1e-12)) {
        return Reject(r, "degenerate model transform");
    }
    stable = true;
    return true;
}

// Step 20: where the primary colour's alpha comes from, when the overlay's combiners use it.
void ResolvePrimaryAlpha(Resolution& r) {
    if (!r.mask || r.overlay == nullptr || r.primaryInput == 0) {
        return;
    }
    const PicaDrawView& v = r.view;
    // The result is packed: bit 0 says it is known, bits 8 to 15 hold an attribute location and
    // the upper 32 bits a float scale. 0x3F00000000000301 reads as known, location 3, scale 0.5.
    const std::uint64_t primary =
        Wexor::DecodeGrassOverlayPrimaryAlpha(v.temporalVertexProgram.hook_layout, v.vertexUniformBytes);
    const bool known = (primary & 1) != 0;
    r.overlay->supported = r.overlay->supported && known;
    if (!known) {
        return;
    }
    r.alphaScale = std::bit_cast<float>(static_cast<std::uint32_t>(primary >> 32));
    const auto location = static_cast<std::uint8_t>((primary >> 8) & 0xFF);
    // 0xFF means that no vertex attribute is involved: the alpha is the scale alone and the
    // request gets no weight stream.
    if (location == 0xFF) {
        return;
    }
    const PicaVertexAttributeView* attribute = FindNativeAttribute(v, location);
    const PicaVertexBindingView* binding = attribute != nullptr ? FindNativeBinding(v, attribute->binding) : nullptr;
    // A missing or unsuitable attribute only marks the overlay unsupported; the mask itself is
    // still resolved.
    if (attribute == nullptr || attribute->componentCount < 4 || binding == nullptr || binding->perInstance) {
        r.overlay->supported = false;
        return;
    }
    // Byte distance to the fourth component: three components of 4, 2 or 1 bytes. A format 2
    // attribute at offset 20 gives a weight offset of 26.
    const std::uint32_t fourth = attribute->format == 3 ? 12u : attribute->format == 2 ? 6u : 3u;
    r.request.weight = StreamOf(*binding, *attribute);
    r.request.weight.offset = static_cast<std::uint16_t>(attribute->offset + fourth);
}

// Runs after ResolvePrimaryAlpha, which may already have written the weight stream into the same
// request. This function therefore leaves the weight alone and must not reset the request.
void FillGeometryRequest(Resolution& r, std::uint64_t frameSerial) {
    const PicaDrawView& v = r.view;
    Wexor::GrassGeometryRequest& q = r.request;
    q.identity = v.geometryIdentity;
    q.content = v.geometryContentVersion;
    q.stable = v.geometryIdentityAvailable;
    q.frame = frameSerial;
    q.position = StreamOf(*r.positionBinding, *r.position);
    q.uv = StreamOf(*r.texcoordBinding, *r.texcoord);
    q.index_data = v.indexBytes;
    q.indexed = v.indexed;
    q.index_size_code = v.indicesAre16Bit ? 1 : 0;
    q.index_base = v.baseVertex;
    q.vertex_count = v.vertexCount;
    q.primitive_mode = v.topology;
    q.uv_transform = r.uv;
    q.weight_scale = r.alphaScale;
}

void PrintMaskProgram(const Resolution& r, const Wexor::GrassPreparedGeometry& geometry) {
    // Printed once per pair of overlay and geometry versions, until the key set is full.
    if (std::getenv("KESTROWE_GRASS_MASK_DIAGNOSTICS") == nullptr ||
        !KeepNewKey(ProgramKeys(), r.overlay->version ^ geometry.version)) {
        return;
    }
    const Wexor::GrassOverlayAlpha& o = *r.overlay;
    // Geometry without weights is reported with the range 1 to 1.
    float low = 1.0f;
    float high = 1.0f;
    if (geometry.weights && !geometry.weights->empty()) {
        low = *std::min_element(geometry.weights->begin(), geometry.weights->end());
        high = *std::max_element(geometry.weights->begin(), geometry.weights->end());
    }
    const auto& buffer = o.tevStageConstants[6];
    std::fprintf(stderr,
                 "KESTROWE_GRASS_MASK program native=%016llx rgba8=%016llx order=%llu supported=%d translucent=%d "
                 "alpha_test=%d compare=%u reference=%u primary=[%.9g,%.9g] buffer=[%.9g,%.9g,%.9g,%.9g] "
                 "control=%08x\n",
                 static_cast<unsigned long long>(r.texture != nullptr ? r.texture->contentIdentity : 0),
                 static_cast<unsigned long long>(r.observed), static_cast<unsigned long long>(r.drawPosition),
                 o.supported, o.translucent, o.alphaTestEnabled, unsigned{o.alphaTestFunction},
                 unsigned{o.alphaTestReference}, low, high, buffer[0], buffer[1], buffer[2], buffer[3],
                 o.tevStageWords[6][0]);
    const Wexor::PicaGrassTextureCoordinateTransform& t = r.uv.transform;
    const std::array<float, 6> uv{t.m00, t.m01, t.m02, t.m10, t.m11, t.m12};
    std::fprintf(stderr,
                 "KESTROWE_GRASS_MASK geometry draw_content=%016llx geometry=%016llx alpha_scale=%.9g "
                 "uv=[%.9g,%.9g,%.9g,%.9g,%.9g,%.9g]\n",
                 static_cast<unsigned long long>(r.view.geometryContentVersion),
                 static_cast<unsigned long long>(geometry.version), r.alphaScale, uv[0], uv[1], uv[2], uv[3], uv[4],
                 uv[5]);
    for (std::size_t stage = 0; stage < 6; ++stage) {
        const auto& w = o.tevStageWords[stage];
        const auto& c = o.tevStageConstants[stage];
        std::fprintf(stderr,
                     "KESTROWE_GRASS_MASK tev stage=%zu words=[%08x,%08x,%08x,%08x] constant=[%.9g,%.9g,%.9g,%.9g]\n",
                     stage, w[0], w[1], w[2], w[3], c[0], c[1], c[2], c[3]);
    }
}

// The placement rule of a source: for a twin texture the source rule its inherited rule comes from (an
// inherited rule carries an id of its own, which no source rule has), else the rule naming the texture.
void FindPlacementRule(const Resolution& r, Wexor::GrassSceneMesh& mesh) {
    // Only sources come here, and the eligibility test has guaranteed their texture, so it is used
    // without a null check.
    const std::optional<Wexor::GrassPlacementRule> inherited = Wexor::GrassTwinRules::Instance().Inherited(
        r.settings.Sources, r.observed, r.texture->width, r.texture->height);
    // The first matching rule wins, so the order of the configured sources matters. Without a
    // match the rule fields keep their defaults.
    for (const Wexor::GrassPlacementRule& rule : r.settings.Sources) {
        if (inherited ? rule.RuleId == inherited->TwinSourceRuleId : rule.Target.Rgba8Hash == r.observed) {
            mesh.rule_id = rule.RuleId;
            mesh.rule_texture = rule.Target.Rgba8Hash;
            return;
        }
    }
}

// surface_key and anchor_key of the mesh, taking the next occurrence of its surface on its target.
void AssignIdentities(Wexor::GrassSceneMesh& mesh, bool mask, NativePicaGrassSurfaceCounts& counts) {
    // A mask's base leaves out the texture, so two masks on the same geometry, room and target are
    // told apart by their occurrence number alone.
    const std::uint64_t base = mask ? mesh.geometry ^ kMaskBase : Combine(mesh.geometry, mesh.texture);
    const std::uint64_t key = Combine(Combine(base, mesh.room), mesh.color_target);
    // Numbering starts at 0 and follows the order of the calls, so skipping or reordering draws
    // shifts the keys of later repeats.
    const std::uint32_t occurrence = counts[key]++;
    const std::uint64_t surface = Combine(base, occurrence);
    // The anchor key carries neither room nor target. The first draw of one surface on each of two
    // targets gets occurrence 0 both times, hence equal anchor keys but different surface keys. A
    // result of 0 is replaced by 1, so neither key is ever 0.
    mesh.anchor_key = surface == 0 ? 1 : surface;
    const std::uint64_t target = Combine(Combine(surface, mesh.room), mesh.color_target);
    mesh.surface_key = target == 0 ? 1 : target;
}

// Step 23: the mesh as the data model lists it.
void FillMesh(Resolution& r, const Wexor::GrassPreparedGeometry& geometry, std::uint64_t frameSerial,
              NativePicaGrassSurfaceCounts& counts, std::uint64_t sequenceId, Wexor::GrassSceneMesh& mesh) {
    const PicaDrawView& v = r.view;
    // The caller's mesh may hold old values; resetting it gives the fields not assigned below
    // their defaults.
    mesh = {};
    mesh.submission = v.drawId;
    mesh.geometry = geometry.geometry;
    mesh.content_hash = geometry.content_hash;
    mesh.source_version = geometry.version;
    mesh.room = v.namespaceId;
    mesh.color_target = v.colorPhysicalAddress;
    mesh.frame = frameSerial;
    mesh.texture = r.hash;
    mesh.observed_texture = r.texture != nullptr ? r.observed : 0;
    mesh.width = r.texture != nullptr ? r.texture->width : 0;
    mesh.height = r.texture != nullptr ? r.texture->height : 0;
    mesh.texture_slot = 0;
    mesh.wrap_u = r.wrapS;
    mesh.wrap_v = r.wrapT;
    mesh.model_matrix = r.worldMatrix;
    mesh.clip_matrix = r.clipColumnMajor;
    mesh.clip_matrix_valid = true;
    // Positions stay in object space, placed by the model matrix. Actor geometry moves: only scene
    // geometry keeps the transform of its first sight against the camera noise in the matrix.
    mesh.world_space = false;
    mesh.static_surface = !v.nativeActorGeometry;
    mesh.vertices = geometry.vertices;
    mesh.indices = geometry.indices;
    mesh.order = r.drawPosition;
    mesh.sequence = sequenceId;
    mesh.native_texture = r.texture != nullptr ? r.texture->contentIdentity : 0;
    if (!r.mask) {
        FindPlacementRule(r, mesh);
    }
    // Null for a source, since only masks have an overlay built.
    mesh.overlay_alpha = r.overlay;
    mesh.vertex_weights = geometry.weights;
    mesh.uv_version = Wexor::PicaGrassTextureCoordinateTransformVersion(r.uv.transform);
    // Reads geometry, texture, room and color_target from the mesh, so it has to follow their
    // assignment.
    AssignIdentities(mesh, r.mask, counts);
    static std::uint32_t printed = 0;
    if (std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr && printed < 48) {
        ++printed;
        const Wexor::PicaGrassTextureCoordinateTransform& u = r.uv.transform;
        const std::array<float, 6> t{u.m00, u.m01, u.m02, u.m10, u.m11, u.m12};
        std::fprintf(stderr,
                     "WEXOR grass UV: frame=%llu geometry=%016llx texture=%016llx version=%016llx "
                     "transform=[%.9g %.9g %.9g %.9g %.9g %.9g]\n",
                     static_cast<unsigned long long>(frameSerial), static_cast<unsigned long long>(mesh.geometry),
                     static_cast<unsigned long long>(mesh.texture),
                     static_cast<unsigned long long>(mesh.source_version), t[0], t[1], t[2], t[3], t[4], t[5]);
    }
    mesh.shading = Wexor::DecodeGrassShadingEnvironment(v.vertexUniformBytes, v.fragmentUniformBytes,
                                                        v.fragmentFeatures, r.inverseWorldToView);
}

}  // namespace

// Several input codes share one output: 2, 6 and 7 all give 1, while 0 gives 0 and 3 gives 2. The
// remaining codes give no value, and CheckCapture then refuses the draw.
std::optional<std::uint8_t> DecodeNativePicaGrassWrap(std::uint8_t picaWrap) {
    switch (picaWrap) {
        case 0:
            return 0;
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
            return 2;
        default:
            return std::nullopt;
    }
}

// The first match is returned as a pointer into the view, valid only as long as the view's
// bindings are; null means that no binding has this number.
const RendererDuomar::PicaVertexBindingView* FindNativeBinding(const RendererDuomar::PicaDrawView& view,
                                                               std::uint8_t binding) {
    for (const PicaVertexBindingView& candidate : view.vertexBindings) {
        if (candidate.binding == binding) {
            return &candidate;
        }
    }
    return nullptr;
}

const RendererDuomar::PicaVertexAttributeView* FindNativeAttribute(const RendererDuomar::PicaDrawView& view,
                                                                   std::uint8_t location) {
    for (const PicaVertexAttributeView& candidate : view.vertexAttributes) {
        if (candidate.location == location) {
            return &candidate;
        }
    }
    return nullptr;
}

// Runs the checks from cheap to costly and fills the mesh only when all have passed. On a false
// result the mesh and the occurrence counts are untouched, although a texture may have been
// learned on the way.
bool ResolveNativePicaGrassSurface(const RendererDuomar::PicaDrawView& view, std::uint64_t frameSerial,
                                   NativePicaGrassSurfaceCounts& counts,
                                   const Wexor::InteractiveGrassSettings& settings, bool world, bool sample0,
                                   bool perspective, Wexor::GrassGeometryRegistry& registry, std::uint64_t sequenceId,
                                   std::uint64_t drawPosition, bool mask, Wexor::GrassSceneMesh& mesh, bool& stable,
                                   std::string_view* reason) {
    // Only CheckTransforms changes this again, so every other refusal counts as repeatable and may
    // be stored in the memo.
    stable = true;
    if (reason != nullptr) {
        *reason = {};
    }
    // Without sources there is nothing to grow grass on, so masks are skipped too.
    if (settings.Sources.empty()) {
        return false;
    }
    Resolution r(view, settings);
    r.world = world;
    r.sample0 = sample0;
    r.perspective = perspective;
    r.mask = mask;
    r.drawPosition = drawPosition;
    r.reason = reason;
    {
        Wexor::GrassStageTimer timer(3);
        if (!CheckEligibility(r)) {
            return false;
        }
    }
    {
        Wexor::GrassStageTimer timer(4);
        // A missing texture is no failure here and hashes to 0, because a mask may be untextured.
        // An empty result means a texture whose hash could not be obtained.
        const std::optional<std::uint64_t> hash = r.texture != nullptr
                                                      ? ResolveNativeTextureBaseLevelContentHash(*r.texture)
                                                      : std::optional<std::uint64_t>{0};
        if (!hash) {
            return false;
        }
        r.hash = *hash;
        // Comes before the observed hash is looked up in the same cache, so a texture seen for the
        // first time has already been offered to it.
        LearnTexture(r);
    }
    {
        Wexor::GrassStageTimer timer(3);
        if (r.texture != nullptr) {
            r.observed = Wexor::GrassTextureSourceCache::Instance().ResolveObservedHash(r.hash, r.texture->width,
                                                                                        r.texture->height);
            r.configured = Wexor::GrassTwinRules::Instance().Configured(settings.Sources, r.observed, r.texture->width,
                                                                        r.texture->height, 0);
        }
        PrintSourceDraw(r);
        const bool source = r.configured && r.sourceEligible;
        // A draw that qualifies as a configured source is refused as a mask, so the same surface
        // cannot act as both.
        if (mask ? (!r.maskEligible || source) : !source) {
            return false;
        }
    }
    {
        Wexor::GrassStageTimer timer(5);
        if (mask) {
            BuildOverlay(r);
        }
        if (!CheckCapture(r)) {
            return false;
        }
    }
    {
        Wexor::GrassStageTimer timer(7);
        if (!CheckTransforms(r, stable)) {
            return false;
        }
    }
    Wexor::GrassStageTimer geometryTimer(6);
    ResolvePrimaryAlpha(r);
    if (r.overlay != nullptr) {
        // Taken after ResolvePrimaryAlpha, which can still change the supported flag; an earlier
        // version would be computed from outdated fields.
        r.overlay->version = Wexor::GrassOverlayAlphaVersion(*r.overlay, r.hash);
    }
    FillGeometryRequest(r, frameSerial);
    const Wexor::GrassPreparedGeometry* geometry = registry.Resolve(r.request);
    if (geometry == nullptr) {
        return Reject(r, "geometry extraction failed");
    }
    if (mask) {
        PrintMaskProgram(r, *geometry);
    }
    // Stops the geometry stage here so that filling the mesh is not added to its time.
    geometryTimer.Stop();
    FillMesh(r, *geometry, frameSerial, counts, sequenceId, mesh);
    return true;
}

namespace {

void CountMemo(std::uint64_t Wexor::GrassStageCounters::*counter) {
    if (Wexor::GrassStageProfileEnabled()) {
        // The frame records form a ring: the frame number modulo their count picks the slot.
        Wexor::GrassStageFrame& record =
            Wexor::GrassStageFrames[Wexor::GrassStageCurrentFrame % Wexor::GrassStageFrames.size()];
        record.counters.*counter += 1;
    }
}

void PublishMesh(Wexor::GrassSceneMesh mesh) {
    Wexor::GrassStageTimer timer(8);
    Wexor::GrassSceneBridge::Instance().Publish(std::move(mesh));
}

// Step 3 with a found entry: true when the call ends here, with `published` its result.
bool ServeFromMemo(std::optional<Wexor::GrassSceneMesh>& entry, const PicaDrawView& view, std::uint64_t frameSerial,
                   NativePicaGrassSurfaceCounts& counts, Wexor::GrassDrawMemo& memo, std::uint64_t sequenceId,
                   std::uint64_t drawPosition, bool mask, bool& published) {
    // An entry without a mesh is a remembered refusal, which ends the call without repeating the
    // checks.
    if (!entry) {
        CountMemo(&Wexor::GrassStageCounters::memoRejectionUsed);
        published = false;
        return true;
    }
    // Works on a copy, so a failed refresh leaves the entry as it was and the caller falls back to
    // the full resolution.
    Wexor::GrassSceneMesh mesh = *entry;
    if (!Wexor::RefreshGrassMemoDraw(mesh, view, memo.CameraInverse(view))) {
        CountMemo(&Wexor::GrassStageCounters::memoRefreshFailed);
        return false;
    }
    // The comparison has to come before the entry takes over the new clip matrix, or the two would
    // be equal every time.
    CountMemo(mesh.clip_matrix == entry->clip_matrix ? &Wexor::GrassStageCounters::clipSame
                                                     : &Wexor::GrassStageCounters::clipChanged);
    CountMemo(&Wexor::GrassStageCounters::memoUsed);
    entry->clip_matrix = mesh.clip_matrix;
    // The occurrence must be counted for served draws too; otherwise a later repeat of the surface
    // would receive a number already meant for this one.
    AssignIdentities(mesh, mask, counts);
    mesh.submission = view.drawId;
    mesh.frame = frameSerial;
    mesh.sequence = sequenceId;
    mesh.order = drawPosition;
    PublishMesh(std::move(mesh));
    published = true;
    return true;
}

}  // namespace

// Looks for the draw in the memo first and resolves it in full only when that fails. Returns
// whether a mesh was published.
bool PublishNativePicaGrassSurface(const RendererDuomar::PicaDrawView& view, std::uint64_t frameSerial,
                                   NativePicaGrassSurfaceCounts& counts,
                                   const Wexor::InteractiveGrassSettings& settings, bool world, bool sample0,
                                   bool perspective, Wexor::GrassGeometryRegistry& registry, Wexor::GrassDrawMemo& memo,
                                   std::uint64_t sequenceId, std::uint64_t drawPosition, bool mask) {
    Wexor::GrassStageTimer timer(2);
    // The rules version is computed once per frame, so settings changed in the middle of a frame
    // enter the keys with the next one.
    if (memo.rules_frame != frameSerial) {
        memo.rules_frame = frameSerial;
        memo.rules_version = Wexor::GrassDrawRulesVersion(settings);
    }
    const std::optional<Wexor::GrassDrawMemoKey> key =
        Wexor::BuildGrassDrawMemoKey(view, memo.rules_version, Wexor::GrassTextureSourceCache::Instance().Generation(),
                                     world, sample0, perspective, mask);
    // A draw for which no key can be built is neither looked up nor stored, only resolved.
    if (key) {
        if (std::optional<Wexor::GrassSceneMesh>* entry = memo.Find(*key, frameSerial)) {
            CountMemo(&Wexor::GrassStageCounters::memoHit);
            bool published = false;
            // The memo is filled and its hits are counted even when it is switched off; just the
            // serving is skipped. Such a draw, like one whose refresh fails, counts as a hit and a
            // miss.
            if (GrassDrawMemoEnabled() &&
                ServeFromMemo(*entry, view, frameSerial, counts, memo, sequenceId, drawPosition, mask, published)) {
                return published;
            }
        }
    }
    CountMemo(&Wexor::GrassStageCounters::memoMiss);
    Wexor::GrassSceneMesh mesh;
    bool stable = true;
    const bool resolved =
        ResolveNativePicaGrassSurface(view, frameSerial, counts, settings, world, sample0, perspective, registry,
                                      sequenceId, drawPosition, mask, mesh, stable);
    // Refusals are stored as well, as an empty entry. Storing must come before publishing, because
    // the mesh is moved away there.
    if (key && stable) {
        memo.Store(*key, resolved ? std::optional<Wexor::GrassSceneMesh>(mesh) : std::nullopt, frameSerial);
    }
    if (resolved) {
        PublishMesh(std::move(mesh));
    }
    return resolved;
}

}  // namespace Frelk
