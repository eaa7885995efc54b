/*
 * Manages the life of a Vulkan compute pass: its kernels, buffers, sets and output variants.
 * Initialize resets the state, checks the device and adopts a set of kernels; Configure then
 * validates the request, replaces the buffers whose planned size changed and rebuilds the sets
 * when needed. The pass is available once it is configured and its kernels are ready. Failures
 * leave their text in the shared reason, which UnavailableReason returns.
 */
#include "frelk/wexor/gi/DiffuseGiPass.h"

#include <exception>

#include "frelk/wexor/gi/pass/DiffuseGiPassImpl.h"
#include "frelk/wexor/gi/pass/PassDeviceLimits.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// An unused resource plans to 0 bytes, so it compares equal to a slot that holds no buffer.
std::uint64_t Planned(const PassResource& resource) {
    return resource.used ? resource.bytes : 0;
}

// The illumination image is required at exactly the output extent. The accessibility image is
// optional, but once given it needs a view, its own format and the same extent.
bool OutputsValid(const PassOutputs& o, const OutputExtent& size) {
    if (o.illuminationImage == VK_NULL_HANDLE || o.illuminationView == VK_NULL_HANDLE ||
        o.illuminationFormat != VK_FORMAT_R16G16B16A16_SFLOAT || o.illuminationWidth != size.width ||
        o.illuminationHeight != size.height) {
        return false;
    }
    return o.accessibilityImage == VK_NULL_HANDLE ||
           (o.accessibilityView != VK_NULL_HANDLE && o.accessibilityFormat == VK_FORMAT_R32_SFLOAT &&
            o.accessibilityWidth == size.width && o.accessibilityHeight == size.height);
}

}  // namespace

// The reason doubles as the result: it is overwritten in either case, and an empty one means
// supported. The null test comes first because the Vulkan queries need a valid handle.
bool DiffuseGiPassSupported(VkPhysicalDevice physicalDevice, std::string& reason) {
    if (physicalDevice == VK_NULL_HANDLE) {
        reason = "no Vulkan device";
        return false;
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    VkFormatProperties illumination{};
    VkFormatProperties accessibility{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R16G16B16A16_SFLOAT, &illumination);
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R32_SFLOAT, &accessibility);
    reason =
        PassDeviceReason(properties.limits, illumination.optimalTilingFeatures, accessibility.optimalTilingFeatures);
    return reason.empty();
}

DiffuseGiPass::Impl::Impl() {
    extent.workScale = 1;
}

DiffuseGiPass::Impl::~Impl() {
    if (device != VK_NULL_HANDLE) {
        ReleaseResources();
    }
    DestroyTiming();
}

// The acquire load makes everything written before a release store of ready visible here once it
// reads true.
bool DiffuseGiPass::Impl::KernelsReady() const {
    return kernels != nullptr && kernels->ready.load(std::memory_order_acquire);
}

// Always returns false, so callers can return it directly. Configure has its failures counted,
// while initialization failures only set the reason.
bool DiffuseGiPass::Impl::Fail(std::string message, bool counted) {
    reason = std::move(message);
    if (counted) {
        ++stats.failures;
    }
    return false;
}

// Releases device objects while the old device handle is still stored, which is why
// BeginInitialize calls this before it overwrites the handle. Of the statistics only readyKernels
// is cleared here.
void DiffuseGiPass::Impl::Reset() {
    if (device != VK_NULL_HANDLE) {
        ReleaseResources();
    }
    DestroyTiming();
    kernels.reset();
    initialized = false;
    configured = false;
    stats.readyKernels = 0;
    reason = "not initialized";
}

// Accepts kernels that are not ready yet: readyKernels is then 0, and Configure checks again. The
// limits and memory properties are cached here for the later planning.
bool DiffuseGiPass::Impl::Adopt(const PassDevice& passDevice, std::shared_ptr<const DiffuseGiKernels> adopted) {
    if (adopted == nullptr) {
        return Fail("no kernels", false);
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(passDevice.physicalDevice, &properties);
    limits = properties.limits;
    vkGetPhysicalDeviceMemoryProperties(passDevice.physicalDevice, &memory);
    kernels = std::move(adopted);
    stats.readyKernels = KernelsReady() ? kPassKernelCount : 0;
    initialized = true;
    reason = "not configured";
    return true;
}

DiffuseGiPass::DiffuseGiPass() : impl_(std::make_unique<Impl>()) {}

DiffuseGiPass::~DiffuseGiPass() {
    // Reset keeps the device handle, so the Impl destructor calls ReleaseResources once more; that
    // function must tolerate a second call.
    Shutdown();
}

// Keeps the raw pointer without taking ownership, so the queue must outlive its use by this pass.
void DiffuseGiPass::SetReleaseQueue(VulkanReleaseQueue* queue) {
    impl_->retire.queue = queue;
}

namespace {

// The reset and the device checks every Initialize begins with; false with the reason set.
bool BeginInitialize(DiffuseGiPass::Impl& s, const PassDevice& device) {
    s.Reset();
    s.physicalDevice = device.physicalDevice;
    s.device = device.device;
    s.retire.device = device.device;
    if (device.device == VK_NULL_HANDLE || device.physicalDevice == VK_NULL_HANDLE) {
        return s.Fail("no Vulkan device", false);
    }
    std::string reason;
    if (!DiffuseGiPassSupported(device.physicalDevice, reason)) {
        return s.Fail(std::move(reason), false);
    }
    return true;
}

}  // namespace

// Shares kernels created elsewhere, so several passes can hold the same set. A null pointer is
// refused in Adopt, after the previous state has already been reset.
bool DiffuseGiPass::Initialize(const PassDevice& device, std::shared_ptr<const DiffuseGiKernels> kernels) {
    if (!BeginInitialize(*impl_, device)) {
        return false;
    }
    return impl_->Adopt(device, std::move(kernels));
}

// Wraps the compiler in a callback and forwards to the overload that takes one. Capturing by
// reference is enough for a callback that is a temporary of this call.
bool DiffuseGiPass::Initialize(const PassDevice& device, CachedPassShaderCompiler& compiler) {
    return Initialize(device, PassKernelCompiler([&compiler](const PassKernelSource& source) {
                          return compiler.Resolve(source.source, SpirvStage::Compute, source.fileName, {});
                      }));
}

// Resolves the SPIR-V for the kernels and creates them before Adopt, so a failure in either step
// leaves the pass uninitialized and without kernels.
bool DiffuseGiPass::Initialize(const PassDevice& device, const PassKernelCompiler& compile) {
    Impl& s = *impl_;
    if (!BeginInitialize(s, device)) {
        return false;
    }
    std::string error;
    const PassKernelSpirv spirv = DiffuseGiKernels::Resolve(compile, error);
    if (!error.empty()) {
        return s.Fail(std::move(error), false);
    }
    auto created = std::make_shared<DiffuseGiKernels>();
    if (!created->Create(device, spirv)) {
        return s.Fail(created->error, false);
    }
    return s.Adopt(device, std::move(created));
}

// Predicts whether Configure with the same arguments would replace buffers or sets, and has to be
// changed together with the conditions there. Before the first configuration there is nothing to
// replace, so it answers false.
bool DiffuseGiPass::ReplacesResources(const PassExtent& extent, const PassSettings& settings,
                                      const PassInputLayout& layout, const PassOutputs& outputs) const {
    const Impl& s = *impl_;
    if (!s.configured) {
        return false;
    }
    const PassResourcePlan plan = PlanPassResources(extent, settings, layout, PassUniformAlignment(s.limits));
    for (std::uint32_t id = 0; id < kPassResourceCount; ++id) {
        // Any difference counts, so a smaller plan replaces a buffer just as a larger one does.
        if (Planned(plan.resources[id]) != s.buffers[id].size) {
            return true;
        }
    }
    return extent.workScale != s.extent.workScale ||
           (s.FindVariant(outputs) < 0 && s.variants.size() >= kPassMaxVariants);
}

// The checks all run before the first change, so a refused request leaves the earlier buffers,
// sets and settings as they were. Once buffers are being replaced, an exception releases all
// resources instead.
bool DiffuseGiPass::Configure(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& layout,
                              const PassOutputs& outputs) {
    Impl& s = *impl_;
    if (!s.initialized) {
        return s.Fail("not initialized", true);
    }
    if (!s.KernelsReady()) {
        // The kernels' error is final only once their creation finished; before, it is the text it starts with.
        const bool finished = s.kernels->finished.load(std::memory_order_acquire);
        return s.Fail(std::string("kernels not ready: ") + (finished ? s.kernels->error : "not created"), true);
    }
    // The validators return an empty string on success and not null, hence the test of the first
    // character.
    if (const char* message = ValidatePassExtent(extent); *message != '\0') {
        return s.Fail(message, true);
    }
    if (const char* message = ValidatePassSettings(settings); *message != '\0') {
        return s.Fail(message, true);
    }
    if (!OutputsValid(outputs, PassOutputExtent(extent))) {
        return s.Fail("output images must be R16G16B16A16_SFLOAT (and R32_SFLOAT) at the output extent", true);
    }
    const std::uint32_t alignment = PassUniformAlignment(s.limits);
    PassResourcePlan plan = PlanPassResources(extent, settings, layout, alignment);
    if (std::string message = PassStorageRangeReason(plan, s.limits); !message.empty()) {
        return s.Fail(std::move(message), true);
    }
    if (const char* message = PassDispatchReason(extent, s.limits); *message != '\0') {
        return s.Fail(message, true);
    }
    const PassParameterLayout parameterLayout = MakePassParameterLayout(alignment);
    if (const char* message = PassParameterLayoutReason(parameterLayout); *message != '\0') {
        return s.Fail(message, true);
    }
    // Must be computed while s.extent still holds the old extent. A new output combination forces
    // a rebuild only when the variant list is full; otherwise it is added to the existing sets.
    const bool rebuildSets = !s.configured || extent.workScale != s.extent.workScale ||
                             (s.FindVariant(outputs) < 0 && s.variants.size() >= kPassMaxVariants);
    bool buffersChanged = false;
    bool historyChanged = false;
    try {
        for (std::uint32_t id = 0; id < kPassResourceCount; ++id) {
            const PassResource& entry = plan.resources[id];
            // A buffer of unchanged size is kept together with its contents.
            if (Planned(entry) == s.buffers[id].size) {
                continue;
            }
            buffersChanged = true;
            // Remembers whether a buffer that carries data between frames was replaced, which
            // decides below whether the history survives.
            historyChanged = historyChanged || entry.lifetime == PassLifetime::History;
            s.buffers[id] = {};
            if (entry.used) {
                s.CreateBuffer(static_cast<PassResourceId>(id), entry.bytes);
            }
        }
        if (outputs.accessibilityImage == VK_NULL_HANDLE) {
            // Runs on each Configure without an accessibility image, so CreatePlaceholder must
            // cope with repeated calls.
            s.CreatePlaceholder();
        }
    } catch (const std::exception& exception) {
        // Sets may already name destroyed buffers: nothing is recorded with them until a Configure rebuilds.
        s.ReleaseResources();
        return s.Fail(exception.what(), true);
    }
    // Stored before the sets are built, because RebuildSets takes no arguments and AddVariant only
    // the outputs; both rely on the members for the rest.
    s.extent = extent;
    s.settings = settings;
    s.inputs = layout;
    s.plan = std::move(plan);
    s.parameterLayout = parameterLayout;
    try {
        // Sets refer to buffers, so replacing even one buffer means rebuilding them.
        if (buffersChanged || rebuildSets) {
            s.RebuildSets();
            s.hasFrame = false;
        }
        // Looked up after the rebuild, which may have changed the variant list. A new variant is
        // expected at the end: with two present, the third gets index 2.
        int found = s.FindVariant(outputs);
        if (found < 0) {
            s.AddVariant(outputs);
            found = static_cast<int>(s.variants.size()) - 1;
        }
        s.variant = static_cast<std::uint32_t>(found);
    } catch (const std::exception& exception) {
        s.ReleaseResources();
        return s.Fail(exception.what(), true);
    }
    // New history buffers hold nothing from earlier frames. Replacing only other buffers leaves
    // the history valid.
    if (historyChanged && s.history.valid) {
        s.history.Invalidate();
    }
    // Summed afresh on each call: bytes adds up the buffer sizes and allocatedBytes the memory
    // allocated for them.
    s.stats.bytes = 0;
    s.stats.allocatedBytes = 0;
    for (const PassBufferSlot& buffer : s.buffers) {
        s.stats.bytes += buffer.size;
        s.stats.allocatedBytes += buffer.allocationSize;
    }
    ++s.stats.configures;
    // Counts only calls that replaced a buffer; rebuilding just the sets does not add to it.
    if (buffersChanged) {
        ++s.stats.rebuilds;
    }
    s.stats.readyKernels = kPassKernelCount;
    // Set last, so a first Configure that fails never makes the pass available.
    s.configured = true;
    s.reason.clear();
    return true;
}

// Counts each request, even when the history was already invalid.
void DiffuseGiPass::ResetHistory() {
    impl_->history.Invalidate();
    ++impl_->stats.historyResets;
}

// Drops the resources but keeps the kernels and the initialized flag, so another Configure is
// enough to resume. The reason is left alone on an uninitialized pass, where it already tells why.
void DiffuseGiPass::InvalidateScreenResources() {
    Impl& s = *impl_;
    if (s.device != VK_NULL_HANDLE) {
        s.ReleaseResources();
    }
    s.history.Invalidate();
    ++s.stats.screenInvalidations;
    if (s.initialized) {
        s.reason = "screen resources invalidated";
    }
}

void DiffuseGiPass::Shutdown() {
    impl_->Reset();
}

void DiffuseGiPass::SetKernelTiming(bool on) {
    Impl& s = *impl_;
    if (s.timing == on) {
        return;
    }
    // Switching on only sets the flag, while switching off also destroys the timing objects at
    // once.
    s.timing = on;
    if (!on) {
        s.DestroyTiming();
    }
}

// Also false after Reset, which clears the flag and drops the kernels.
bool DiffuseGiPass::Available() const {
    return impl_->configured && impl_->KernelsReady();
}

const std::string& DiffuseGiPass::UnavailableReason() const {
    return impl_->reason;
}

// An id out of range gives an empty result, and the size is reported as 0 whenever the slot has no
// buffer handle.
DiffuseGiBuffer DiffuseGiPass::Buffer(PassResourceId id) const {
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= kPassResourceCount) {
        return {};
    }
    const PassBufferSlot& slot = impl_->buffers[index];
    return {slot.buffer.Get(), slot.buffer.Get() != VK_NULL_HANDLE ? slot.size : 0};
}

std::uint32_t DiffuseGiPass::LatestHistory() const {
    // Temporal set k writes history B for k = 0 and A for k = 1, and the index flips after each frame.
    return impl_->historyIndex;
}

// Like the accessors below, returns a reference into the live state: it changes with later calls
// and must not outlive the pass.
const PassStats& DiffuseGiPass::Stats() const {
    return impl_->stats;
}

const PassResourcePlan& DiffuseGiPass::Resources() const {
    return impl_->plan;
}

const PassParameterLayout& DiffuseGiPass::ParameterLayout() const {
    return impl_->parameterLayout;
}

const PassFramePlan& DiffuseGiPass::LastFrame() const {
    return impl_->lastFrame;
}

// Holds null until kernels are adopted and again after Reset.
const std::shared_ptr<const DiffuseGiKernels>& DiffuseGiPass::Kernels() const {
    return impl_->kernels;
}

const PassKernelTimings& DiffuseGiPass::LastKernelTimings() const {
    return impl_->timings;
}

}  // namespace Frelk::Renderer::DiffuseGi
