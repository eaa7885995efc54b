// The colour target section: the ten-step target check with its reason words, the 21 keys, and the
// neutral guides and default depth a load gives a target that has none.

#include "game/savestate/sections/ColorTargetSection.h"

#include <algorithm>
#include <array>
#include <bit>

#include <nlohmann/json.hpp>

#include "frelk/interfaces/PicaStateSnapshotKeys.h"
#include "game/savestate/sections/SectionFields.h"

namespace WexorNativeGame {

namespace {

using nlohmann::json;
using Target = Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;
namespace Keys = Frelk::RendererDuomar::PicaRenderTargetColorKeys;
namespace SectionKeys = Frelk::RendererDuomar::PicaStateSnapshotSectionKeys;
using namespace savestate_sections;

// What the targets checked so far hold.
struct TargetLedger {
    // Counts only targets that passed the check, in bytes, and is held at or below
    // kMaxSavestateColorTargetBytes.
    std::uint64_t total_bytes = 0;
    PicaColorTargetIdentities identities;
};

// Depth is stored as floats, hence the factor 4; the sum is kept in 64 bits. An upscaled target
// with a stencil takes 4 colour, 24 guide, 4 depth and 1 stencil bytes per pixel: at 800x480 that
// is 384,000 x 33 = 12,672,000 bytes.
std::uint64_t TargetBytes(const Target& t) {
    return std::uint64_t{t.colorRgba8.size()} + t.normalGuide.size() + t.materialGuide.size() +
           t.rigidMotionGuide.size() + t.ambientGuide.size() + t.shadowStorage.size() +
           std::uint64_t{4} * t.depth.size() + t.stencil.size();
}

// Compares a container's element count with the image size, so for the float depth `per_pixel` is
// 1, not 4. A 400x240 image at 4 per pixel must hold exactly 384,000. When PixelBytes reports
// failure the result is false and `bytes` is not compared.
bool Holds(std::size_t held, const Target& t, std::uint64_t per_pixel) {
    std::uint64_t bytes = 0;
    return PixelBytes(t.imageWidth, t.imageHeight, per_pixel, &bytes) && bytes == held;
}

// The target check, the same on saving and loading: nothing when the target passes (its identity is then
// taken and its bytes counted), else the reason word of the first step that fails.
const char* TargetFault(const Target& t, TargetLedger& ledger) {
    if (t.colorPhysicalAddress == 0) {
        return "address";
    }
    // Zero extents must be ruled out here, since empty buffers would match a 0x0 image in the size
    // checks below.
    if (t.framebufferWidth == 0 || t.framebufferHeight == 0 || t.imageWidth == 0 || t.imageHeight == 0) {
        return "extent";
    }
    if (t.sampleCount != 1) {
        return "samples";
    }
    if (!Holds(t.colorRgba8.size(), t, 4)) {
        return "color";
    }
    if (!PicaColorTargetGuidesValid(t)) {
        return "guides";
    }
    if (!Holds(t.depth.size(), t, 1)) {
        return "depth";
    }
    // An empty stencil means the target has none; a non-empty one must cover the whole image.
    if (!t.stencil.empty() && !Holds(t.stencil.size(), t, 1)) {
        return "stencil";
    }
    // NaN fails both comparisons; negative zero passes as 0.
    if (!std::all_of(t.depth.begin(), t.depth.end(), [](float d) { return d >= 0.0f && d <= 1.0f; })) {
        return "depth range";
    }
    // Computed but not yet stored, because the identity step below can still refuse the target. A
    // total of exactly the limit passes.
    const std::uint64_t total = ledger.total_bytes + TargetBytes(t);
    if (total > kMaxSavestateColorTargetBytes) {
        return "total bytes";
    }
    // insert() tests and records in one go. It comes last so that a target failing an earlier step
    // leaves no identity behind; a duplicate leaves the set unchanged too.
    if (!ledger.identities.insert(IdentityOf(t)).second) {
        return "duplicate identity";
    }
    ledger.total_bytes = total;
    return nullptr;
}

// Writes the lowest byte of each float first, whatever the byte order of the host. 1.0f has the
// bits 0x3F800000 and becomes 00 00 80 3F; BuildPayloads puts the bytes together in the same
// order.
json DepthBytes(const std::vector<float>& depth) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(depth.size() * 4);
    for (const float value : depth) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (int k = 0; k < 4; ++k) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
    }
    return json::binary(std::move(bytes));
}

// Expects a target that has passed TargetFault. The stencil is written even when empty, because
// the load refuses a depth without a stencil.
json EncodeTarget(const Target& t) {
    json o = {
        {Keys::kRenderTargetNamespace, t.renderTargetNamespace},
        {Keys::kColorPhysicalAddress, t.colorPhysicalAddress},
        {Keys::kDepthPhysicalAddress, t.depthPhysicalAddress},
        {Keys::kFramebufferWidth, t.framebufferWidth},
        {Keys::kFramebufferHeight, t.framebufferHeight},
        {Keys::kFramebufferColorFormat, t.framebufferColorFormat},
        {Keys::kFramebufferDepthFormat, t.framebufferDepthFormat},
        {Keys::kRenderScalePermille, t.renderScalePermille},
        {Keys::kImageWidth, t.imageWidth},
        {Keys::kImageHeight, t.imageHeight},
        {Keys::kSampleCount, t.sampleCount},
        {Keys::kWBuffering, t.wBuffering},
        {Keys::kSceneEffectsResolved, t.sceneEffectsResolved},
        {Keys::kColorRgba8, json::binary(t.colorRgba8)},
        {Keys::kDepth, DepthBytes(t.depth)},
        {Keys::kStencil, json::binary(t.stencil)},
    };
    // At scale 0 the check has already proved the guides empty, so their keys are left out. The
    // load reads their absence at scale 0 as normal and at any other scale as a request for
    // neutral guides.
    if (t.renderScalePermille != 0) {
        o[Keys::kNormalGuide] = json::binary(t.normalGuide);
        o[Keys::kMaterialGuide] = json::binary(t.materialGuide);
        o[Keys::kRigidMotionGuide] = json::binary(t.rigidMotionGuide);
        o[Keys::kAmbientGuide] = json::binary(t.ambientGuide);
        o[Keys::kShadowStorage] = json::binary(t.shadowStorage);
    }
    return o;
}

// Fills a buffer with copies of one N-byte pixel. The size is a multiple of N, so the last copy
// ends exactly at the end: 2 pixels of 4 bytes are written at offsets 0 and 4. The caller must
// have bounded `pixels` first, as FitsBeforeBuilding does.
template <std::size_t N>
std::vector<std::uint8_t> Repeated(std::uint64_t pixels, const std::array<std::uint8_t, N>& pixel) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pixels * N));
    for (std::size_t at = 0; at < bytes.size(); at += N) {
        std::copy(pixel.begin(), pixel.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return bytes;
}

// How a loaded target's guides, depth and stencil are given, once their members' types are known.
struct TargetPayloads {
    // These pointers lead into the JSON object being decoded and own nothing, so that object must
    // outlive them; BuildPayloads makes the copies.
    const json* color = nullptr;
    std::array<const json*, 5> guides{};  // normal, material, rigid motion, ambient, shadow; all or none
    // Set when the file has no guides although the scale is not 0, so that BuildPayloads must make
    // them.
    bool neutral_guides = false;
    const json* depth = nullptr;  // with the stencil, or neither
    const json* stencil = nullptr;
};

// Settles only which payloads exist and that they are binary; sizes are left to FitsBeforeBuilding
// and TargetFault. A missing colour member makes at() throw, while the other payloads are looked
// up with find() because they may be absent.
bool FindPayloads(const json& o, std::uint16_t scale, TargetPayloads* p, std::string* error) {
    p->color = &o.at(Keys::kColorRgba8);
    if (!p->color->is_binary()) {
        return Refuse(error, "savestate native PICA color payload is invalid");
    }
    static constexpr std::array<const char*, 5> kGuideKeys = {
        Keys::kNormalGuide, Keys::kMaterialGuide, Keys::kRigidMotionGuide, Keys::kAmbientGuide, Keys::kShadowStorage};
    std::size_t present = 0;
    for (std::size_t k = 0; k < kGuideKeys.size(); ++k) {
        const auto found = o.find(kGuideKeys[k]);
        p->guides[k] = found == o.end() ? nullptr : &*found;
        // Counting the guides tells three cases apart: all five are used, none is allowed, and one
        // to four are refused as incomplete.
        present += p->guides[k] != nullptr ? 1 : 0;
    }
    if (present == kGuideKeys.size()) {
        if (!std::all_of(p->guides.begin(), p->guides.end(), [](const json* g) { return g->is_binary(); })) {
            return Refuse(error, "savestate native PICA guide payload is invalid");
        }
    } else if (present != 0) {
        return Refuse(error, "savestate native PICA guide payload is incomplete");
    }
    // Five guides at scale 0 get past this function, but unless they are empty the guide check
    // refuses them later.
    p->neutral_guides = present == 0 && scale != 0;
    const auto depth = o.find(Keys::kDepth);
    const auto stencil = o.find(Keys::kStencil);
    // Both pointers stay null here, which BuildPayloads takes as the order to make a default depth
    // and leave the stencil empty.
    if (depth == o.end() && stencil == o.end()) {
        return true;
    }
    if (depth == o.end() || stencil == o.end() || !depth->is_binary() || !stencil->is_binary()) {
        return Refuse(error, "savestate native PICA depth payload is invalid");
    }
    p->depth = &*depth;
    p->stencil = &*stencil;
    return true;
}

// Whether the colour is the image's size and the target, with whatever the load would make for it, fits
// the running total: checked before any image-sized buffer is made from the file's extents.
bool FitsBeforeBuilding(const Target& t, const TargetPayloads& p, const TargetLedger& ledger) {
    std::uint64_t pixels = 0;
    std::uint64_t color = 0;
    // Tying the extents to the colour bytes really present keeps a small file from asking for huge
    // buffers: 60000x60000 would need a colour payload of 14,400,000,000 bytes. The second call
    // multiplies the pixel count by 4 with the same overflow check.
    if (!PixelBytes(t.imageWidth, t.imageHeight, 1, &pixels) || !PixelBytes(pixels, 4, 1, &color) ||
        p.color->get_binary().size() != color) {
        return false;
    }
    // The colour fits in memory, so these products of the pixel count cannot wrap.
    std::uint64_t bytes = color + (p.depth == nullptr ? 4 * pixels : p.depth->get_binary().size());
    // The sum follows TargetBytes, so the estimate made here equals what TargetFault counts once
    // the target is built.
    if (p.stencil != nullptr) {
        bytes += p.stencil->get_binary().size();
    }
    if (p.neutral_guides) {
        // The neutral guides take 4 + 4 + 8 + 4 + 4 = 24 bytes per pixel. With a default depth as
        // well, a 400x240 target comes to 96,000 x 32 = 3,072,000 bytes.
        bytes += 24 * pixels;
    } else if (p.guides[0] != nullptr) {
        // Testing the first guide is enough, since FindPayloads lets through only all five or
        // none.
        for (const json* guide : p.guides) {
            bytes += guide->get_binary().size();
        }
    }
    // A depth length that is not a multiple of 4 is refused here, because BuildPayloads divides by
    // 4 and would silently drop the left-over bytes.
    return (p.depth == nullptr || p.depth->get_binary().size() % 4 == 0) &&
           ledger.total_bytes + bytes <= kMaxSavestateColorTargetBytes;
}

// Must run only after FitsBeforeBuilding: the multiplications and allocations below rely on the
// limits it has proved.
void BuildPayloads(const TargetPayloads& p, Target& t) {
    const std::uint64_t pixels = std::uint64_t{t.imageWidth} * t.imageHeight;
    t.colorRgba8 = p.color->get_binary();
    if (p.neutral_guides) {
        // The bytes per pixel of these five buffers must agree with PicaColorTargetGuidesValid and
        // with the 24 counted in FitsBeforeBuilding; change them together.
        t.normalGuide = Repeated<4>(pixels, {128, 128, 255, 0});
        t.materialGuide.assign(static_cast<std::size_t>(pixels * 4), 0);
        t.rigidMotionGuide.assign(static_cast<std::size_t>(pixels * 8), 0);
        t.ambientGuide = Repeated<4>(pixels, {255, 255, 255, 0});
        t.shadowStorage.assign(static_cast<std::size_t>(pixels * 4), 0xFF);
    } else if (p.guides[0] != nullptr) {
        // The indexes follow the order of kGuideKeys in FindPayloads, so reordering that list
        // would swap guides.
        t.normalGuide = p.guides[0]->get_binary();
        t.materialGuide = p.guides[1]->get_binary();
        t.rigidMotionGuide = p.guides[2]->get_binary();
        t.ambientGuide = p.guides[3]->get_binary();
        t.shadowStorage = p.guides[4]->get_binary();
    }
    if (p.depth == nullptr) {
        // One float of 1.0 per pixel, and the stencil stays empty, which TargetFault accepts.
        t.depth.assign(static_cast<std::size_t>(pixels), 1.0f);
        return;
    }
    const std::vector<std::uint8_t>& bytes = p.depth->get_binary();
    t.depth.resize(bytes.size() / 4);
    // Any bit pattern is taken over here, NaN included; the range step of TargetFault refuses it
    // afterwards.
    for (std::size_t k = 0; k < t.depth.size(); ++k) {
        std::uint32_t bits = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            bits |= std::uint32_t{bytes[4 * k + b]} << (8 * b);
        }
        t.depth[k] = std::bit_cast<float>(bits);
    }
    t.stencil = p.stencil->get_binary();
}

// The scalar members are read first because the later steps need them: the scale decides about
// neutral guides, the extents about the sizes. From there the order is find, fit, build, check, so
// that no buffer is sized from unchecked extents.
bool DecodeTarget(const json& o, TargetLedger& ledger, Target& t, std::string* error) {
    t.renderTargetNamespace = RequiredUnsigned<std::uint64_t>(o, Keys::kRenderTargetNamespace);
    t.colorPhysicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kColorPhysicalAddress);
    t.depthPhysicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kDepthPhysicalAddress);
    t.framebufferWidth = RequiredUnsigned<std::uint16_t>(o, Keys::kFramebufferWidth);
    t.framebufferHeight = RequiredUnsigned<std::uint16_t>(o, Keys::kFramebufferHeight);
    t.framebufferColorFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kFramebufferColorFormat);
    t.framebufferDepthFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kFramebufferDepthFormat);
    t.renderScalePermille = RequiredUnsigned<std::uint16_t>(o, Keys::kRenderScalePermille);
    t.imageWidth = RequiredUnsigned<std::uint32_t>(o, Keys::kImageWidth);
    t.imageHeight = RequiredUnsigned<std::uint32_t>(o, Keys::kImageHeight);
    t.sampleCount = RequiredUnsigned<std::uint8_t>(o, Keys::kSampleCount);
    // Both flags may be missing from a state and then read as false, while the members above are
    // required.
    t.wBuffering = OptionalBool(o, Keys::kWBuffering, false);
    t.sceneEffectsResolved = OptionalBool(o, Keys::kSceneEffectsResolved, false);
    TargetPayloads payloads;
    if (!FindPayloads(o, t.renderScalePermille, &payloads, error)) {
        return false;
    }
    if (!FitsBeforeBuilding(t, payloads, ledger)) {
        return Refuse(error, "savestate native PICA color target is invalid");
    }
    BuildPayloads(payloads, t);
    // The finished target still goes through the full check, which covers what the size estimate
    // did not, such as sample count, depth range and duplicates. A pass also enters it in the
    // ledger. The reason word is dropped on loading.
    return TargetFault(t, ledger) == nullptr || Refuse(error, "savestate native PICA color target is invalid");
}

}  // namespace

// The initialisers are positional and must keep the order of the struct's fields. Image extent,
// sample count and flags are not part of the identity, so two targets differing only in those
// count as duplicates.
PicaColorTargetIdentity IdentityOf(const Target& t) {
    return {t.renderTargetNamespace, t.colorPhysicalAddress,   t.depthPhysicalAddress,   t.framebufferWidth,
            t.framebufferHeight,     t.framebufferColorFormat, t.framebufferDepthFormat, t.renderScalePermille};
}

// Public, and used by TargetFault on both saving and loading. It looks at sizes alone, never at
// the guides' contents.
bool PicaColorTargetGuidesValid(const Target& t) {
    if (t.renderScalePermille == 0) {
        return t.imageWidth == t.framebufferWidth && t.imageHeight == t.framebufferHeight && t.normalGuide.empty() &&
               t.materialGuide.empty() && t.rigidMotionGuide.empty() && t.ambientGuide.empty() &&
               t.shadowStorage.empty();
    }
    return Holds(t.normalGuide.size(), t, 4) && Holds(t.materialGuide.size(), t, 4) &&
           Holds(t.rigidMotionGuide.size(), t, 8) && Holds(t.ambientGuide.size(), t, 4) &&
           Holds(t.shadowStorage.size(), t, 4);
}

bool EncodeColorTargetsSection(bool available, const std::vector<Target>& targets, json* section,
                               PicaColorTargetIdentities* identities, std::string* error) {
    if (targets.size() > kMaxSavestateColorTargets) {
        return Refuse(error, "savestate has too many native PICA color targets");
    }
    // Starts empty on each call, so the byte limit and the duplicate check cover this section
    // only.
    TargetLedger ledger;
    json encoded = json::array();
    for (const Target& target : targets) {
        // Each target is checked before it is encoded. The message is built only if the caller
        // gave somewhere to put it; the save fails either way.
        if (const char* reason = TargetFault(target, ledger)) {
            if (error != nullptr) {
                *error = std::string("savestate native PICA color target is invalid (") + reason + ", " +
                         std::to_string(target.imageWidth) + "x" + std::to_string(target.imageHeight) + ")";
            }
            return false;
        }
        encoded.push_back(EncodeTarget(target));
    }
    *section = {{SectionKeys::kAvailable, available}, {SectionKeys::kTargets, std::move(encoded)}};
    // Adds to the caller's set rather than replacing it, and only once all targets have passed;
    // the presentation section resolves its depth targets against such a set.
    identities->insert(ledger.identities.begin(), ledger.identities.end());
    return true;
}

bool DecodeColorTargetsSection(const json& section, bool* available, std::vector<Target>* targets,
                               PicaColorTargetIdentities* identities, std::string* error) {
    const bool is_available = OptionalBool(section, SectionKeys::kAvailable, false);
    const json* list = FindArray(section, SectionKeys::kTargets);
    // A section without a target list is refused, whatever its available flag says.
    if (list == nullptr || list->size() > kMaxSavestateColorTargets) {
        return Refuse(error, "savestate native PICA color target list is invalid");
    }
    TargetLedger ledger;
    // Targets gather in a local list, so a refusal or an exception halfway leaves the caller's
    // flag, targets and identities as they were.
    std::vector<Target> decoded;
    for (const json& object : *list) {
        Target target;
        if (!DecodeTarget(object, ledger, target, error)) {
            return false;
        }
        decoded.push_back(std::move(target));
    }
    *available = is_available;
    // Appends after whatever the caller already holds; those earlier targets were not part of the
    // ledger's duplicate or size checks.
    targets->insert(targets->end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
    identities->insert(ledger.identities.begin(), ledger.identities.end());
    return true;
}

}  // namespace WexorNativeGame
