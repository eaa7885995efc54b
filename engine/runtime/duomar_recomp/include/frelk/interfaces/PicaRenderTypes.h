#pragma once

// The records that cross the PICA render backend interface between the PICA presentation path and a
// rendering backend. Views are borrowed for the duration of one backend call; a backend that keeps
// anything copies it. The draw view is in PicaDrawView.h; the savestate keys of the state snapshots are
// in PicaStateSnapshotKeys.h and their checks in PicaStateSnapshotChecks.h. Copying a snapshot copies
// its payloads; moving one moves them, leaving the moved-from vectors empty.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Frelk::RendererDuomar {

// The only composition sequence layout a backend accepts.
inline constexpr std::uint32_t kPicaCompositionSequenceSchema = 5;

// The identity of a draw across frames; a draw has history only when instance, part and lifetime are all
// non-zero.
struct PicaTemporalIdentity {
    std::uint64_t owner = 0;
    std::uint64_t instance = 0;
    std::uint64_t part = 0;
    std::uint64_t slot = 0;
    std::uint64_t lifetime = 0;

    bool operator==(const PicaTemporalIdentity&) const = default;
};

// The render target a draw writes, ordered member by member in declaration order.
struct PicaCompositionTargetReference {
    std::uint64_t namespaceId = 0;
    std::uint32_t colorAddress = 0;
    std::uint32_t depthAddress = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t colorFormat = 0;
    std::uint8_t depthFormat = 0;

    auto operator<=>(const PicaCompositionTargetReference&) const = default;
};

// The names of the domain and layer bytes a draw reference carries. Layers OpaqueWorld to Atmosphere
// belong to the scene domain, layer Ui to the Ui domain; an Unknown layer may stand in any domain.
enum class PicaCompositionDomain : std::uint8_t { Unknown = 0, Scene = 1, Ui = 2 };
enum class PicaCompositionLayer : std::uint8_t {
    Unknown = 0,
    OpaqueWorld = 1,
    TransparentWorld = 2,
    Atmosphere = 3,
    Ui = 4,
};

// One draw inside a composition sequence: its identity, its target and how the game's hooks classified
// it. The same members with the same values travel in the draw's PicaDrawView, so a backend can rebuild
// the reference from the view (PicaDrawView.h) and find it in the published sequence.
struct PicaCompositionDrawReference {
    std::uint64_t drawId = 0;
    PicaCompositionTargetReference target;
    std::uint8_t domain = 0;      // a PicaCompositionDomain
    std::uint8_t layer = 0;       // a PicaCompositionLayer
    std::uint8_t provenance = 0;  // 1 model draw pass, 2 control flow, 3 UI lifecycle
    std::uint32_t sourcePc = 0;
    std::uint32_t nativeValue = 0;
    bool nativeProjectedShadow = false;
    bool nativeActorGeometry = false;
    std::uint64_t nativeActorIdentity = 0;  // actor type in bits 32..47
    bool isolatedLighting = false;
    PicaTemporalIdentity temporalIdentity;
    bool staticShadowActor = false;

    bool operator==(const PicaCompositionDrawReference&) const = default;
};

// Copies the composition members that draw plans, draw views and draw references share by name: how
// the game's hooks classified the draw and its identity across frames.
template <typename From, typename To>
void CopyPicaCompositionTags(const From& from, To& to) {
    to.domain = from.domain;
    to.layer = from.layer;
    to.provenance = from.provenance;
    to.sourcePc = from.sourcePc;
    to.nativeValue = from.nativeValue;
    to.nativeProjectedShadow = from.nativeProjectedShadow;
    to.nativeActorGeometry = from.nativeActorGeometry;
    to.nativeActorIdentity = from.nativeActorIdentity;
    to.isolatedLighting = from.isolatedLighting;
    to.temporalIdentity = from.temporalIdentity;
}

// What a composition sequence builds: a frame that is shown, or only the render targets the guest
// depends on. Other values are refused.
enum class PicaCompositionPurpose : std::uint8_t { Presentation = 0, DependencyFlush = 1 };

// The ordered composition of one visual frame, announced before its first draw. The references are
// borrowed for the publishing call.
struct PicaCompositionSequenceView {
    std::uint32_t schema = 0;
    std::uint64_t sequenceId = 0;  // never 0, never repeated
    const PicaCompositionDrawReference* draws = nullptr;
    std::uint64_t drawCount = 0;
    PicaCompositionPurpose purpose = PicaCompositionPurpose::Presentation;
};

// Whether a backend can compile the sequence: schema 5, a non-zero identity, a known purpose, at least
// one draw for a presentation, draw identities non-zero and unique, targets of non-zero extent, and each
// draw's layer in agreement with its domain (layers 1..3 need the scene, layer 4 the user interface,
// layer 0 goes with any domain, layers above 4 never). False with the first contradiction's message.
bool CheckPicaCompositionSequence(const PicaCompositionSequenceView& sequence, std::string* error);

// How a presenting display transfer is shown; the presentation path passes Default.
enum class PicaPresentationMode : std::uint8_t { Default = 0 };

// A read-only view of one captured display transfer or texture copy, in submission order.
struct PicaDisplayTransferView {
    std::uint64_t completionId = 0;
    std::uint64_t namespaceId = 0;
    std::uint32_t inputAddress = 0;
    std::uint32_t outputAddress = 0;
    std::uint16_t inputWidth = 0;
    std::uint16_t inputHeight = 0;
    std::uint16_t outputWidth = 0;
    std::uint16_t outputHeight = 0;
    std::uint32_t flags = 0;
    bool present = false;
    std::uint8_t presentationMode = 0;
    std::uint32_t textureCopyBytes = 0;  // non-zero: a texture copy
    std::uint64_t afterDrawSubmissionId = 0;
    bool signalInterrupt = false;  // the backend raises the copy's completion for the guest
};

// A read-only view of one captured memory fill, in submission order.
struct PicaMemoryFillView {
    std::uint64_t namespaceId = 0;
    std::uint32_t startAddress = 0;
    std::uint32_t endAddress = 0;
    std::uint32_t value = 0;
    std::uint16_t control = 0;
};

// The part of a GPU-side texture copy's result that a consumer must take from the GPU.
struct PicaTextureCopyReference {
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;
    std::uint32_t physical_address = 0;
    std::uint32_t byte_count = 0;

    bool operator==(const PicaTextureCopyReference&) const = default;
};

static_assert(sizeof(PicaTextureCopyReference) == 24);

// One raw copy between guest physical memory ranges.
struct PicaRawCopySpan {
    std::uint32_t sourceAddress = 0;
    std::uint32_t destinationAddress = 0;
    std::uint32_t byteCount = 0;

    bool operator==(const PicaRawCopySpan&) const = default;
};

// Savestate record of one decoded or replaced guest texture of a backend's PICA texture cache. The pixel
// bytes hold every mip level i at max(1, width >> i) x max(1, height >> i) x 4 bytes, level after level;
// image format 1 is a single-level shadow image (PICA type 2, never a replacement).
struct PicaTextureCacheEntrySnapshot {
    std::uint64_t contentHash = 0;
    std::uint64_t replacementGeneration = 0;  // of the texture-pack state the entry was built under
    std::uint32_t physicalAddress = 0;
    std::uint16_t sourceWidth = 0;
    std::uint16_t sourceHeight = 0;
    std::uint8_t nativeFormat = 0;
    std::uint8_t nativeType = 0;  // 2 the shadow texture type
    std::uint8_t nativeWrapS = 0;
    std::uint8_t nativeWrapT = 0;
    std::uint8_t minLinear = 0;
    std::uint8_t magLinear = 0;
    std::uint8_t mipLinear = 0;
    std::int16_t lodBiasRaw = 0;
    std::uint8_t minMipLevel = 0;
    std::uint8_t maxMipLevel = 0;
    bool customReplacement = false;  // the image comes from a texture pack
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    std::uint8_t mipLevels = 1;    // 1..32
    std::uint8_t imageFormat = 0;  // 0 RGBA8, 1 single-level shadow image
    std::uint64_t customReplacementHash = 0;
    bool customReplacementPending = false;
    bool customReplacementReady = false;
    // The texture was produced on the GPU by a display transfer or texture copy of a render target.
    bool hasCopyProducer = false;
    std::uint64_t copyProducerNamespace = 0;
    std::uint64_t copyProducerCompletionId = 0;  // non-zero with a producer
    std::uint64_t copyProducerAfterDrawSubmissionId = 0;
    std::uint32_t copyProducerSourcePhysicalAddress = 0;
    std::uint32_t copyProducerSourceWidth = 0;        // 1..65535
    std::uint32_t copyProducerSourceHeight = 0;       // 1..65535
    std::uint8_t copyProducerSourceNativeFormat = 0;  // PICA colour format 0..4
    std::vector<PicaRawCopySpan> copyProducerSpans;   // 1..4096, destinations ascending and disjoint
    std::uint8_t copyProducerColorEncoding = 0;       // 0..2
    bool copyProducerSceneEffectsResolved = false;
    std::vector<std::uint8_t> pixelBytes;

    bool operator==(const PicaTextureCacheEntrySnapshot&) const = default;
};

// Savestate record of one PICA colour render target's contents. Images run top to bottom; a target stored
// at its PICA size (render scale 0) has image extent = framebuffer extent and no guides.
struct PicaRenderTargetColorSnapshot {
    std::uint64_t renderTargetNamespace = 0;
    std::uint32_t colorPhysicalAddress = 0;
    std::uint32_t depthPhysicalAddress = 0;
    std::uint16_t framebufferWidth = 0;
    std::uint16_t framebufferHeight = 0;
    std::uint8_t framebufferColorFormat = 0;  // 0 RGBA8, 1 RGB8, 2 RGB565, 3 RGB5A1, 4 RGBA4
    std::uint8_t framebufferDepthFormat = 0;  // 0 D16, 2 D24, 3 D24S8; any other value: no depth
    std::uint16_t renderScalePermille = 0;
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    std::uint8_t sampleCount = 1;
    bool wBuffering = false;
    bool sceneEffectsResolved = false;
    std::vector<std::uint8_t> colorRgba8;
    std::vector<std::uint8_t> normalGuide;
    std::vector<std::uint8_t> materialGuide;
    std::vector<std::uint8_t> rigidMotionGuide;  // four little-endian half floats per pixel
    std::vector<std::uint8_t> ambientGuide;
    std::vector<std::uint8_t> shadowStorage;  // little-endian uint32 per pixel
    std::vector<float> depth;                 // in [0, 1]
    std::vector<std::uint8_t> stencil;

    bool operator==(const PicaRenderTargetColorSnapshot&) const = default;
};

// Savestate record of one display image that holds a presented screen, keyed by namespace and output
// address. An image that was never written is not initialized and has no colour bytes. The depth target
// members name the render target whose depth the image is attached to; its render scale is 1000 when
// no depth target is attached and 0 when one is.
struct PicaDisplayImageColorSnapshot {
    std::uint64_t renderTargetNamespace = 0;
    std::uint32_t outputPhysicalAddress = 0;
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    bool initialized = false;
    bool sceneEffectsResolved = false;
    std::vector<std::uint8_t> colorRgba8;  // width x height x 4 when initialized, else empty
    bool hasDepthTarget = false;
    std::uint64_t depthTargetNamespace = 0;
    std::uint32_t depthTargetColorPhysicalAddress = 0;
    std::uint32_t depthTargetDepthPhysicalAddress = 0;
    std::uint16_t depthTargetFramebufferWidth = 0;
    std::uint16_t depthTargetFramebufferHeight = 0;
    std::uint8_t depthTargetFramebufferColorFormat = 0;
    std::uint8_t depthTargetFramebufferDepthFormat = 0;
    std::uint16_t depthTargetRenderScalePermille = 1000;

    bool operator==(const PicaDisplayImageColorSnapshot&) const = default;
};

// Savestate record of a backend's presentation state. It is empty when it holds no display image and
// no last presented display transfer.
struct PicaPresentationStateSnapshot {
    std::vector<PicaDisplayImageColorSnapshot> displayImages;
    std::optional<PicaDisplayTransferView> persistentScanout;  // the last presented display transfer

    bool Empty() const { return displayImages.empty() && !persistentScanout.has_value(); }
};

// What a presented image is in time: the source frame shown as it is, an image between two source
// frames, or the first image after temporal history was broken.
enum class PicaFrameTemporalSampleKind : std::uint8_t {
    Direct = 0,
    Interpolated = 1,
    HistoryReset = 2,
};

// How presented images relate to source (guest) frames: the policy's mode, the source rate, the fixed
// presentation rate (0 when presentation is not paced at a fixed rate) and the presented images per
// source frame.
struct PicaFrameCompositionPolicy {
    std::uint8_t policyMode = 0;
    std::uint32_t sourceRate = 30;
    std::uint32_t presentationRate = 30;
    std::uint8_t multiplier = 0;
};

// The temporal description of one presented visual sample: where the image lies between two source
// frames. Consumers copy it and ignore it for temporal history unless Available().
struct PicaFrameTemporalSample {
    std::uint32_t schema = 0;  // 1 for every sample the window session builds
    std::uint8_t policyMode = 0;
    PicaFrameTemporalSampleKind kind = PicaFrameTemporalSampleKind::Direct;
    std::uint64_t previousSource = 0;
    std::uint64_t currentSource = 0;
    std::uint64_t continuityEpoch = 0;  // changes whenever history must not carry over
    std::uint32_t sourceRate = 0;
    std::uint32_t presentationRate = 0;  // 0 when not paced at a fixed rate
    std::uint8_t multiplier = 0;
    std::uint8_t ordinal = 0;           // index of this image within its source frame
    float alpha = 0.0f;                 // 0 at previousSource, 1 at currentSource
    float presentationInterval = 0.0f;  // seconds per presented image
    bool synthetic = false;             // strictly between two source frames
    bool historyReset = false;

    // Whether the sample is complete and consistent enough for temporal history to rely on it.
    bool Available() const;
};

// One write to guest physical memory: the bytes are stored in order from the address on.
struct PicaPhysicalMemoryWrite {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

}  // namespace Frelk::RendererDuomar
