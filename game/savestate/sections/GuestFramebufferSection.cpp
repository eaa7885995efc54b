// The guest framebuffer section: nine keys per descriptor.

#include "game/savestate/sections/GuestFramebufferSection.h"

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

// Inclusive limit: format 4 loads, 5 is refused.
constexpr std::uint8_t kMaxColorFormat = 4;

// Zero needs its own test because 0 % 8 is 0 as well. 240 passes as 30 x 8, while 244 leaves 4 and
// fails.
bool ExtentSound(std::uint16_t side) {
    return side != 0 && side % 8 == 0;
}

}  // namespace

// Nothing is checked here, and scale, image extent and sample count are not written because the
// load sets them itself. An empty list still gives an available section with an empty array.
json EncodeGuestFramebuffersSection(const std::vector<Target>& descriptors) {
    json targets = json::array();
    for (const Target& t : descriptors) {
        targets.push_back({
            {Keys::kRenderTargetNamespace, t.renderTargetNamespace},
            {Keys::kColorPhysicalAddress, t.colorPhysicalAddress},
            {Keys::kDepthPhysicalAddress, t.depthPhysicalAddress},
            {Keys::kFramebufferWidth, t.framebufferWidth},
            {Keys::kFramebufferHeight, t.framebufferHeight},
            {Keys::kFramebufferColorFormat, t.framebufferColorFormat},
            {Keys::kFramebufferDepthFormat, t.framebufferDepthFormat},
            {Keys::kWBuffering, t.wBuffering},
            {Keys::kSceneEffectsResolved, t.sceneEffectsResolved},
        });
    }
    return {{SectionKeys::kAvailable, true}, {SectionKeys::kTargets, std::move(targets)}};
}

bool DecodeGuestFramebuffersSection(const json& section, bool* available, std::vector<Target>* descriptors,
                                    std::string* error) {
    *available = false;
    // An unavailable section counts as success: the caller sees true with `available` false, and
    // `descriptors` keeps its old contents.
    if (!OptionalBool(section, SectionKeys::kAvailable, false)) {
        return true;
    }
    const json* list = FindArray(section, SectionKeys::kTargets);
    if (list == nullptr || list->size() > kMaxSavestateGuestFramebuffers) {
        return Refuse(error, "savestate guest framebuffer list is invalid");
    }
    // Collected locally and moved out only when the whole list has passed. After a refusal or an
    // exception `available` is false and `descriptors` unchanged. On success the list replaces the
    // caller's, where the colour target section appends.
    std::vector<Target> decoded;
    for (const json& o : *list) {
        Target t;
        t.renderTargetNamespace = RequiredUnsigned<std::uint64_t>(o, Keys::kRenderTargetNamespace);
        t.colorPhysicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kColorPhysicalAddress);
        t.depthPhysicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kDepthPhysicalAddress);
        t.framebufferWidth = RequiredUnsigned<std::uint16_t>(o, Keys::kFramebufferWidth);
        t.framebufferHeight = RequiredUnsigned<std::uint16_t>(o, Keys::kFramebufferHeight);
        t.framebufferColorFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kFramebufferColorFormat);
        t.framebufferDepthFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kFramebufferDepthFormat);
        t.wBuffering = OptionalBool(o, Keys::kWBuffering, false);
        t.sceneEffectsResolved = OptionalBool(o, Keys::kSceneEffectsResolved, false);
        // The depth address and depth format are not restricted here, so a descriptor with depth
        // address 0 is accepted.
        if (t.colorPhysicalAddress == 0 || !ExtentSound(t.framebufferWidth) || !ExtentSound(t.framebufferHeight) ||
            t.framebufferColorFormat > kMaxColorFormat) {
            return Refuse(error, "savestate guest framebuffer is invalid");
        }
        // Scale 0 goes with an image extent equal to the framebuffer extent, the same pairing
        // PicaColorTargetGuidesValid demands. No pixel buffer is filled, so the result is a
        // description and not a complete colour target.
        t.renderScalePermille = 0;
        t.imageWidth = t.framebufferWidth;
        t.imageHeight = t.framebufferHeight;
        t.sampleCount = 1;
        decoded.push_back(std::move(t));
    }
    *descriptors = std::move(decoded);
    *available = true;
    return true;
}

}  // namespace WexorNativeGame
