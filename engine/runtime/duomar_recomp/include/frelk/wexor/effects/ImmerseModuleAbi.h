#pragma once
// The interface of the optional iMMERSE MXAO plug-in module, shared by the host and by any module built
// against it. The module is built apart from this runtime, so every record keeps the platform's standard
// layout with natural alignment (pointers and 64-bit integers on 8-byte boundaries, no packing); the
// static_asserts pin each offset. Vulkan and NRI handles travel as fixed-width integers (VkImage, image
// views: 64-bit; VkFormat: 32-bit) and as void* (NRI objects, state trackers), so neither the settings
// panel nor a module needs a Vulkan header to include this one.
//
// The settings description is read in place. Every text may be null (a null tooltip means no tooltip)
// and item arrays may be short: readers check each pointer and each stored index against the count.
#include <cstddef>
#include <cstdint>

namespace Frelk::Wexor {

// A combo: its label, an array of `count` item texts, and a tooltip.
struct MxaoUiCombo {
    const char* label;
    const char* const* items;
    std::uint32_t count;
    const char* tooltip;
};

// A slider or drag: its label, range, printf format and tooltip.
struct MxaoUiSlider {
    const char* label;
    float minimum;
    float maximum;
    const char* format;
    const char* tooltip;
};

struct MxaoUiDescription {
    MxaoUiCombo quality;
    MxaoUiCombo shadingRate;
    MxaoUiCombo method;
    MxaoUiCombo normals;
    const char* increaseRadiusLabel;
    MxaoUiSlider screenRadius;
    MxaoUiSlider worldRadius;
    MxaoUiSlider strength;
    const char* filterLabel;
    std::uint32_t filterMaximum;
    const char* temporalLabel;
    const char* temporalText;  // shown while temporal filtering is on
    const char* fixedText;     // always shown
    const char* fadeNodeLabel;
    const char* originalFadeLabel;
    const char* originalFadeTooltip;
    // The three fade controls carry no tooltip: their tooltip slots are never read.
    MxaoUiSlider fadeDistance;
    MxaoUiSlider fadeOutFrom;
    MxaoUiSlider fadeOutTo;
    MxaoUiCombo debugView;
    const char* creditsTitle;
    const char* creditsFirstLine;
    const char* creditsSecondLine;
};

static_assert(offsetof(MxaoUiDescription, quality) == 0x000 && offsetof(MxaoUiCombo, items) == 0x08 &&
              offsetof(MxaoUiCombo, count) == 0x10 && offsetof(MxaoUiCombo, tooltip) == 0x18);
static_assert(offsetof(MxaoUiSlider, minimum) == 0x08 && offsetof(MxaoUiSlider, maximum) == 0x0C &&
              offsetof(MxaoUiSlider, format) == 0x10 && offsetof(MxaoUiSlider, tooltip) == 0x18);
static_assert(offsetof(MxaoUiDescription, shadingRate) == 0x020 && offsetof(MxaoUiDescription, method) == 0x040 &&
              offsetof(MxaoUiDescription, normals) == 0x060);
static_assert(offsetof(MxaoUiDescription, increaseRadiusLabel) == 0x080 &&
              offsetof(MxaoUiDescription, screenRadius) == 0x088 && offsetof(MxaoUiDescription, worldRadius) == 0x0A8 &&
              offsetof(MxaoUiDescription, strength) == 0x0C8);
static_assert(offsetof(MxaoUiDescription, filterLabel) == 0x0E8 &&
              offsetof(MxaoUiDescription, filterMaximum) == 0x0F0 &&
              offsetof(MxaoUiDescription, temporalLabel) == 0x0F8 &&
              offsetof(MxaoUiDescription, temporalText) == 0x100 && offsetof(MxaoUiDescription, fixedText) == 0x108 &&
              offsetof(MxaoUiDescription, fadeNodeLabel) == 0x110);
static_assert(offsetof(MxaoUiDescription, originalFadeLabel) == 0x118 &&
              offsetof(MxaoUiDescription, originalFadeTooltip) == 0x120 &&
              offsetof(MxaoUiDescription, fadeDistance) == 0x128 && offsetof(MxaoUiDescription, fadeOutFrom) == 0x148 &&
              offsetof(MxaoUiDescription, fadeOutTo) == 0x168 && offsetof(MxaoUiDescription, debugView) == 0x188);
static_assert(offsetof(MxaoUiDescription, creditsTitle) == 0x1A8 &&
              offsetof(MxaoUiDescription, creditsFirstLine) == 0x1B0 &&
              offsetof(MxaoUiDescription, creditsSecondLine) == 0x1B8);

static_assert(sizeof(MxaoUiDescription) == 448);

// The services the host lends an instance; `user` comes back as every callback's first argument. The
// table stays valid as long as the instance lives. Results typed int32_t are non-zero on success.
struct MxaoHost {
    std::uint32_t version;  // 1
    void* user;
    void* nriCore;                   // the NRI core interface
    void* nriDevice;                 // the NRI device
    void* pipelineCache;             // may be null
    const char* normalEncodingGlsl;  // pica_geometry_encode_normal / _decode_normal / _face_normal
    const char* aoDebugGlsl;         // mxao_debug_pack_normal and the debug colour view
    // Slot 0: sampled and storage support of the format with optimal tiling.
    std::int32_t (*formatSupported)(void* user, std::int32_t format);
    // Slot 1: SPIR-V of a compute shader, from the SPVK pack when it holds the text, else compiled. The
    // words stay valid until the next call; null on any failure.
    const std::uint32_t* (*compileShader)(void* user, const void* pack, std::uint64_t packSize, const char* glsl,
                                          const char* shaderName, std::uint32_t* wordCount);
    // Slots 2 and 3: a host-owned 2D image (one mip, sampled and storage).
    std::int32_t (*createImage)(void* user, std::uint32_t width, std::uint32_t height, std::int32_t format,
                                std::uint64_t* image);
    void (*destroyImage)(void* user, std::uint64_t image);
    // Slot 4: registers an image the module did not get from slot 2.
    std::int32_t (*wrapImage)(void* user, std::uint64_t image, std::int32_t format, std::uint32_t width,
                              std::uint32_t height);
    // Slot 5: the sampled (storage 0) or storage view.
    std::uint64_t (*imageView)(void* user, std::uint64_t image, std::int32_t storage);
    std::int32_t (*waitIdle)(void* user);
    void* (*commandBuffer)(void* user, std::uint32_t frameSlot);
    void (*beginOutputExecution)(void* user);
    // Slot 9: kind 2 / 3 move the graph output to its write / final state; kind 1 a private image to
    // storage-write, any other kind to sampled-read.
    std::int32_t (*transition)(void* user, std::uint32_t frameSlot, std::uint64_t image, std::int32_t kind);
    void (*resetPrivateStates)(void* user);
};

static_assert(offsetof(MxaoHost, user) == 8 && offsetof(MxaoHost, nriCore) == 16 &&
              offsetof(MxaoHost, nriDevice) == 24 && offsetof(MxaoHost, pipelineCache) == 32 &&
              offsetof(MxaoHost, normalEncodingGlsl) == 40 && offsetof(MxaoHost, aoDebugGlsl) == 48);
static_assert(offsetof(MxaoHost, formatSupported) == 56 && offsetof(MxaoHost, compileShader) == 64 &&
              offsetof(MxaoHost, createImage) == 72 && offsetof(MxaoHost, destroyImage) == 80 &&
              offsetof(MxaoHost, wrapImage) == 88 && offsetof(MxaoHost, imageView) == 96 &&
              offsetof(MxaoHost, waitIdle) == 104 && offsetof(MxaoHost, commandBuffer) == 112 &&
              offsetof(MxaoHost, beginOutputExecution) == 120 && offsetof(MxaoHost, transition) == 128 &&
              offsetof(MxaoHost, resetPrivateStates) == 136 && sizeof(MxaoHost) == 144);

// Motion vectors for the module's temporal filter; all zero when absent.
struct MxaoMotionInput {
    std::uint64_t image;
    std::int32_t format;
    std::uint32_t width;
    std::uint32_t height;
};

static_assert(offsetof(MxaoMotionInput, format) == 8 && offsetof(MxaoMotionInput, width) == 12 &&
              offsetof(MxaoMotionInput, height) == 16 && sizeof(MxaoMotionInput) == 24);

struct MxaoConfigureDesc {
    std::uint64_t outputImage;
    void* outputStateTracker;  // opaque to the module; handed back through slot 9
    std::uint32_t outputWidth;
    std::uint32_t outputHeight;
    std::uint64_t depthImage;
    std::int32_t depthFormat;
    std::uint64_t normalImage;
    std::int32_t normalFormat;
    std::uint64_t guideImage;
    MxaoMotionInput motion;
};

static_assert(offsetof(MxaoConfigureDesc, outputStateTracker) == 8 && offsetof(MxaoConfigureDesc, outputWidth) == 16 &&
              offsetof(MxaoConfigureDesc, outputHeight) == 20 && offsetof(MxaoConfigureDesc, depthImage) == 24 &&
              offsetof(MxaoConfigureDesc, depthFormat) == 32 && offsetof(MxaoConfigureDesc, normalImage) == 40 &&
              offsetof(MxaoConfigureDesc, normalFormat) == 48 && offsetof(MxaoConfigureDesc, guideImage) == 56 &&
              offsetof(MxaoConfigureDesc, motion) == 64 && sizeof(MxaoConfigureDesc) == 88);

struct MxaoExecuteDesc {
    std::uint32_t frameSlot;
    std::uint64_t frameSerial;
    float projection[16];  // as the camera state stores it
    float nearPlane;
    float farPlane;
    std::uint32_t flag;         // Execute's boolean argument
    float orientationSigns[6];  // s, -1, s, 1, -s, -1
    std::uint32_t method;
    std::uint32_t quality;
    std::uint32_t shadingRate;
    std::uint32_t normals;
    std::uint32_t filter;
    std::uint32_t debugView;  // 0 to 12
    std::uint32_t increaseRadiusWithDistance;
    std::uint32_t originalFade;
    std::uint32_t textureRelief;
    float radius;
    float strength;
    float fadeOutFrom;
    float fadeOutTo;
    float screenRadius;
    float fadeDistance;
    // The temporal block, all zero without a temporal frame.
    std::uint32_t temporalPresent;
    std::uint64_t temporalEpoch;
    std::uint32_t temporalHistoryValid;
    std::uint32_t temporalReset;
    float currentClip[16];
    float previousClip[16];
};

static_assert(offsetof(MxaoExecuteDesc, frameSerial) == 8 && offsetof(MxaoExecuteDesc, projection) == 16 &&
              offsetof(MxaoExecuteDesc, nearPlane) == 80 && offsetof(MxaoExecuteDesc, farPlane) == 84 &&
              offsetof(MxaoExecuteDesc, flag) == 88 && offsetof(MxaoExecuteDesc, orientationSigns) == 92);
static_assert(offsetof(MxaoExecuteDesc, method) == 116 && offsetof(MxaoExecuteDesc, quality) == 120 &&
              offsetof(MxaoExecuteDesc, shadingRate) == 124 && offsetof(MxaoExecuteDesc, normals) == 128 &&
              offsetof(MxaoExecuteDesc, filter) == 132 && offsetof(MxaoExecuteDesc, debugView) == 136 &&
              offsetof(MxaoExecuteDesc, increaseRadiusWithDistance) == 140 &&
              offsetof(MxaoExecuteDesc, originalFade) == 144 && offsetof(MxaoExecuteDesc, textureRelief) == 148);
static_assert(offsetof(MxaoExecuteDesc, radius) == 152 && offsetof(MxaoExecuteDesc, strength) == 156 &&
              offsetof(MxaoExecuteDesc, fadeOutFrom) == 160 && offsetof(MxaoExecuteDesc, fadeOutTo) == 164 &&
              offsetof(MxaoExecuteDesc, screenRadius) == 168 && offsetof(MxaoExecuteDesc, fadeDistance) == 172);
static_assert(offsetof(MxaoExecuteDesc, temporalPresent) == 176 && offsetof(MxaoExecuteDesc, temporalEpoch) == 184 &&
              offsetof(MxaoExecuteDesc, temporalHistoryValid) == 192 &&
              offsetof(MxaoExecuteDesc, temporalReset) == 196 && offsetof(MxaoExecuteDesc, currentClip) == 200 &&
              offsetof(MxaoExecuteDesc, previousClip) == 264 && sizeof(MxaoExecuteDesc) == 328);

// What the entry point "kestrowe_immerse_module" answers for interface version 1.
struct ImmerseModuleInterface {
    std::uint32_t interfaceVersion;                // 1
    const MxaoUiDescription* settingsDescription;  // may be null; read only by the settings panel
    // Null on failure, with an optional zero-terminated message in the buffer.
    void* (*create)(const MxaoHost* host, char* errorText, std::uint32_t errorCapacity);
    void (*destroy)(void* instance);
    std::int32_t (*configure)(void* instance, const MxaoConfigureDesc* desc);
    std::int32_t (*execute)(void* instance, const MxaoExecuteDesc* desc);
    void (*invalidateScreenResources)(void* instance);
    // Asked after a failed configure: zero means the instance dropped its previous configuration.
    std::int32_t (*hasConfiguration)(void* instance);
    std::int32_t (*lastHistoryValid)(void* instance);
    // The last configure's result as text (module-owned).
    const char* (*statusText)(void* instance);
};

static_assert(offsetof(ImmerseModuleInterface, settingsDescription) == 8 &&
              offsetof(ImmerseModuleInterface, create) == 16 && offsetof(ImmerseModuleInterface, destroy) == 24 &&
              offsetof(ImmerseModuleInterface, configure) == 32 && offsetof(ImmerseModuleInterface, execute) == 40 &&
              offsetof(ImmerseModuleInterface, invalidateScreenResources) == 48 &&
              offsetof(ImmerseModuleInterface, hasConfiguration) == 56 &&
              offsetof(ImmerseModuleInterface, lastHistoryValid) == 64 &&
              offsetof(ImmerseModuleInterface, statusText) == 72 && sizeof(ImmerseModuleInterface) == 80);

}  // namespace Frelk::Wexor
