#pragma once

// Everything a renderer needs to draw one captured PICA draw without looking at guest memory again. A
// plan is a plain value: copyable, movable and self-contained; a default plan has every id, tag and
// count 0 and the decoded state's own defaults.
//
// A plan carries the draw's identity, where the draw came from, how the game's hooks classified it
// (composition tags, actor, isolated lighting, temporal identity, light selection), its generated shaders,
// its decoded fixed-function state and its vertex, index and texture data. Byte payloads and shader texts
// are either owned or shared with the capture (the shared pointer wins when set); copies share, never clone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/plan/WexorPicaVertexAttributeList.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"

namespace WexorNativeGame {

// One Vulkan vertex buffer binding.
struct WexorPicaVulkanVertexBinding {
    std::uint8_t binding = 0;  // equal to the binding's position in the plan
    std::uint16_t stride = 0;
    std::uint8_t inputRate = 0;  // 0 per vertex, 1 per instance (the constant-attribute binding)
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<const std::vector<std::uint8_t>> sharedBytes;
    std::uint32_t physicalAddress = 0;
    std::uint64_t contentIdentity = 0;
    bool contentIdentityValid = false;

    const std::vector<std::uint8_t>& Bytes() const { return sharedBytes ? *sharedBytes : bytes; }

    // The binding's own bytes, for a caller about to change them: shared bytes are copied in first and
    // released, so other plans sharing them keep theirs; the content identity no longer holds.
    std::vector<std::uint8_t>& MutableBytes() {
        if (sharedBytes) {
            bytes.assign(sharedBytes->begin(), sharedBytes->end());
            sharedBytes.reset();
        }
        contentIdentity = 0;
        contentIdentityValid = false;
        return bytes;
    }
};

// One sampled texture unit.
struct WexorPicaVulkanTextureBinding {
    std::uint8_t unit = 0;
    WexorPicaTextureState state;
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<const std::vector<std::uint8_t>> sharedBytes;
    std::uint64_t contentIdentity = 0;  // of the whole payload
    bool contentIdentityValid = false;
    std::uint64_t baseLevelIdentity = 0;
    bool baseLevelIdentityValid = false;
    // Non-empty when the content lives on the GPU, made by these copies.
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> copyReferences;

    const std::vector<std::uint8_t>& Bytes() const { return sharedBytes ? *sharedBytes : bytes; }
};

struct WexorPicaVulkanDrawPlan {
    // Names the constructor below.
    struct MembersOnly {};

    WexorPicaVulkanDrawPlan() = default;
    // Every member at its default like a default plan, without the zeroing of the whole plan that comes
    // first when one is value-initialised: every member has a default, so that zeroing only reaches the
    // padding, and a plan about to be built where it lies need not pay for two kilobytes of it.
    explicit WexorPicaVulkanDrawPlan(MembersOnly) {}

    std::uint64_t submissionId = 0;  // strictly increasing in issue order
    std::uint32_t commandListAddress = 0;
    std::uint32_t commandListOffsetWords = 0;
    std::uint8_t domain = 0;      // 1 scene, 2 user interface, other values unknown
    std::uint8_t layer = 0;       // 1 opaque world, 2 transparent world, 3 atmosphere, 4 user interface, 0 unknown
    std::uint8_t provenance = 0;  // 1 model draw pass, 2 control flow, 3 UI lifecycle, 0 unknown
    std::uint32_t sourcePc = 0;
    std::uint32_t nativeValue = 0;
    bool nativeProjectedShadow = false;
    bool nativeActorGeometry = false;
    std::uint64_t nativeActorIdentity = 0;  // actor type in bits 32..47
    bool isolatedLighting = false;
    Frelk::RendererDuomar::PicaTemporalIdentity temporalIdentity;
    std::uint32_t headerWord = 0;  // last word of the packet header, carried unchanged (0: this capture has none)
    Frelk::RendererDuomar::PicaNativeLightBinding lightBinding;
    WexorPicaCanonicalDrawIdentity canonicalIdentity;
    // The draw's fragment features; a layout whose version is 0 means the draw has none.
    WexorPicaFragmentFeatureSet fragmentFeatures = [] {
        WexorPicaFragmentFeatureSet absent;
        absent.fragment_lighting_layout.version = 0;
        return absent;
    }();
    WexorPicaGeneratedVertexShader vertexShader;
    WexorPicaGeneratedFragmentShader fragmentShader;
    std::shared_ptr<const std::string> sharedVertexSource;  // from the shader source cache; null without one
    std::shared_ptr<const std::string> sharedFragmentSource;
    // The parametric base fragment shader the draw can fall back to: key and identity here, the text shared.
    WexorPicaGeneratedFragmentShader uberFragmentShader;
    std::shared_ptr<const std::string> sharedUberFragmentSource;
    WexorPicaDecodedDrawState drawState;
    std::vector<WexorPicaVulkanVertexBinding> vertexBindings;
    WexorPicaVertexAttributeList vertexAttributes;
    std::vector<std::uint8_t> indexBytes;
    std::shared_ptr<const std::vector<std::uint8_t>> sharedIndexBytes;
    std::uint32_t indexPhysicalAddress = 0;
    std::uint64_t indexContentIdentity = 0;
    bool indexContentIdentityValid = false;
    bool indexed = false;
    bool indicesAre16Bit = false;
    std::int32_t baseVertex = 0;
    std::uint32_t vertexCount = 0;
    std::vector<WexorPicaVulkanTextureBinding> textures;
    std::shared_ptr<const WexorPicaLightingLutState> lightingLuts;  // captured with the draw; null without
    std::uint64_t geometryIdentity = 0;
    std::uint64_t geometryContentVersion = 0;
    bool geometryIdentityAvailable = false;

    const std::string& VertexSource() const { return sharedVertexSource ? *sharedVertexSource : vertexShader.source; }
    const std::string& FragmentSource() const {
        return sharedFragmentSource ? *sharedFragmentSource : fragmentShader.source;
    }
    const std::vector<std::uint8_t>& IndexBytes() const { return sharedIndexBytes ? *sharedIndexBytes : indexBytes; }
};

}  // namespace WexorNativeGame
