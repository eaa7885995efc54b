#pragma once
// The optional DLSS plug-in module: its function table and the records passed to it. The module is built
// apart from this runtime, so every record is read and written at fixed byte offsets (64-bit pointers,
// little-endian); the static_asserts below keep these declarations on them. Vulkan handles travel as
// pointers (dispatchable) and 64-bit integers (non-dispatchable), so this header needs no Vulkan header.
//
// DlssModule() looks for "libkestrowe_dlss.so" beside the running executable, then in its "lib" folder,
// once per process (thread-safe), and answers its table, or null with the reason from
// DlssModuleUnavailableReason(). A file writable by its group or by others, or owned by another user
// than the process's or root, is refused. The library stays loaded for the rest of the run.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

struct KestroweDlssContext;
struct KestroweDlssFeature;

struct KestroweDlssRequirements {
    std::uint32_t instanceExtensionCount = 0;
    const char* const* instanceExtensions = nullptr;
    std::uint32_t deviceExtensionCount = 0;
    const char* const* deviceExtensions = nullptr;
};

struct KestroweDlssContextDesc {
    void* instance = nullptr;        // VkInstance
    void* physicalDevice = nullptr;  // VkPhysicalDevice
    void* device = nullptr;          // VkDevice
    void* getInstanceProcAddr = nullptr;
    void* getDeviceProcAddr = nullptr;
};

struct KestroweDlssFeatureDesc {
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    std::uint32_t mode = 0;  // the quality, 2 beyond UltraPerformance
    std::uint32_t preset = 0;
    std::uint32_t highDynamicRange = 0;
};

struct KestroweDlssImage {
    std::uint64_t image = 0;   // VkImage
    std::uint64_t view = 0;    // VkImageView
    std::uint32_t format = 0;  // VkFormat
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t padding = 0;
};

struct KestroweDlssEvaluationDesc {
    KestroweDlssImage color;
    KestroweDlssImage output;  // with its storage view
    KestroweDlssImage depth;
    KestroweDlssImage motion;
    KestroweDlssImage reactive;
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    float jitterX = 0.0f;
    float jitterY = 0.0f;
    float motionScaleX = 0.0f;
    float motionScaleY = 0.0f;
    std::uint32_t resetHistory = 0;
    std::uint32_t padding = 0;
};

// Error buffers handed to the module are this long; a failing call leaves a zero-terminated text there.
inline constexpr std::size_t kDlssModuleErrorBytes = 256;

struct DlssModuleDescriptor {
    std::uint32_t interfaceVersion = 1;
    const char* description = nullptr;  // may be null
    void* unused = nullptr;
    bool (*queryRequirements)(KestroweDlssRequirements* out, char* error, std::size_t errorBytes) = nullptr;
    KestroweDlssContext* (*createContext)(const KestroweDlssContextDesc* desc, char* error,
                                          std::size_t errorBytes) = nullptr;
    void (*destroyContext)(KestroweDlssContext* context) = nullptr;
    KestroweDlssFeature* (*createFeature)(KestroweDlssContext* context, void* commandBuffer,
                                          const KestroweDlssFeatureDesc* desc, char* error,
                                          std::size_t errorBytes) = nullptr;
    void (*destroyFeature)(KestroweDlssFeature* feature) = nullptr;
    std::int32_t (*evaluate)(KestroweDlssFeature* feature, void* commandBuffer,
                             const KestroweDlssEvaluationDesc* desc) = nullptr;
};

static_assert(sizeof(void*) == 8, "the DLSS module's records assume 64-bit pointers");
static_assert(sizeof(DlssModuleDescriptor) == 72 && offsetof(DlssModuleDescriptor, interfaceVersion) == 0 &&
              offsetof(DlssModuleDescriptor, description) == 8 && offsetof(DlssModuleDescriptor, unused) == 16 &&
              offsetof(DlssModuleDescriptor, queryRequirements) == 24 &&
              offsetof(DlssModuleDescriptor, createContext) == 32 &&
              offsetof(DlssModuleDescriptor, destroyContext) == 40 &&
              offsetof(DlssModuleDescriptor, createFeature) == 48 &&
              offsetof(DlssModuleDescriptor, destroyFeature) == 56 && offsetof(DlssModuleDescriptor, evaluate) == 64);
static_assert(sizeof(KestroweDlssRequirements) == 32 &&
              offsetof(KestroweDlssRequirements, instanceExtensionCount) == 0 &&
              offsetof(KestroweDlssRequirements, instanceExtensions) == 8 &&
              offsetof(KestroweDlssRequirements, deviceExtensionCount) == 16 &&
              offsetof(KestroweDlssRequirements, deviceExtensions) == 24);
static_assert(sizeof(KestroweDlssContextDesc) == 40 && offsetof(KestroweDlssContextDesc, instance) == 0 &&
              offsetof(KestroweDlssContextDesc, physicalDevice) == 8 &&
              offsetof(KestroweDlssContextDesc, device) == 16 &&
              offsetof(KestroweDlssContextDesc, getInstanceProcAddr) == 24 &&
              offsetof(KestroweDlssContextDesc, getDeviceProcAddr) == 32);
static_assert(sizeof(KestroweDlssFeatureDesc) == 20 && offsetof(KestroweDlssFeatureDesc, outputWidth) == 0 &&
              offsetof(KestroweDlssFeatureDesc, outputHeight) == 4 && offsetof(KestroweDlssFeatureDesc, mode) == 8 &&
              offsetof(KestroweDlssFeatureDesc, preset) == 12 &&
              offsetof(KestroweDlssFeatureDesc, highDynamicRange) == 16);
static_assert(sizeof(KestroweDlssImage) == 32 && offsetof(KestroweDlssImage, image) == 0 &&
              offsetof(KestroweDlssImage, view) == 8 && offsetof(KestroweDlssImage, format) == 16 &&
              offsetof(KestroweDlssImage, width) == 20 && offsetof(KestroweDlssImage, height) == 24);
static_assert(sizeof(KestroweDlssEvaluationDesc) == 192 && offsetof(KestroweDlssEvaluationDesc, color) == 0 &&
              offsetof(KestroweDlssEvaluationDesc, output) == 32 && offsetof(KestroweDlssEvaluationDesc, depth) == 64 &&
              offsetof(KestroweDlssEvaluationDesc, motion) == 96 &&
              offsetof(KestroweDlssEvaluationDesc, reactive) == 128 &&
              offsetof(KestroweDlssEvaluationDesc, renderWidth) == 160 &&
              offsetof(KestroweDlssEvaluationDesc, renderHeight) == 164 &&
              offsetof(KestroweDlssEvaluationDesc, jitterX) == 168 &&
              offsetof(KestroweDlssEvaluationDesc, jitterY) == 172 &&
              offsetof(KestroweDlssEvaluationDesc, motionScaleX) == 176 &&
              offsetof(KestroweDlssEvaluationDesc, motionScaleY) == 180 &&
              offsetof(KestroweDlssEvaluationDesc, resetHistory) == 184);

// The loaded module, or null when it is missing or unusable.
const DlssModuleDescriptor* DlssModule();
// Why DlssModule() is null; empty when the module is loaded.
const std::string& DlssModuleUnavailableReason();

}  // namespace Frelk::Wexor
