/*
 * Holds the state of a screen-space reflection pass: the device handles, an environment cube and a
 * BRDF table, a list of per-size instances and the index of the selected one. Initialize stores
 * the handles and a reason text and returns false with available_ still false. SetIblResources and
 * Configure test that flag before they do anything useful. Configure picks an existing instance,
 * and the output getters answer from that selection, or with null and false when there is none.
 * Execute records no commands and returns false.
 */
#include "frelk/wexor/passes/FidelityFxSssrPass.h"

#include "frelk/wexor/nri/NriInteropContext.h"

namespace Frelk::Wexor {

namespace {

// Describes an existing image; nothing here creates one from it. Fields not set stay zero, which
// Vulkan reads as exclusive sharing and an undefined initial layout.
VkImageCreateInfo IblDescription(VkFormat format, std::uint32_t side, std::uint32_t mips, std::uint32_t layers,
                                 VkImageCreateFlags flags) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.flags = flags;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {side, side, 1};
    info.mipLevels = mips;
    info.arrayLayers = layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    return info;
}

}  // namespace

FidelityFxSssrPass::~FidelityFxSssrPass() {
    Shutdown();
}

bool FidelityFxSssrPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    // Must come before context_ is replaced, because outputs of an earlier run are destroyed
    // through the old context.
    Shutdown();
    physicalDevice_ = physicalDevice;
    device_ = device;
    context_ = &context;
    reason_ = context.Available() ? kNotCompiledReason : context.UnavailableReason();
    return false;
}

bool FidelityFxSssrPass::SetIblResources(VkImage environmentCube, std::uint32_t faceSize, std::uint32_t mipCount,
                                         VkImage brdfTable, std::uint32_t tableSize) {
    if (!available_ || environmentCube == VK_NULL_HANDLE || faceSize == 0 || mipCount == 0 ||
        brdfTable == VK_NULL_HANDLE || tableSize == 0) {
        reason_ = kIblReason;
        return false;
    }
    // Six layers plus the cube-compatible flag are what Vulkan needs before a cube view can be
    // made of a 2D image.
    environmentCube_ = {environmentCube, IblDescription(VK_FORMAT_R16G16B16A16_SFLOAT, faceSize, mipCount, 6,
                                                        VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT)};
    brdfTable_ = {brdfTable, IblDescription(VK_FORMAT_R16G16_SFLOAT, tableSize, 1, 1, 0)};
    reason_.clear();
    return true;
}

bool FidelityFxSssrPass::Configure(std::uint64_t frameSerial, std::uint32_t width, std::uint32_t height,
                                   const std::array<EffectPassInputImage, 5>& inputs) {
    // Dropped first, so each failing return below leaves nothing selected and OutputImage gives a
    // null handle.
    selected_.reset();
    if (!available_ || !IblResourcesConfigured() || width == 0 || height == 0) {
        return false;
    }
    for (const EffectPassInputImage& input : inputs) {
        if (input.image == VK_NULL_HANDLE) {
            return false;
        }
    }
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        Instance& instance = instances_[i];
        // Size and all five inputs must match. A hit refreshes the frame serial; a miss returns
        // false without adding an instance.
        if (instance.width == width && instance.height == height && instance.inputs == inputs) {
            instance.frameSerial = frameSerial;
            selected_ = i;
            return true;
        }
    }
    return false;
}

bool FidelityFxSssrPass::Execute(VkCommandBuffer, const TemporalViewState&, const PicaPerspectiveCameraState&,
                                 const EffectsSettings&, std::uint32_t, std::optional<PicaSurfaceCoordinates>) {
    return false;
}

void FidelityFxSssrPass::InvalidateScreenResources() {
    normalSpace_.Invalidate();
    for (Instance& instance : instances_) {
        if (instance.outputOwnedByNri && context_ != nullptr) {
            context_->DestroyOwnedTexture(instance.output);
        }
    }
    instances_.clear();
    selected_.reset();
    lastBarriers_ = {};
}

void FidelityFxSssrPass::Shutdown() {
    // Runs while context_ is still set; with a null context the owned outputs would be skipped and
    // then forgotten by the clear.
    InvalidateScreenResources();
    physicalDevice_ = VK_NULL_HANDLE;
    device_ = VK_NULL_HANDLE;
    context_ = nullptr;
    available_ = false;
    reason_ = kNotInitializedReason;
    environmentCube_ = {};
    brdfTable_ = {};
}

VkImage FidelityFxSssrPass::OutputImage() const {
    const Instance* instance = Selected();
    return instance != nullptr ? instance->output : VK_NULL_HANDLE;
}

VkImageView FidelityFxSssrPass::OutputView() const {
    const Instance* instance = Selected();
    return instance != nullptr ? instance->outputView : VK_NULL_HANDLE;
}

bool FidelityFxSssrPass::OutputOwnedByNri() const {
    const Instance* instance = Selected();
    return instance != nullptr && instance->outputOwnedByNri;
}

}  // namespace Frelk::Wexor
