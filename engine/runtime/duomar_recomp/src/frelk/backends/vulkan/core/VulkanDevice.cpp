// Device bring-up: instance, window surface, adapter choice, queue topology and the logical device
// with the extensions and features the renderer, NRI and the DLSS module need.
#include <SDL.h>
#include <SDL_vulkan.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "frelk/backends/vulkan/core/VulkanDevice.h"

#include "frelk/backends/vulkan/DeviceFeatureChain.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/core/VulkanSwapchain.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/wexor_vulkan_validation.h"
#include "frelk/wexor/upscalers/NriNgxVulkanRequirements.h"

namespace Frelk {
namespace RendererDuomar {
// Brings Vulkan up in a fixed order, each step relying on handles left by the one before:
// CreateInstance, CreateSurface, PickPhysicalDevice, then CreateLogicalDevice. The surface comes
// before the adapter because presentation support is asked per adapter, queue family and surface.
// What each step finds out is kept in choice_, which later steps and the memory type lookups read
// back. Teardown runs the other way, DestroyDevice then DestroyInstance, and Forget clears the
// handles afterwards. The free functions turn Vulkan's count-and-fill queries into owned strings
// and build the structures that device creation points at.
constexpr const char* kPicaPipelineLibraryExtensions[] = {"VK_EXT_graphics_pipeline_library", "VK_KHR_pipeline_library",
                                                          "VK_EXT_extended_dynamic_state"};
}  // namespace RendererDuomar

namespace {

// Bounds the cast to std::uint8_t in PickPhysicalDevice: a type of 5 or more is stored as 0, which
// is VK_PHYSICAL_DEVICE_TYPE_OTHER.
constexpr std::uint32_t kKnownDeviceTypes = 5;  // VkPhysicalDeviceType values from 0 to 4

// Asks twice, first with a null array to learn the count and then to fill it. The null layer name
// limits the answer to what the Vulkan implementation and implicitly enabled layers provide.
std::vector<std::string> InstanceExtensionNames() {
    std::uint32_t count = 0;
    CheckVk(vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr),
            "vkEnumerateInstanceExtensionProperties(count)");
    std::vector<VkExtensionProperties> properties(count);
    CheckVk(vkEnumerateInstanceExtensionProperties(nullptr, &count, properties.data()),
            "vkEnumerateInstanceExtensionProperties");
    std::vector<std::string> names;
    for (const VkExtensionProperties& property : properties) {
        names.emplace_back(property.extensionName);
    }
    return names;
}

// The two labels name the count call and the fill call separately, so that a caller can tell in an
// error which of them failed.
std::vector<std::string> DeviceExtensionNames(VkPhysicalDevice physicalDevice, const char* countLabel,
                                              const char* label) {
    std::uint32_t count = 0;
    CheckVk(vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, nullptr), countLabel);
    std::vector<VkExtensionProperties> properties(count);
    CheckVk(vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, properties.data()), label);
    std::vector<std::string> names;
    for (const VkExtensionProperties& property : properties) {
        names.emplace_back(property.extensionName);
    }
    return names;
}

// A packed version holds the patch in the low 12 bits, the minor in the next 10 and the major from
// bit 22 up. For 1.2.198 the value is 4202694: shifted by 22 it gives 1, shifted by 12 and masked
// it gives 2, and the low 12 bits give 198.
std::uint32_t ApiMajor(std::uint32_t version) {
    return version >> 22;
}
std::uint32_t ApiMinor(std::uint32_t version) {
    return (version >> 12) & 0x3FF;
}
std::uint32_t ApiPatch(std::uint32_t version) {
    return version & 0xFFF;
}

bool Offers(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Vulkan gains nothing from a name listed twice, and SDL or the NGX requirements may already have
// put this one in the list, so it is added only when absent.
void AppendOnce(std::vector<std::string>& names, std::string_view name) {
    if (!Offers(names, name)) {
        names.emplace_back(name);
    }
}

// The result borrows the characters of the strings passed in. It is valid only while that vector
// is neither destroyed nor changed, since a growing vector may move short strings and leave the
// pointers dangling.
std::vector<const char*> Pointers(const std::vector<std::string>& names) {
    std::vector<const char*> pointers;
    for (const std::string& name : names) {
        pointers.push_back(name.c_str());
    }
    return pointers;
}

// An unset variable and one set to nothing both come back as an empty string, so callers can't
// tell them apart through this function.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// Gathers extension names from SDL, NGX, the optional features and validation in that order, then
// creates the instance with the combined list. SDL's names come first because the window surface
// can't be created without them; a failure to get them throws.
void VulkanDevice::CreateInstance(SDL_Window* window) {
    unsigned int count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) {
        throw std::runtime_error(std::string("SDL_Vulkan_GetInstanceExtensions failed: ") + SDL_GetError());
    }
    std::vector<const char*> sdlNames(count);
    if (!SDL_Vulkan_GetInstanceExtensions(window, &count, sdlNames.data())) {
        throw std::runtime_error(std::string("SDL_Vulkan_GetInstanceExtensions failed: ") + SDL_GetError());
    }
    // Copies the names into owned strings, so the list no longer depends on SDL's pointers. The
    // count is the one written by the second call.
    choice_.instanceExtensions.assign(sdlNames.begin(), sdlNames.begin() + count);

    // The NGX state is recorded before its instance extensions are merged, because the merge is
    // handed the ready flag and the detail text. The device extensions are only stored here;
    // CreateLogicalDevice merges them once an adapter is known.
    const Wexor::NriNgxVulkanRequirements& ngx = Wexor::GetNriNgxVulkanRequirements();
    choice_.ngx.ready = ngx.available;
    choice_.ngx.unavailableDetail = ngx.error;
    choice_.ngx.version = ngx.description;
    choice_.ngx.deviceExtensions = ngx.deviceExtensions;
    const std::vector<std::string> offered = InstanceExtensionNames();
    Wexor::MergeNgxExtensions(ngx.instanceExtensions, offered, "instance", {}, choice_.instanceExtensions,
                              choice_.ngx.ready, choice_.ngx.unavailableDetail);
    // Optional: when the loader doesn't offer the extension the flag stays false and instance
    // creation goes on without it.
    choice_.features.surfaceCapabilities2 = Offers(offered, VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);
    if (choice_.features.surfaceCapabilities2) {
        AppendOnce(choice_.instanceExtensions, VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);
    }

    // Loaders that know this extension leave portability drivers, such as MoltenVK, out of the
    // adapter list unless the extension is enabled and the matching flag is set on the create
    // info. Both therefore hang on this one value.
    const bool portability = Offers(offered, VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME);
    if (portability) {
        AppendOnce(choice_.instanceExtensions, VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME);
    }
    // Validation works on a list of pointers and may append its own names after the existing ones.
    // The existing part must keep its length and order, because the loop below treats all entries
    // past the old size as new.
    std::vector<const char*> extensions = Pointers(choice_.instanceExtensions);
    validation_.ConfigureFromEnvironment(extensions, &validationTelemetry_);
    // What validation added joins the names the instance is created with.
    for (std::size_t i = choice_.instanceExtensions.size(); i < extensions.size(); ++i) {
        choice_.instanceExtensions.emplace_back(extensions[i]);
    }
    // Built again because the loop above may have grown the string vector, which would leave the
    // earlier pointers aimed at moved or freed characters. From here to vkCreateInstance the
    // strings must not change.
    extensions = Pointers(choice_.instanceExtensions);

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "KesTrowe";
    application.applicationVersion = VK_MAKE_VERSION(0, 1, 0);
    application.pEngineName = "DuomarRecomp Runtime";
    application.engineVersion = VK_MAKE_VERSION(0, 1, 0);
    // Asking for 1.2 makes the core 1.1 and 1.2 entry points and structures usable, among them
    // vkGetPhysicalDeviceProperties2, which the adapter and device steps load by its core name.
    application.apiVersion = VK_API_VERSION_1_2;

    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    if (portability) {
        info.flags |= VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR;
    }
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    validation_.ApplyTo(info);
    CheckVk(vkCreateInstance(&info, nullptr, &instance_), "vkCreateInstance");
    // Needs a live instance, so it can't be folded into the ApplyTo call, which runs on the create
    // info beforehand.
    validation_.Initialize(instance_);
}

// Needs the instance, created with SDL's extensions. RecreateSurface also comes through here, so
// it overwrites surface_ without destroying what was there; the caller must have dealt with the
// old surface.
void VulkanDevice::CreateSurface(SDL_Window* window) {
    if (!SDL_Vulkan_CreateSurface(window, instance_, &surface_)) {
        throw std::runtime_error(std::string("SDL_Vulkan_CreateSurface failed: ") + SDL_GetError());
    }
}

std::vector<VkQueueFamilyProperties> VulkanDevice::QueueFamilyProperties(VkPhysicalDevice physicalDevice) const {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, families.data());
    return families;
}

// Describes each family by its index, queue count, graphics bit and ability to present to
// surface_, and leaves the choice to SelectVulkanQueueFamilies. The surface must exist by now.
// Either family in the result may be missing, which callers test with Complete() or has_value().
Wexor::VulkanQueueFamilies VulkanDevice::FindQueueFamilies(VkPhysicalDevice physicalDevice) const {
    const std::vector<VkQueueFamilyProperties> families = QueueFamilyProperties(physicalDevice);
    std::vector<Wexor::VulkanQueueFamilyCandidate> candidates;
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        VkBool32 present = VK_FALSE;
        CheckVk(vkGetPhysicalDeviceSurfaceSupportKHR(physicalDevice, i, surface_, &present),
                "vkGetPhysicalDeviceSurfaceSupportKHR");
        candidates.push_back(
            {i, families[i].queueCount, (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0, present == VK_TRUE});
    }
    return Wexor::SelectVulkanQueueFamilies(candidates);
}

bool VulkanDevice::DeviceSupportsSwapchain(VkPhysicalDevice physicalDevice) const {
    return Offers(DeviceExtensionNames(physicalDevice, "vkEnumerateDeviceExtensionProperties(count)",
                                       "vkEnumerateDeviceExtensionProperties"),
                  VK_KHR_SWAPCHAIN_EXTENSION_NAME);
}

// Describes each adapter as a candidate, lets SelectVulkanAdapter choose one, then records its
// queue families, limits and alignments in choice_. It throws when there is no adapter, when the
// override can't be parsed or when the selection comes back empty.
void VulkanDevice::PickPhysicalDevice() {
    std::uint32_t count = 0;
    CheckVk(vkEnumeratePhysicalDevices(instance_, &count, nullptr), "vkEnumeratePhysicalDevices");
    if (count == 0) {
        throw std::runtime_error("no Vulkan physical device is available");
    }
    std::vector<VkPhysicalDevice> devices(count);
    CheckVk(vkEnumeratePhysicalDevices(instance_, &count, devices.data()), "vkEnumeratePhysicalDevices");
    // The second call writes back how many handles it really filled. Cutting the vector to that
    // count keeps the loop from touching null handles if an adapter vanished between the calls.
    devices.resize(count);

    std::vector<Wexor::VulkanAdapterCandidate> candidates;
    for (std::uint32_t i = 0; i < devices.size(); ++i) {
        Wexor::VulkanAdapterCandidate candidate;
        candidate.index = i;
        const Wexor::VulkanQueueFamilies families = FindQueueFamilies(devices[i]);
        candidate.hasGraphicsQueue = families.graphicsFamily.has_value();
        candidate.hasPresentQueue = families.presentFamily.has_value();
        candidate.supportsSwapchain = DeviceSupportsSwapchain(devices[i]);
        // Surface formats and present modes are queried only for an adapter that has both queue
        // families and the swapchain extension. For others the two flags keep their initial
        // values.
        if (families.Complete() && candidate.supportsSwapchain) {
            const VulkanSwapchainSupport support = QueryVulkanSwapchainSupport(devices[i], surface_);
            candidate.hasSurfaceFormats = !support.formats.empty();
            candidate.hasPresentModes = !support.presentModes.empty();
        }
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(devices[i], &properties);
        candidate.name = properties.deviceName;
        candidate.deviceType =
            properties.deviceType < kKnownDeviceTypes ? static_cast<std::uint8_t>(properties.deviceType) : 0;
        candidate.maxImageDimension2D = properties.limits.maxImageDimension2D;
        candidate.apiMajor = ApiMajor(properties.apiVersion);
        candidate.apiMinor = ApiMinor(properties.apiVersion);
        // Logged for each adapter before the override is looked at, so the log shows the index
        // that WEXOR_GRAPHICS_VULKAN_ADAPTER takes, even when selection fails afterwards.
        spdlog::info("WEXOR Vulkan adapter [{}]: {} (suitable={}, score={})", i, candidate.name,
                     Wexor::IsVulkanAdapterSuitable(candidate), Wexor::ScoreVulkanAdapter(candidate));
        candidates.push_back(std::move(candidate));
    }

    // Stays empty when the variable is unset or empty, which leaves the choice to the selection. A
    // value that doesn't parse stops start-up with the parser's message instead of falling back to
    // another adapter.
    std::optional<std::uint32_t> requested;
    const std::string override = Environment("WEXOR_GRAPHICS_VULKAN_ADAPTER");
    if (!override.empty()) {
        const Wexor::VulkanAdapterIndexResult parsed = Wexor::ParseVulkanAdapterIndex(override);
        if (!parsed.index) {
            throw std::runtime_error(parsed.error);
        }
        requested = parsed.index;
    }
    const Wexor::VulkanAdapterSelection selection = Wexor::SelectVulkanAdapter(candidates, requested);
    if (!selection.position) {
        throw std::runtime_error(selection.reason);
    }

    // The position counts within candidates, while chosen.index counts within devices. The two
    // agree here because candidates are added in device order, but each list is still read with
    // its own index.
    const Wexor::VulkanAdapterCandidate& chosen = candidates[*selection.position];
    physicalDevice_ = devices[chosen.index];
    choice_.physicalDeviceCount = count;
    choice_.physicalDeviceIndex = chosen.index;
    // Asked again because the families found in the loop were not kept. The dereferences below
    // rely on the selection having accepted only an adapter with both a graphics and a present
    // family.
    const Wexor::VulkanQueueFamilies families = FindQueueFamilies(physicalDevice_);
    choice_.graphicsQueueFamily = *families.graphicsFamily;
    choice_.presentQueueFamily = *families.presentFamily;
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice_, &properties);
    choice_.vendorId = properties.vendorID;
    choice_.deviceId = properties.deviceID;
    // A multisampled pass needs colour and depth at the same sample count, so only counts in both
    // masks remain. With colour 0x0F and depth 0x07 the result is 0x07, which means 1, 2 and 4
    // samples.
    choice_.msaaSampleCounts =
        properties.limits.framebufferColorSampleCounts & properties.limits.framebufferDepthSampleCounts;

    const auto getProperties2 =
        RequiredInstanceCommand<PFN_vkGetPhysicalDeviceProperties2>(instance_, "vkGetPhysicalDeviceProperties2");
    VkPhysicalDeviceDepthStencilResolveProperties resolve{};
    resolve.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_STENCIL_RESOLVE_PROPERTIES;
    VkPhysicalDeviceProperties2 properties2{};
    properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties2.pNext = &resolve;
    getProperties2(physicalDevice_, &properties2);
    // MIN is preferred and SAMPLE_ZERO is the second choice. When neither is reported nothing is
    // written, so the optional keeps its earlier state; Forget resets it so that a former
    // adapter's mode doesn't linger.
    if ((resolve.supportedDepthResolveModes & VK_RESOLVE_MODE_MIN_BIT) != 0) {
        choice_.depthResolveMode = VK_RESOLVE_MODE_MIN_BIT;
    } else if ((resolve.supportedDepthResolveModes & VK_RESOLVE_MODE_SAMPLE_ZERO_BIT) != 0) {
        choice_.depthResolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
    }
    // Storage offsets are aligned to at least 16 bytes, and uniform offsets to at least the
    // storage alignment, so an offset fit for uniform data also fits storage data. Limits of 4 for
    // storage and 64 for uniform give 16 and 64; limits of 128 and 64 give 128 for both. Vulkan
    // reports these limits as powers of two, so the larger one is a multiple of the smaller.
    choice_.storageBufferAlignment = std::max<VkDeviceSize>(properties.limits.minStorageBufferOffsetAlignment, 16);
    choice_.uniformBufferAlignment =
        std::max<VkDeviceSize>(properties.limits.minUniformBufferOffsetAlignment, choice_.storageBufferAlignment);

    const std::uint32_t api = properties.apiVersion;
    spdlog::warn("WEXOR Vulkan device [{}]: {} (api {}.{}.{}, vendor 0x{:04X}, driver 0x{:08X})", chosen.index,
                 chosen.name, ApiMajor(api), ApiMinor(api), ApiPatch(api), choice_.vendorId, properties.driverVersion);
    std::fprintf(stderr, "KESTROWE_VULKAN_DEVICE index=%u name=\"%s\" api=%u.%u.%u vendor=0x%04X driver=0x%08X\n",
                 chosen.index, chosen.name.c_str(), ApiMajor(api), ApiMinor(api), ApiPatch(api), choice_.vendorId,
                 properties.driverVersion);
}

namespace {

// One queue create info per distinct family, in ascending family order; the graphics family gets the
// queues the topology asks for.
std::vector<VkDeviceQueueCreateInfo> QueueCreateInfos(const Wexor::VulkanQueueTopology& topology,
                                                      const float* priorities) {
    // With graphics family 2 and present family 0 the order is 0, then 2, and family 0 gets one
    // queue. With both equal to 0 the second pass is skipped, since Vulkan wants each family
    // listed once here.
    std::vector<VkDeviceQueueCreateInfo> queues;
    for (const std::uint32_t family : {std::min(topology.graphicsFamily, topology.presentFamily),
                                       std::max(topology.graphicsFamily, topology.presentFamily)}) {
        if (!queues.empty() && queues.back().queueFamilyIndex == family) {
            continue;
        }
        VkDeviceQueueCreateInfo queue = VkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queue.queueFamilyIndex = family;
        queue.queueCount = family == topology.graphicsFamily ? topology.graphicsQueuesToCreate : 1;
        // Only the pointer is stored, so the array must outlive vkCreateDevice and hold at least
        // as many entries as the largest queue count requested.
        queue.pQueuePriorities = priorities;
        queues.push_back(queue);
    }
    return queues;
}

// These are the adapter's raw limits. The alignments printed here can be smaller than the raised
// ones kept in choice_.
void PrintLimits(const VkPhysicalDeviceLimits& limits) {
    std::fprintf(stderr,
                 "KESTROWE_VULKAN_LIMITS push_constants=%u color_attachments=%u sampled_images=%u samplers=%u "
                 "uniform_buffers=%u storage_images=%u uniform_alignment=%llu storage_alignment=%llu\n",
                 limits.maxPushConstantsSize, limits.maxColorAttachments, limits.maxPerStageDescriptorSampledImages,
                 limits.maxPerStageDescriptorSamplers, limits.maxPerStageDescriptorUniformBuffers,
                 limits.maxPerStageDescriptorStorageImages,
                 static_cast<unsigned long long>(limits.minUniformBufferOffsetAlignment),
                 static_cast<unsigned long long>(limits.minStorageBufferOffsetAlignment));
}

// The device create chain: the Vulkan 1.2 features, with the structure of each enabled extension
// placed in front (graphics pipeline library first).
void* ChainEnabledFeatures(DeviceFeatureChain& enabled, bool synchronization2, bool dynamicRendering,
                           bool pipelineLibraries) {
    // Built back to front: each prepend points the new structure at the present head and becomes
    // the head. With all options on, the order is pipelineLibrary, extendedDynamicState,
    // dynamicRendering, sync2, v12. The result points into enabled, which must stay in place until
    // the device is created.
    void* chain = &enabled.v12;
    // Ends the chain at v12 and drops whatever it was linked to, so that a structure whose
    // extension isn't enabled can't reach vkCreateDevice.
    enabled.v12.pNext = nullptr;
    const auto prepend = [&chain](auto& feature) {
        feature.pNext = chain;
        chain = &feature;
    };
    if (synchronization2) {
        enabled.sync2.synchronization2 = VK_TRUE;
        prepend(enabled.sync2);
    }
    if (dynamicRendering) {
        enabled.dynamicRendering.dynamicRendering = VK_TRUE;
        prepend(enabled.dynamicRendering);
    }
    if (pipelineLibraries) {
        enabled.extendedDynamicState.extendedDynamicState = VK_TRUE;
        enabled.pipelineLibrary.graphicsPipelineLibrary = VK_TRUE;
        prepend(enabled.extendedDynamicState);
        prepend(enabled.pipelineLibrary);
    }
    return chain;
}

}  // namespace

// Settles the queue topology, asks the adapter what it offers, decides the optional features, and
// creates the device with the matching extensions and feature structures. An extension and its
// feature bit hang on the same choice_ flag, so they are switched on together. PickPhysicalDevice
// must have run. The returned diagnostics repeat the choices made.
WexorVulkanAdapterDiagnostics VulkanDevice::CreateLogicalDevice(Wexor::ShaderPreparationMode preparationMode) {
    const std::vector<VkQueueFamilyProperties> families = QueueFamilyProperties(physicalDevice_);
    // A family index outside the list counts as having no queues, which avoids reading past the
    // end.
    const std::uint32_t graphicsFamilyQueueCount =
        choice_.graphicsQueueFamily < families.size() ? families[choice_.graphicsQueueFamily].queueCount : 0;
    const Wexor::VulkanPresentDispatchMode mode =
        Wexor::ParseVulkanPresentDispatchMode(Environment("KESTROWE_VULKAN_PRESENT_DISPATCH"));
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    const Wexor::VulkanQueueTopology topology =
        Wexor::ResolveVulkanQueueTopology(choice_.graphicsQueueFamily, choice_.presentQueueFamily,
                                          graphicsFamilyQueueCount, mode, videoDriver == nullptr ? "" : videoDriver);
    choice_.sharedPresentFamily = topology.nriSwapchainEligible;

    // Two entries, so a family can be asked for at most two queues. Static storage keeps the array
    // alive behind the pointers in the queue create infos.
    static constexpr float kPriorities[] = {1.0f, 1.0f};
    const std::vector<VkDeviceQueueCreateInfo> queues = QueueCreateInfos(topology, kPriorities);

    const std::vector<std::string> offered = DeviceExtensionNames(
        physicalDevice_, "vkEnumerateDeviceExtensionProperties", "vkEnumerateDeviceExtensionProperties");
    std::vector<std::string> extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    // Vulkan requires this extension to be enabled whenever the adapter offers it. It is written
    // as a literal because its macro belongs to the beta headers.
    if (Offers(offered, "VK_KHR_portability_subset")) {
        extensions.emplace_back("VK_KHR_portability_subset");
    }

    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice_, &properties);
    PrintLimits(properties.limits);

    DeviceFeatureChain supported;
    RequiredInstanceCommand<PFN_vkGetPhysicalDeviceFeatures2>(instance_, "vkGetPhysicalDeviceFeatures2")(
        physicalDevice_, &supported.core);
    // Judged by the adapter's own version, not by the 1.2 the instance asked for. A 1.1 adapter
    // gets neither synchronization2 nor dynamic rendering here, even if it lists the extensions.
    const bool api12 = properties.apiVersion >= VK_API_VERSION_1_2;
    choice_.features.synchronization2 = api12 && Offers(offered, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) &&
                                        supported.sync2.synchronization2 == VK_TRUE;
    choice_.features.dynamicRendering = api12 && Offers(offered, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME) &&
                                        supported.dynamicRendering.dynamicRendering == VK_TRUE;
    // All three extensions, both of their feature bits and fragmentStoresAndAtomics must be there.
    // This says only what the adapter can do; the policy below decides whether it is used.
    const bool librariesSupported = std::all_of(std::begin(RendererDuomar::kPicaPipelineLibraryExtensions),
                                                std::end(RendererDuomar::kPicaPipelineLibraryExtensions),
                                                [&](const char* name) { return Offers(offered, name); }) &&
                                    supported.pipelineLibrary.graphicsPipelineLibrary == VK_TRUE &&
                                    supported.extendedDynamicState.extendedDynamicState == VK_TRUE &&
                                    supported.core.features.fragmentStoresAndAtomics == VK_TRUE;

    VkPhysicalDeviceGraphicsPipelineLibraryPropertiesEXT libraryProperties =
        VkStruct<VkPhysicalDeviceGraphicsPipelineLibraryPropertiesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_PROPERTIES_EXT);
    VkPhysicalDeviceDriverProperties driver =
        VkStruct<VkPhysicalDeviceDriverProperties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES);
    // Links properties2 to driver and driver to libraryProperties, so one query fills all three.
    // The driver ID goes into the policy, while the library properties are only printed.
    driver.pNext = &libraryProperties;
    VkPhysicalDeviceProperties2 properties2 =
        VkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    properties2.pNext = &driver;
    RequiredInstanceCommand<PFN_vkGetPhysicalDeviceProperties2>(instance_, "vkGetPhysicalDeviceProperties2")(
        physicalDevice_, &properties2);
    // Read with getenv and not through Environment, so the policy can tell an unset variable,
    // which is null, from an empty one.
    const char* libraryValue = std::getenv("KESTROWE_NRI_PIPELINE_LIBRARIES");
    const Wexor::PipelineLibraryPolicy policy = Wexor::ResolvePipelineLibraryPolicy(
        libraryValue, preparationMode, librariesSupported, choice_.features.dynamicRendering, driver.driverID);
    choice_.features.pipelineLibraries = policy.enabled;
    choice_.features.allPipelineLibraries = policy.allEnabled;
    std::fprintf(stderr,
                 "KESTROWE_NRI_GPL_CAPABILITY supported=%u requested=%u enabled=%u fast_link=%u "
                 "independent_interpolation=%u driver_id=%u policy=%s\n",
                 librariesSupported ? 1u : 0u, policy.requested ? 1u : 0u, policy.enabled ? 1u : 0u,
                 static_cast<unsigned>(libraryProperties.graphicsPipelineLibraryFastLinking),
                 static_cast<unsigned>(libraryProperties.graphicsPipelineLibraryIndependentInterpolationDecoration),
                 static_cast<unsigned>(driver.driverID), policy.name);

    if (choice_.features.pipelineLibraries) {
        extensions.insert(extensions.end(), std::begin(RendererDuomar::kPicaPipelineLibraryExtensions),
                          std::end(RendererDuomar::kPicaPipelineLibraryExtensions));
    }
    if (choice_.features.synchronization2) {
        extensions.emplace_back(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME);
    }
    if (choice_.features.dynamicRendering) {
        extensions.emplace_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
    }
    // On a 1.2 adapter buffer device address is part of core, and Vulkan forbids enabling the EXT
    // extension together with the 1.2 feature. The name is therefore handed to the merge as
    // already served.
    std::vector<std::string_view> coreServed;
    if (api12) {
        coreServed.emplace_back(VK_EXT_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME);
    }
    // Runs after the renderer's own extensions are in the list, so the merge sees what is already
    // enabled.
    Wexor::MergeNgxExtensions(choice_.ngx.deviceExtensions, offered, "device", coreServed, extensions,
                              choice_.ngx.ready, choice_.ngx.unavailableDetail);

    DeviceFeatureChain enabled;
    EnableDeviceFeatures(supported, enabled);
    const VkPhysicalDeviceVulkan12Features& v12 = supported.v12;
    // NIS needs storage image writes without a declared format, timeline semaphores and
    // update-after-bind for sampled and storage images. It is worked out from the supported
    // features, as is FSR below.
    choice_.features.nis = supported.core.features.shaderStorageImageWriteWithoutFormat && v12.timelineSemaphore &&
                           v12.descriptorBindingSampledImageUpdateAfterBind &&
                           v12.descriptorBindingStorageImageUpdateAfterBind;
    choice_.features.fsr = supported.core.features.shaderInt16 && v12.timelineSemaphore;

    void* chain = ChainEnabledFeatures(enabled, choice_.features.synchronization2, choice_.features.dynamicRendering,
                                       choice_.features.pipelineLibraries);
    // Taken only once the list is final, since any later insertion into extensions could
    // invalidate the pointers.
    const std::vector<const char*> extensionNames = Pointers(extensions);
    VkDeviceCreateInfo info = VkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.pNext = chain;
    info.queueCreateInfoCount = static_cast<std::uint32_t>(queues.size());
    info.pQueueCreateInfos = queues.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensionNames.size());
    info.ppEnabledExtensionNames = extensionNames.data();
    // The core features go in through this field, which Vulkan allows only because the pNext chain
    // starts from v12 and holds no VkPhysicalDeviceFeatures2.
    info.pEnabledFeatures = &enabled.core.features;
    CheckVk(vkCreateDevice(physicalDevice_, &info, nullptr, &device_), "vkCreateDevice");
    releaseQueue_.Bind(device_);

    vkGetDeviceQueue(device_, choice_.graphicsQueueFamily, 0, &graphicsQueue_);
    vkGetDeviceQueue(device_, choice_.presentQueueFamily, topology.presentQueueIndex, &presentQueue_);
    // Asking for asynchronous presentation isn't enough: if both lookups returned the same queue,
    // presenting still shares it with graphics and the flag stays false.
    choice_.dedicatedPresentQueue = topology.asyncPresentDispatch && graphicsQueue_ != presentQueue_;
    // Cached because FindMemoryType and FindReadbackMemoryType read this copy, so neither gives a
    // meaningful answer before this point.
    vkGetPhysicalDeviceMemoryProperties(physicalDevice_, &choice_.memoryProperties);
    // Filled by position, so the order here must follow the field order of
    // WexorVulkanAdapterDiagnostics. Several neighbours are plain integers, and a swap would
    // compile unnoticed.
    return {choice_.physicalDeviceCount,
            choice_.physicalDeviceIndex,
            choice_.vendorId,
            choice_.deviceId,
            choice_.graphicsQueueFamily,
            choice_.presentQueueFamily,
            graphicsFamilyQueueCount,
            topology.graphicsQueuesToCreate,
            topology.presentQueueIndex,
            choice_.dedicatedPresentQueue,
            choice_.sharedPresentFamily};
}

// Any swapchain made from the old surface must be gone first, as Vulkan requires. The old surface
// is destroyed before the new one is made because a native window may accept only one at a time.
void VulkanDevice::RecreateSurface(SDL_Window* window) {
    VulkanReleaseQueue::DestroySurfaceNow(instance_, surface_);
    // Cleared before CreateSurface, which can throw; DestroyInstance then skips the surface
    // instead of destroying it a second time.
    surface_ = VK_NULL_HANDLE;
    CreateSurface(window);
}

// Everything created from the device has to be released before this. The release queue is unbound
// so that it no longer holds the dead handle, but device_ keeps its value until Forget.
void VulkanDevice::DestroyDevice() {
    VulkanReleaseQueue::DestroyDeviceNow(device_);
    releaseQueue_.Bind(VK_NULL_HANDLE);
}

// Expects the device to be gone already. The surface belongs to the instance and so goes first;
// surface_ and instance_ are left for Forget to clear.
void VulkanDevice::DestroyInstance() {
    if (surface_ != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroySurfaceNow(instance_, surface_);
    }
    // The messenger is the instance's: it goes before the instance does.
    validation_.Shutdown();
    VulkanReleaseQueue::DestroyInstanceNow(instance_);
}

// Destroys nothing, so calling it while objects are alive would leak them. Of choice_ only the
// resolve mode and sample counts are reset; the other entries keep their old values until a new
// bring-up overwrites them.
void VulkanDevice::Forget() {
    device_ = VK_NULL_HANDLE;
    physicalDevice_ = VK_NULL_HANDLE;
    surface_ = VK_NULL_HANDLE;
    instance_ = VK_NULL_HANDLE;
    graphicsQueue_ = VK_NULL_HANDLE;
    presentQueue_ = VK_NULL_HANDLE;
    choice_.depthResolveMode.reset();
    choice_.msaaSampleCounts = 0;
}

// Looks in the memory table cached by CreateLogicalDevice, where bit i of typeBits stands for
// memory type i, as in VkMemoryRequirements.
std::uint32_t VulkanDevice::FindMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) const {
    return VulkanRules::FindMemoryType(choice_.memoryProperties, typeBits, required);
}

std::uint32_t VulkanDevice::FindReadbackMemoryType(std::uint32_t typeBits) const {
    return VulkanRules::FindReadbackMemoryType(choice_.memoryProperties, typeBits);
}

}  // namespace Frelk
