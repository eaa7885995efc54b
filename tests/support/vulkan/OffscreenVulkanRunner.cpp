// The offscreen run half of the shader harness: instance, device, image, pipeline, draw and read-back.

#include "tests/support/vulkan/OffscreenVulkanRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/LoadedLibraries.h"
#include "tests/support/vulkan/LongGpuWait.h"

namespace wexor::test::vulkan {
namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
// The runner waits as every GPU wait of the tests does (a long limit, a line a minute) unless a test asks
// for other spans.
constexpr std::chrono::nanoseconds kDefaultDeviceWait{kLongGpuWait};
constexpr std::chrono::nanoseconds kDefaultWaitProgress{std::chrono::minutes(1)};

// Vertex indices 0, 1 and 2 give corners (0,0), (2,0) and (0,2), so the positions are (-1,-1),
// (3,-1) and (-1,3): one triangle that covers the whole viewport, with the surplus clipped. It
// needs no vertex buffer, but the draw has to ask for three vertices.
constexpr const char* kFullScreenTriangle = R"glsl(#version 450
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

// A zeroed Vulkan description with its structure type set.
template <typename Description>
Description Described(VkStructureType type) {
    // The empty braces zero the whole structure, so callers write just the fields that differ: an
    // unset pNext is null, and unset flags and counts are 0.
    Description description{};
    description.sType = type;
    return description;
}

// Returns false in both cases, so callers can write `return Fail(...)` at the point of failure. A
// null `error` drops the text, and `error` is not touched on success.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Success means VK_SUCCESS alone, so positive status codes such as VK_TIMEOUT count as failures as
// well. A failed buffer creation with result -2 reads "vkCreateBuffer failed with VkResult -2".
bool Check(VkResult result, const char* call, std::string* error) {
    if (result == VK_SUCCESS) return true;
    return Fail(error, std::string(call) + " failed with VkResult " + std::to_string(static_cast<int>(result)));
}

// Owns one device-level handle; the one place each kind is destroyed is the function given here.
template <typename Handle>
class DeviceObject {
public:
    using Destroy = void (*)(VkDevice, Handle, const VkAllocationCallbacks*);

    // A default-constructed object has no device and no destroy function. That is harmless because
    // Reset calls the function for a non-null handle only, so structures full of these objects can
    // be abandoned half filled when a creation step fails.
    DeviceObject() = default;
    // Names the device and the destroy function before the handle exists. The pattern in this file
    // is to assign such an object first and then pass out() to the vkCreate or vkAllocate call.
    DeviceObject(VkDevice device, Destroy destroy) : device_(device), destroy_(destroy) {}
    ~DeviceObject() { Reset(); }
    // The source keeps its device and function but loses its handle, so the handle is destroyed
    // once. Declaring the moves also removes the copy operations, which would otherwise give two
    // owners to one handle. Being noexcept, the move also suits vectors that relocate their
    // elements.
    DeviceObject(DeviceObject&& other) noexcept
        : device_(other.device_), destroy_(other.destroy_), handle_(std::exchange(other.handle_, VK_NULL_HANDLE)) {}
    DeviceObject& operator=(DeviceObject&& other) noexcept {
        if (this != &other) {
            // The old handle has to go while device_ and destroy_ still describe it; after the
            // next two lines it would be destroyed with the newcomer's device and function.
            Reset();
            device_ = other.device_;
            destroy_ = other.destroy_;
            handle_ = std::exchange(other.handle_, VK_NULL_HANDLE);
        }
        return *this;
    }

    Handle get() const { return handle_; }
    // Writing through this pointer replaces the stored handle without destroying it, so use it on
    // an object that holds none yet.
    Handle* out() { return &handle_; }  // for the vkCreate call that fills it

private:
    void Reset() {
        if (handle_ != VK_NULL_HANDLE) destroy_(device_, handle_, nullptr);
        handle_ = VK_NULL_HANDLE;
    }

    VkDevice device_ = VK_NULL_HANDLE;
    Destroy destroy_ = nullptr;
    Handle handle_ = VK_NULL_HANDLE;
};

// The result is a plain integer that callers cast back to VkFormat. A value outside the
// enumerators falls through the switch and gives VK_FORMAT_UNDEFINED.
std::uint32_t VkFormatOf(ColorFormat format) {
    switch (format) {
        case ColorFormat::Rgba8:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case ColorFormat::Rgba32F:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case ColorFormat::Rgba32Ui:
            return VK_FORMAT_R32G32B32A32_UINT;
    }
    return VK_FORMAT_UNDEFINED;
}

}  // namespace

// What the runner keeps between draws: instance, messenger, the chosen device and its queue, the
// compiled default vertex shader and the wait spans. Its address is handed to the messenger as
// user data, so it must stay in one place while the instance lives; Create holds it on the heap
// and moves only the pointer.
struct OffscreenVulkanRunner::State {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    // SPIR-V of the full-screen triangle, compiled once in Create and used by CreateShaderPipeline
    // for shader pairs that bring no vertex stage.
    std::vector<std::uint32_t> full_screen_vertex;
    bool fail_on_message = true;
    // Read once, by CreateDevice, so it has to be set before the device is made; changing it later
    // has no effect.
    bool relaxed_interface_matching = false;
    std::chrono::nanoseconds wait_limit{kDefaultDeviceWait};
    std::chrono::nanoseconds wait_progress{kDefaultWaitProgress};

    // Guards `messages`. Mutable because Messages() is const but must still lock. Vulkan may run
    // the messenger callback on whichever thread made the triggering call.
    mutable std::mutex messages_mutex;
    std::vector<std::string> messages;

    PFN_vkCreateDebugUtilsMessengerEXT create_messenger = nullptr;
    PFN_vkDestroyDebugUtilsMessengerEXT destroy_messenger = nullptr;
    PFN_vkSubmitDebugUtilsMessageEXT submit_message = nullptr;

    // Children go before their parent: the device first, then the messenger, then the instance.
    // The messenger outlives the device so that messages about device destruction, such as objects
    // left behind, still reach Record. The members are destroyed after this body, so the mutex and
    // the list are still usable during these calls. Handles still null are skipped, which lets a
    // half-built State from a failed Create clean up the same way.
    ~State() {
        if (device != VK_NULL_HANDLE) {
            vkDeviceWaitIdle(device);
            vkDestroyDevice(device, nullptr);
        }
        if (messenger != VK_NULL_HANDLE) destroy_messenger(instance, messenger, nullptr);
        if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
    }

    void Record(const char* text) {
        {
            // The inner block ends the lock before the test failure is reported, so the test
            // framework's own work does not run while the mutex is held.
            std::lock_guard lock(messages_mutex);
            messages.emplace_back(text);
        }
        // With fail_on_message off, the text is only stored, and a test that provokes messages on
        // purpose reads them back through Messages().
        if (fail_on_message) ADD_FAILURE() << "Vulkan validation message: " << text;
    }

    // Returns the lowest type index that is both allowed by the resource and has all wanted flags,
    // or -1. With allowed = 0b110, type 0 is skipped and types 1 and 2 are tested in that order.
    // Wanted flags of 0 accept the first allowed type, which is how CreateImage asks. Vulkan has
    // at most 32 memory types, so the shift stays within the mask.
    std::int32_t MemoryType(std::uint32_t allowed, VkMemoryPropertyFlags wanted) const {
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if ((allowed & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    }
};

namespace {

VKAPI_ATTR VkBool32 VKAPI_CALL OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                         const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    // The user pointer is the State that MessengerInfo stored. The fixed text replaces a null
    // message, because Record builds a std::string from the pointer and that needs a real one.
    static_cast<OffscreenVulkanRunner::State*>(user)->Record(
        data != nullptr && data->pMessage != nullptr ? data->pMessage : "(message without text)");
    // VK_FALSE lets the Vulkan call that caused the message carry on as normal; VK_TRUE would ask
    // for it to be aborted.
    return VK_FALSE;
}

// CreateInstance uses this description twice: chained into the instance creation, and for the
// lasting messenger. Building both here keeps their filter the same. Info and verbose messages are
// left out, since anything that arrives is recorded and may fail the test.
VkDebugUtilsMessengerCreateInfoEXT MessengerInfo(OffscreenVulkanRunner::State* state) {
    auto info = Described<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = OnMessage;
    info.pUserData = state;
    return info;
}

// Asks for the count first and then for that many entries. With no layers installed the vector is
// empty and the answer is false. Checking beforehand lets CreateInstance name the missing layer
// instead of returning a bare result code.
bool LayerPresent() {
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(), [](const VkLayerProperties& layer) {
        return std::strcmp(layer.layerName, kValidationLayer) == 0;
    });
}

// Fills the instance, the three debug entry points and the messenger in `state`. On failure it
// leaves what it has made so far in place, and State's destructor releases it.
bool CreateInstance(OffscreenVulkanRunner::State& state, std::string* error) {
    if (!LayerPresent()) return Fail(error, std::string(kValidationLayer) + " is not installed");

    auto application = Described<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    application.pApplicationName = "wexor shader tests";
    application.apiVersion = VK_API_VERSION_1_1;

    // Chained so that instance creation and destruction are watched too.
    VkDebugUtilsMessengerCreateInfoEXT messenger = MessengerInfo(&state);

    const char* layers[] = {kValidationLayer};
    const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    auto info = Described<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pNext = &messenger;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = 1;
    info.ppEnabledLayerNames = layers;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    // This set has to be taken before vkCreateInstance, because it is the baseline that
    // PinLibrariesLoadedSince receives after the call; taken later, it would already contain what
    // the call brought in.
    const std::set<std::string> libraries_before = LoadedLibraries();
    if (!Check(vkCreateInstance(&info, nullptr, &state.instance), "vkCreateInstance", error)) return false;
    PinLibrariesLoadedSince(libraries_before);

    // These functions belong to an extension, so their addresses are asked from the instance
    // rather than linked. All three are checked together, before the messenger exists: the
    // destructor calls destroy_messenger without a test of its own and relies on a non-null
    // messenger implying a non-null function.
    state.create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(state.instance, "vkCreateDebugUtilsMessengerEXT"));
    state.destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(state.instance, "vkDestroyDebugUtilsMessengerEXT"));
    state.submit_message = reinterpret_cast<PFN_vkSubmitDebugUtilsMessageEXT>(
        vkGetInstanceProcAddr(state.instance, "vkSubmitDebugUtilsMessageEXT"));
    if (!state.create_messenger || !state.destroy_messenger || !state.submit_message) {
        return Fail(error, "VK_EXT_debug_utils entry points are missing");
    }
    const VkDebugUtilsMessengerCreateInfoEXT messenger_info = MessengerInfo(&state);
    return Check(state.create_messenger(state.instance, &messenger_info, nullptr, &state.messenger),
                 "vkCreateDebugUtilsMessengerEXT", error);
}

// Compares whole names, so a longer extension name with the same beginning does not match.
bool DeviceExtensionPresent(VkPhysicalDevice device, std::string_view name) {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data());
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const VkExtensionProperties& extension) { return name == extension.extensionName; });
}

// Needs the instance from CreateInstance. It picks the physical device, reads its memory types,
// finds a queue family and creates the logical device with one queue, which draws and dispatches
// share.
bool CreateDevice(OffscreenVulkanRunner::State& state, std::string* error) {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(state.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(state.instance, &count, devices.data());
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        // Only a software device is accepted, and the first one found wins. On a machine that also
        // has a GPU, the GPU is passed over, so the tests do not depend on the hardware they run
        // on.
        if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
            state.physical_device = device;
            state.properties = properties;
            break;
        }
    }
    if (state.physical_device == VK_NULL_HANDLE) {
        return Fail(error,
                    "no CPU Vulkan device (lavapipe); run through the test's CTest entry, which sets "
                    "VK_ICD_FILENAMES");
    }
    // Kept for MemoryType, which searches this table at each allocation.
    vkGetPhysicalDeviceMemoryProperties(state.physical_device, &state.memory);

    vkGetPhysicalDeviceQueueFamilyProperties(state.physical_device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(state.physical_device, &count, families.data());
    const auto graphics = std::find_if(families.begin(), families.end(), [](const VkQueueFamilyProperties& family) {
        return (family.queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
    });
    if (graphics == families.end()) return Fail(error, "the CPU Vulkan device has no graphics queue");
    // The distance from the start of the list is the family index that Vulkan expects. The command
    // pools in SubmitAndWait must use the same family as this queue, so it is stored.
    state.queue_family = static_cast<std::uint32_t>(graphics - families.begin());

    // Shaders under test may write their storage buffer (instrumented variants do).
    VkPhysicalDeviceFeatures supported;
    vkGetPhysicalDeviceFeatures(state.physical_device, &supported);
    VkPhysicalDeviceFeatures enabled{};
    // Copies what the device reports instead of demanding it, because device creation fails when
    // an unsupported feature is requested. All other features stay off, and the rest of the code
    // has to live without them.
    enabled.fragmentStoresAndAtomics = supported.fragmentStoresAndAtomics;
    enabled.vertexPipelineStoresAndAtomics = supported.vertexPipelineStoresAndAtomics;

    const float priority = 1.0f;
    auto queue = Described<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueFamilyIndex = state.queue_family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    auto info = Described<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.pEnabledFeatures = &enabled;
    // With relaxed interface matching a vertex output that the fragment stage does not read is allowed
    // without a warning, as for generated vertex shaders that serve many fragment shaders.
    auto maintenance4 = Described<VkPhysicalDeviceMaintenance4FeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_FEATURES_KHR);
    const char* const maintenance4_extension = VK_KHR_MAINTENANCE_4_EXTENSION_NAME;
    if (state.relaxed_interface_matching) {
        // Asked for explicitly so that a device without the extension gives a clear message. The
        // feature structure is chained only in this branch, because a structure of an extension
        // that is not enabled may not be passed.
        if (!DeviceExtensionPresent(state.physical_device, maintenance4_extension)) {
            return Fail(error, "the CPU Vulkan device lacks VK_KHR_maintenance4");
        }
        maintenance4.maintenance4 = VK_TRUE;
        info.pNext = &maintenance4;
        info.enabledExtensionCount = 1;
        info.ppEnabledExtensionNames = &maintenance4_extension;
    }
    if (!Check(vkCreateDevice(state.physical_device, &info, nullptr, &state.device), "vkCreateDevice", error)) {
        return false;
    }
    vkGetDeviceQueue(state.device, state.queue_family, 0, &state.queue);
    return true;
}

}  // namespace

OffscreenVulkanRunner::OffscreenVulkanRunner(std::unique_ptr<State> state) : state_(std::move(state)) {}
OffscreenVulkanRunner::~OffscreenVulkanRunner() = default;

// Returns null and fills `error` when a step fails; the partly filled State is then released by
// its destructor. The default vertex shader is compiled first, so a compiler problem shows up
// before Vulkan is touched.
std::unique_ptr<OffscreenVulkanRunner> OffscreenVulkanRunner::Create(std::string* error, bool fail_on_message,
                                                                     bool relaxed_interface_matching) {
    auto state = std::make_unique<State>();
    // Both flags have to be in place before CreateInstance and CreateDevice run: messages can
    // already arrive during instance creation, and device creation reads the matching flag.
    state->fail_on_message = fail_on_message;
    state->relaxed_interface_matching = relaxed_interface_matching;
    SpirvCompilation vertex = CompileGlsl(kFullScreenTriangle, ShaderStage::Vertex, "harness_full_screen.vert");
    if (!vertex.ok) {
        Fail(error, vertex.log);
        return nullptr;
    }
    state->full_screen_vertex = std::move(vertex.words);
    if (!CreateInstance(*state, error) || !CreateDevice(*state, error)) return nullptr;
    return std::unique_ptr<OffscreenVulkanRunner>(new OffscreenVulkanRunner(std::move(state)));
}

std::vector<std::string> OffscreenVulkanRunner::Messages() const {
    // Returns a copy made under the lock, so the caller can walk through it while further messages
    // arrive.
    std::lock_guard lock(state_->messages_mutex);
    return state_->messages;
}

// Sends a message through the real debug path, so a test can prove that the path works. Warning
// severity and general type are both in MessengerInfo's filter, so the text comes back through
// OnMessage into Record and, with fail_on_message on, fails the running test.
void OffscreenVulkanRunner::EmitTestMessage(const char* text) {
    auto data =
        Described<VkDebugUtilsMessengerCallbackDataEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT);
    data.pMessageIdName = "wexor-harness";
    data.pMessage = text;
    state_->submit_message(state_->instance, VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT,
                           VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, &data);
}

// Applies to waits that start afterwards. A limit of zero checks the fence once without blocking,
// and a progress span of zero or less turns the progress lines off, leaving one wait over the
// whole limit.
void OffscreenVulkanRunner::SetDeviceWait(std::chrono::nanoseconds limit, std::chrono::nanoseconds progress) {
    state_->wait_limit = limit;
    state_->wait_progress = progress;
}

std::string OffscreenVulkanRunner::DeviceName() const {
    return state_->properties.deviceName;
}

namespace {

using State = OffscreenVulkanRunner::State;

struct HostBuffer {
    DeviceObject<VkDeviceMemory> memory;  // declared first: destroyed after the buffer bound to it
    DeviceObject<VkBuffer> buffer;
    // Points into `memory` and is valid as long as that allocation lives. Nothing unmaps it by
    // hand, since freeing the memory ends the mapping.
    void* mapped = nullptr;
    VkDeviceSize size = 0;
};

// Descriptor set 0 of one pipeline and its layouts.
struct DescriptorObjects {
    DeviceObject<VkDescriptorSetLayout> set_layout;
    DeviceObject<VkPipelineLayout> pipeline_layout;
    DeviceObject<VkDescriptorPool> pool;
    VkDescriptorSet set = VK_NULL_HANDLE;  // freed with its pool
};

// The command buffer and fence of one submission.
struct SubmissionObjects {
    DeviceObject<VkCommandPool> command_pool;
    VkCommandBuffer commands = VK_NULL_HANDLE;  // freed with its pool
    DeviceObject<VkFence> fence;
};

// Every object of one draw, in creation order, so that they are destroyed in reverse.
// One image a draw's shaders read (sampled) or read and write (storage), with the buffer its texels are
// copied from at the start of the draw.
struct InputImageObjects {
    std::uint32_t binding = 0;
    // Decides three things later on: the layout after the upload, the descriptor type, and whether
    // a sampler exists.
    bool storage = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    HostBuffer upload;
    DeviceObject<VkDeviceMemory> memory;  // declared before the image: destroyed after it
    DeviceObject<VkImage> image;
    DeviceObject<VkImageView> view;
    DeviceObject<VkSampler> sampler;  // sampled images only
};

// A further colour output of a draw and the buffer it is read back into.
struct GuideObjects {
    HostBuffer readback;
    DeviceObject<VkDeviceMemory> memory;  // declared before the image: destroyed after it
    DeviceObject<VkImage> image;
    DeviceObject<VkImageView> view;
};

// The modules and pipeline of one of OffscreenDraw::part_shaders.
struct PartPipelineObjects {
    DeviceObject<VkShaderModule> vertex;
    DeviceObject<VkShaderModule> fragment;
    DeviceObject<VkPipeline> pipeline;
};

// Fields are destroyed from the last to the first, so a field must stand below whatever it uses.
// The command pool and fence go first, the pipelines before the modules, the framebuffer before
// the render pass and the views, and a view before its image and memory. Moving a field can break
// that order without any compile error.
struct DrawObjects {
    HostBuffer uniform;
    HostBuffer storage;
    std::vector<HostBuffer> extra_uniforms;
    HostBuffer vertices;
    HostBuffer readback;
    // The storage image, if there is one, must be the last element: RecordDraw finds it with
    // back().
    std::vector<InputImageObjects> images;  // sampled images, then the storage image
    HostBuffer storage_image_readback;
    DeviceObject<VkDeviceMemory> image_memory;
    DeviceObject<VkImage> image;
    DeviceObject<VkImageView> view;
    std::vector<GuideObjects> guides;
    DeviceObject<VkRenderPass> render_pass;
    DeviceObject<VkFramebuffer> framebuffer;
    DeviceObject<VkShaderModule> vertex;
    DeviceObject<VkShaderModule> fragment;
    DescriptorObjects descriptors;
    DeviceObject<VkPipeline> pipeline;
    std::vector<PartPipelineObjects> part_pipelines;  // one per OffscreenDraw::part_shaders entry
    SubmissionObjects submission;
};

// Every object of one compute dispatch, in creation order.
struct DispatchObjects {
    HostBuffer input;
    HostBuffer output;
    DeviceObject<VkShaderModule> compute;
    DescriptorObjects descriptors;
    DeviceObject<VkPipeline> pipeline;
    SubmissionObjects submission;
};

bool AllocateMemory(const State& state, const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                    DeviceObject<VkDeviceMemory>& memory, std::string* error) {
    const std::int32_t type = state.MemoryType(requirements.memoryTypeBits, wanted);
    if (type < 0) return Fail(error, "no suitable Vulkan memory type");
    auto info = Described<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // Uses the size Vulkan reports, not the size the caller asked for, since the driver may need
    // padding beyond the buffer's or image's own bytes.
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = static_cast<std::uint32_t>(type);
    memory = DeviceObject<VkDeviceMemory>(state.device, vkFreeMemory);
    return Check(vkAllocateMemory(state.device, &info, nullptr, memory.out()), "vkAllocateMemory", error);
}

// A host-visible, coherent buffer, mapped for its whole life, filled with `data` (zeros past it).
bool CreateHostBuffer(const State& state, VkDeviceSize size, VkBufferUsageFlags usage,
                      const std::vector<std::byte>& data, HostBuffer& out, std::string* error) {
    // `size` must not be 0, which Vulkan forbids for buffers, and `data` must not be longer than
    // `size`. Callers with possibly empty data therefore pass max(16, data.size()): 5 bytes of
    // data give a 16-byte buffer with 11 zero bytes behind them.
    auto info = Described<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    out.buffer = DeviceObject<VkBuffer>(state.device, vkDestroyBuffer);
    if (!Check(vkCreateBuffer(state.device, &info, nullptr, out.buffer.out()), "vkCreateBuffer", error)) return false;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(state.device, out.buffer.get(), &requirements);
    // Coherent memory needs no flush after the host writes and no invalidate before it reads.
    // Without that flag, both the initial fill and the read-back in Draw and Dispatch would need
    // those extra calls.
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    if (!AllocateMemory(state, requirements, host, out.memory, error) ||
        !Check(vkBindBufferMemory(state.device, out.buffer.get(), out.memory.get(), 0), "vkBindBufferMemory", error) ||
        !Check(vkMapMemory(state.device, out.memory.get(), 0, VK_WHOLE_SIZE, 0, &out.mapped), "vkMapMemory", error)) {
        return false;
    }
    out.size = size;
    // Zeroing first gives the shaders a known start value in output buffers and in the tail behind
    // short data, so results do not depend on what the memory held before.
    std::memset(out.mapped, 0, static_cast<std::size_t>(size));
    if (!data.empty()) std::memcpy(out.mapped, data.data(), data.size());
    return true;
}

// A 2D image of one level in device memory, with a view of its colour.
bool CreateImage(const State& state, VkFormat format, std::uint32_t width, std::uint32_t height,
                 VkImageUsageFlags usage, DeviceObject<VkImage>& image, DeviceObject<VkDeviceMemory>& memory,
                 DeviceObject<VkImageView>& view, std::string* error) {
    // Creates the image, then its memory, then the view. The order is forced: the memory
    // requirements come from the image, and a view needs an image that is already bound to memory.
    auto info = Described<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    image = DeviceObject<VkImage>(state.device, vkDestroyImage);
    if (!Check(vkCreateImage(state.device, &info, nullptr, image.out()), "vkCreateImage", error)) return false;
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(state.device, image.get(), &requirements);
    // No property flags are demanded, so the first type the image allows is taken. The host does
    // not map this memory; texels go in and out through separate host buffers.
    if (!AllocateMemory(state, requirements, 0, memory, error) ||
        !Check(vkBindImageMemory(state.device, image.get(), memory.get(), 0), "vkBindImageMemory", error)) {
        return false;
    }
    auto view_info = Described<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view_info.image = image.get();
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = format;
    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    view = DeviceObject<VkImageView>(state.device, vkDestroyImageView);
    return Check(vkCreateImageView(state.device, &view_info, nullptr, view.out()), "vkCreateImageView", error);
}

// An image of 32-bit texels for the draw: sampled (nearest, clamped to the edge) or, with `storage`, a
// storage image left in the general layout.
// `kind` names the image in messages.
bool CreateInputImage(const State& state, VkFormat format, const char* kind, const OffscreenUintImage& source,
                      bool storage, InputImageObjects& objects, std::string* error) {
    // The product is computed in size_t, so large sizes do not wrap at 32 bits. A 3 x 2 image
    // needs exactly 6 texels, which become 24 bytes of upload data; an empty image or a list one
    // texel short is refused.
    if (source.width == 0 || source.height == 0 || source.texels.size() != std::size_t{source.width} * source.height) {
        return Fail(error, std::string("a ") + kind + " needs a size and width x height texels");
    }
    objects.binding = source.binding;
    objects.storage = storage;
    objects.width = source.width;
    objects.height = source.height;
    std::vector<std::byte> bytes(source.texels.size() * sizeof(std::uint32_t));
    // Texels travel as raw 32-bit patterns. All the formats passed in by CreateInputImages are
    // four bytes wide, so the same list can hold integers, packed RGBA8 or the bits of floats, and
    // the image's format alone decides how the shader reads them.
    std::memcpy(bytes.data(), source.texels.data(), bytes.size());
    if (!CreateHostBuffer(state, bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, bytes, objects.upload, error)) {
        return false;
    }
    // Both kinds receive a copy from the upload buffer. The storage image is also copied out after
    // the draw, hence its additional transfer-source usage.
    const VkImageUsageFlags usage =
        VK_IMAGE_USAGE_TRANSFER_DST_BIT |
        (storage ? VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT : VK_IMAGE_USAGE_SAMPLED_BIT);
    if (!CreateImage(state, format, source.width, source.height, usage, objects.image, objects.memory, objects.view,
                     error)) {
        return false;
    }
    // Storage images are accessed by texel without filtering, so their sampler stays empty.
    if (storage) return true;
    // Integer formats cannot be filtered linearly; nearest sampling keeps every format exact.
    auto sampler = Described<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sampler.magFilter = VK_FILTER_NEAREST;
    sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    objects.sampler = DeviceObject<VkSampler>(state.device, vkDestroySampler);
    return Check(vkCreateSampler(state.device, &sampler, nullptr, objects.sampler.out()), "vkCreateSampler", error);
}

// The draw's sampled images (the R32_UINT one, then the RGBA8 and the R32F ones), then its storage image.
bool CreateInputImages(const State& state, const OffscreenDraw& draw, DrawObjects& objects, std::string* error) {
    // A flat list of the inputs with their format and kind, so one loop can create them all. The
    // pointers refer to the caller's draw, which outlives this function.
    struct Source {
        const OffscreenUintImage* image;
        VkFormat format;
        const char* kind;
        bool storage;
    };
    std::vector<Source> sources;
    if (draw.uint_image) sources.push_back({&*draw.uint_image, VK_FORMAT_R32_UINT, "sampled uint image", false});
    for (const OffscreenUintImage& image : draw.rgba8_images)
        sources.push_back({&image, VK_FORMAT_R8G8B8A8_UNORM, "sampled RGBA8 image", false});
    for (const OffscreenUintImage& image : draw.r32f_images)
        sources.push_back({&image, VK_FORMAT_R32_SFLOAT, "sampled R32F image", false});
    // Added last on purpose, because RecordDraw expects the storage image at the end of
    // `objects.images`.
    if (draw.storage_image) sources.push_back({&*draw.storage_image, VK_FORMAT_R32_UINT, "storage uint image", true});
    objects.images.resize(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Source& source = sources[i];
        // Two entries with one binding number in the same set would collide, so an image may not
        // use the numbers of the draw's uniform and storage buffers.
        if (source.image->binding == draw.uniform_binding || source.image->binding == draw.storage_binding) {
            return Fail(error,
                        std::string("a ") + source.kind + " needs a binding that the draw's buffers do not take");
        }
        if (!CreateInputImage(state, source.format, source.kind, *source.image, source.storage, objects.images[i],
                              error)) {
            return false;
        }
    }
    // A draw without a storage image is finished here. Otherwise it gets a buffer of four bytes
    // per texel, which RecordStorageImageReadback fills and Draw reads.
    return !draw.storage_image ||
           CreateHostBuffer(state, draw.storage_image->texels.size() * sizeof(std::uint32_t),
                            VK_BUFFER_USAGE_TRANSFER_DST_BIT, {}, objects.storage_image_readback, error);
}

// A layout change of a whole single-level colour image, within one queue family.
VkImageMemoryBarrier ColorImageBarrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags source,
                                       VkAccessFlags destination) {
    auto barrier = Described<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // An old layout of UNDEFINED tells Vulkan that the previous contents may be discarded. That
    // suits an image about to be overwritten, but would lose the texels if used after the upload.
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcAccessMask = source;
    barrier.dstAccessMask = destination;
    return barrier;
}

// Copies an image's texels in and leaves it ready for the fragment stage.
void RecordInputImageUpload(const InputImageObjects& objects, VkCommandBuffer commands) {
    const VkImageMemoryBarrier to_copy =
        ColorImageBarrier(objects.image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                          VK_ACCESS_TRANSFER_WRITE_BIT);
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &to_copy);
    // The row length and image height stay 0, which means tightly packed rows, just as the texel
    // vector lays them out.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {objects.width, objects.height, 1};
    vkCmdCopyBufferToImage(commands, objects.upload.buffer.get(), objects.image.get(),
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    // Makes the copied texels visible to the fragment stage and moves the image to the layout
    // named in its descriptor by DrawBindings. The two places have to agree: general for storage
    // images, shader-read-only for sampled ones. The barrier covers the fragment stage alone,
    // matching the stage flags of those bindings.
    const VkImageMemoryBarrier to_shader = ColorImageBarrier(
        objects.image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        objects.storage ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
        VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | (objects.storage ? VK_ACCESS_SHADER_WRITE_BIT : 0));
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &to_shader);
}

// After the draw: the storage image's texels into its readback buffer.
void RecordStorageImageReadback(const InputImageObjects& objects, const HostBuffer& readback,
                                VkCommandBuffer commands) {
    // Waits for the fragment shaders' writes before the copy reads the image. Without this
    // barrier, the copy could pick up texels from before the draw or read the image in the wrong
    // layout.
    const VkImageMemoryBarrier to_copy =
        ColorImageBarrier(objects.image.get(), VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                          VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &to_copy);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {objects.width, objects.height, 1};
    vkCmdCopyImageToBuffer(commands, objects.image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer.get(),
                           1, &copy);
}

// Creates the colour images, the guides' readback buffers, the render pass and the framebuffer.
// Output 0 is the draw's own image and guide i is output i + 1, so the first guide is what the
// fragment shader writes at location 1.
bool CreateTarget(const State& state, const OffscreenDraw& draw, DrawObjects& objects, std::string* error) {
    constexpr VkImageUsageFlags kUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    const auto format = static_cast<VkFormat>(VkFormatOf(draw.format));
    if (draw.guide_formats.size() > 7) return Fail(error, "an offscreen draw has at most eight colour outputs");
    if (!CreateImage(state, format, draw.width, draw.height, kUsage, objects.image, objects.image_memory, objects.view,
                     error)) {
        return false;
    }
    // These two lists grow in step. The position in them is the attachment index for the render
    // pass and the framebuffer alike, so a format and its view must be added in the same order.
    std::vector<VkFormat> formats = {format};
    std::vector<VkImageView> views = {objects.view.get()};
    objects.guides.resize(draw.guide_formats.size());
    for (std::size_t i = 0; i < draw.guide_formats.size(); ++i) {
        GuideObjects& guide = objects.guides[i];
        formats.push_back(static_cast<VkFormat>(VkFormatOf(draw.guide_formats[i])));
        // The first factor is widened to 64 bits before multiplying, so a large image does not
        // overflow 32-bit arithmetic.
        const VkDeviceSize bytes = VkDeviceSize{draw.width} * draw.height * ColorFormatTexelSize(draw.guide_formats[i]);
        if (!CreateImage(state, formats.back(), draw.width, draw.height, kUsage, guide.image, guide.memory, guide.view,
                         error) ||
            !CreateHostBuffer(state, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, {}, guide.readback, error)) {
            return false;
        }
        views.push_back(guide.view.get());
    }

    // Cleared to zero, left ready for the copy to the readback buffer.
    std::vector<VkAttachmentDescription> attachments(formats.size());
    std::vector<VkAttachmentReference> colors(formats.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        VkAttachmentDescription& attachment = attachments[i];
        attachment.format = formats[i];
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        // The reference's place in this list is the shader's output location, and its first member
        // is the attachment number. Using i for both keeps them equal.
        colors[i] = {static_cast<std::uint32_t>(i), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
    subpass.pColorAttachments = colors.data();
    // Ties the pass to the copies that follow it: colour writes and the change to the transfer
    // layout finish before the transfer stage reads. This takes the place of a separate image
    // barrier after the pass, so RecordDraw has none for the colour images.
    VkSubpassDependency to_copy{};
    to_copy.srcSubpass = 0;
    to_copy.dstSubpass = VK_SUBPASS_EXTERNAL;
    to_copy.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    to_copy.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    to_copy.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    to_copy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    auto pass = Described<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    pass.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    pass.pAttachments = attachments.data();
    pass.subpassCount = 1;
    pass.pSubpasses = &subpass;
    pass.dependencyCount = 1;
    pass.pDependencies = &to_copy;
    objects.render_pass = DeviceObject<VkRenderPass>(state.device, vkDestroyRenderPass);
    if (!Check(vkCreateRenderPass(state.device, &pass, nullptr, objects.render_pass.out()), "vkCreateRenderPass",
               error)) {
        return false;
    }

    auto framebuffer = Described<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    framebuffer.renderPass = objects.render_pass.get();
    framebuffer.attachmentCount = static_cast<std::uint32_t>(views.size());
    framebuffer.pAttachments = views.data();
    framebuffer.width = draw.width;
    framebuffer.height = draw.height;
    framebuffer.layers = 1;
    objects.framebuffer = DeviceObject<VkFramebuffer>(state.device, vkDestroyFramebuffer);
    return Check(vkCreateFramebuffer(state.device, &framebuffer, nullptr, objects.framebuffer.out()),
                 "vkCreateFramebuffer", error);
}

bool CreateShaderModule(const State& state, const std::vector<std::uint32_t>& words,
                        DeviceObject<VkShaderModule>& module, std::string* error) {
    auto info = Described<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan wants the size in bytes, while SPIR-V is held in 32-bit words: 100 words give 400.
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    module = DeviceObject<VkShaderModule>(state.device, vkDestroyShaderModule);
    return Check(vkCreateShaderModule(state.device, &info, nullptr, module.out()), "vkCreateShaderModule", error);
}

// One binding of descriptor set 0: a buffer, or an image with its sampler.
struct DescriptorBinding {
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    VkShaderStageFlags stages = 0;
    // Used for the buffer types; the image types use `image` instead. CreateDescriptors chooses
    // between them by `type`, so the other one may stay empty.
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDescriptorImageInfo image{};
    VkDeviceSize range = VK_WHOLE_SIZE;  // a dynamic buffer's window
};

// The parts' uniform data lie this far apart in one buffer: the largest offset alignment a device may ask.
constexpr VkDeviceSize kPartUniformStride = 256;

// The space one part takes in the shared uniform buffer: the largest part's data, at least 16
// bytes, rounded up to a multiple of the stride. For parts of 40 and 300 bytes that is (300 + 255)
// / 256 = 2 strides, so 512 bytes each. UniformContents, DrawBindings and RecordDraw all call
// this, and their offsets match only because they share the result.
VkDeviceSize PartUniformWindow(const OffscreenDraw& draw) {
    VkDeviceSize largest = 16;
    for (const OffscreenDrawPart& part : draw.parts) {
        largest = std::max<VkDeviceSize>(largest, part.uniform_data.size());
    }
    return (largest + kPartUniformStride - 1) / kPartUniformStride * kPartUniformStride;
}

// The uniform buffer's contents: the draw's data, or each part's at its window.
std::vector<std::byte> UniformContents(const OffscreenDraw& draw) {
    // Without parts the draw's own data is used unchanged. With parts, the draw-level uniform data
    // is ignored and each part supplies its own.
    if (draw.parts.empty()) {
        return draw.uniform_data;
    }
    const VkDeviceSize window = PartUniformWindow(draw);
    // Starts as zeros, so a part shorter than the window reads zeros behind its data. With a
    // window of 512, part 2 begins at byte 1024.
    std::vector<std::byte> contents(window * draw.parts.size());
    for (std::size_t i = 0; i < draw.parts.size(); ++i) {
        std::copy(draw.parts[i].uniform_data.begin(), draw.parts[i].uniform_data.end(),
                  contents.begin() + static_cast<std::ptrdiff_t>(window * i));
    }
    return contents;
}

// Builds the set layout, the pipeline layout, a pool for exactly one set, and the set itself, then
// writes the bindings. The buffers and views named in `bindings` must already exist. Pipelines are
// created afterwards, because they need the pipeline layout.
bool CreateDescriptors(const State& state, const std::vector<DescriptorBinding>& bindings, DescriptorObjects& objects,
                       std::string* error, std::uint32_t push_constant_size = 0) {
    const auto count = static_cast<std::uint32_t>(bindings.size());
    std::vector<VkDescriptorSetLayoutBinding> layout_bindings(count);
    std::vector<VkDescriptorPoolSize> sizes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        layout_bindings[i].binding = bindings[i].binding;
        layout_bindings[i].descriptorType = bindings[i].type;
        layout_bindings[i].descriptorCount = 1;
        layout_bindings[i].stageFlags = bindings[i].stages;
        // One pool entry per binding, even when a type repeats: Vulkan adds up entries of the same
        // type, so two storage buffers give room for two descriptors.
        sizes[i] = {bindings[i].type, 1};
    }
    auto layout = Described<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    layout.bindingCount = count;
    layout.pBindings = layout_bindings.data();
    objects.set_layout = DeviceObject<VkDescriptorSetLayout>(state.device, vkDestroyDescriptorSetLayout);
    if (!Check(vkCreateDescriptorSetLayout(state.device, &layout, nullptr, objects.set_layout.out()),
               "vkCreateDescriptorSetLayout", error)) {
        return false;
    }
    auto pipeline_layout = Described<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pipeline_layout.setLayoutCount = 1;
    const VkDescriptorSetLayout set_layouts[] = {objects.set_layout.get()};
    pipeline_layout.pSetLayouts = set_layouts;
    const VkPushConstantRange push_range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                         push_constant_size};
    // A range of size 0 is not valid, so no range is declared when there are no push constants.
    // The stage flags of the range must equal those in RecordDraw's vkCmdPushConstants call.
    if (push_constant_size != 0) {
        pipeline_layout.pushConstantRangeCount = 1;
        pipeline_layout.pPushConstantRanges = &push_range;
    }
    objects.pipeline_layout = DeviceObject<VkPipelineLayout>(state.device, vkDestroyPipelineLayout);
    if (!Check(vkCreatePipelineLayout(state.device, &pipeline_layout, nullptr, objects.pipeline_layout.out()),
               "vkCreatePipelineLayout", error)) {
        return false;
    }
    auto pool = Described<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    pool.maxSets = 1;
    pool.poolSizeCount = count;
    pool.pPoolSizes = sizes.data();
    objects.pool = DeviceObject<VkDescriptorPool>(state.device, vkDestroyDescriptorPool);
    if (!Check(vkCreateDescriptorPool(state.device, &pool, nullptr, objects.pool.out()), "vkCreateDescriptorPool",
               error)) {
        return false;
    }
    auto allocate = Described<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocate.descriptorPool = objects.pool.get();
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = set_layouts;
    if (!Check(vkAllocateDescriptorSets(state.device, &allocate, &objects.set), "vkAllocateDescriptorSets", error)) {
        return false;
    }
    // Both vectors get their full size up front, because `writes` keeps pointers into `buffers`;
    // growing that vector in the loop would leave the earlier pointers dangling.
    std::vector<VkDescriptorBufferInfo> buffers(count);
    std::vector<VkWriteDescriptorSet> writes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        buffers[i] = {bindings[i].buffer, 0, bindings[i].range};
        writes[i] = Described<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstSet = objects.set;
        writes[i].dstBinding = bindings[i].binding;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = bindings[i].type;
        // The image types take their data from pImageInfo and the buffer types from pBufferInfo. A
        // new descriptor type has to be sorted into the right branch here.
        if (bindings[i].type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER ||
            bindings[i].type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE) {
            writes[i].pImageInfo = &bindings[i].image;
        } else {
            writes[i].pBufferInfo = &buffers[i];
        }
    }
    vkUpdateDescriptorSets(state.device, count, writes.data(), 0, nullptr);
    return true;
}

// Set 0 of a draw: the uniform buffer and the storage buffer at the draw's bindings, then its images.
std::vector<DescriptorBinding> DrawBindings(const OffscreenDraw& draw, const DrawObjects& objects) {
    const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    const bool parts = !draw.parts.empty();
    // With parts, the uniform buffer becomes a dynamic one: a single descriptor whose start is
    // moved by an offset at bind time. Its range has to be one window and not the whole buffer, so
    // that the offset of the last part plus the range ends exactly at the end of the buffer.
    std::vector<DescriptorBinding> bindings = {
        {draw.uniform_binding, parts ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
         both, objects.uniform.buffer.get(), VkDescriptorImageInfo{}, parts ? PartUniformWindow(draw) : VK_WHOLE_SIZE},
        {draw.storage_binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, both, objects.storage.buffer.get()},
    };
    for (std::size_t i = 0; i < draw.extra_uniforms.size(); ++i) {
        bindings.push_back({draw.extra_uniforms[i].binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, both,
                            objects.extra_uniforms[i].buffer.get()});
    }
    for (const InputImageObjects& image : objects.images) {
        if (image.storage) {
            bindings.push_back({image.binding,
                                VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                                VK_SHADER_STAGE_FRAGMENT_BIT,
                                VK_NULL_HANDLE,
                                {VK_NULL_HANDLE, image.view.get(), VK_IMAGE_LAYOUT_GENERAL}});
        } else {
            bindings.push_back({image.binding,
                                VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                                VK_SHADER_STAGE_FRAGMENT_BIT,
                                VK_NULL_HANDLE,
                                {image.sampler.get(), image.view.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}});
        }
    }
    return bindings;
}

// The draw's further uniform buffers and its vertex buffer, when it gives them.
bool CreateDrawBuffers(const State& state, const OffscreenDraw& draw, DrawObjects& objects, std::string* error) {
    objects.extra_uniforms.resize(draw.extra_uniforms.size());
    for (std::size_t i = 0; i < draw.extra_uniforms.size(); ++i) {
        const std::vector<std::byte>& data = draw.extra_uniforms[i].data;
        // At least 16 bytes, so an extra uniform with empty data still gets a valid buffer filled
        // with zeros.
        if (!CreateHostBuffer(state, std::max<VkDeviceSize>(16, data.size()), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, data,
                              objects.extra_uniforms[i], error)) {
            return false;
        }
    }
    return draw.vertex_data.empty() ||
           CreateHostBuffer(state, draw.vertex_data.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, draw.vertex_data,
                            objects.vertices, error);
}

// The pipeline of one shader pair over the draw's descriptor set, vertex input and render pass.
bool CreateShaderPipeline(const State& state, const OffscreenDraw& draw, const DrawObjects& objects,
                          const std::vector<std::uint32_t>& vertex_spirv,
                          const std::vector<std::uint32_t>& fragment_spirv, DeviceObject<VkShaderModule>& vertex,
                          DeviceObject<VkShaderModule>& fragment, DeviceObject<VkPipeline>& pipeline,
                          std::string* error) {
    if (!CreateShaderModule(state, vertex_spirv.empty() ? state.full_screen_vertex : vertex_spirv, vertex, error) ||
        !CreateShaderModule(state, fragment_spirv, fragment, error)) {
        return false;
    }
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0] = Described<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex.get();
    stages[0].pName = "main";
    stages[1] = Described<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment.get();
    stages[1].pName = "main";

    auto vertex_input =
        Described<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    static constexpr VkFormat kFloatFormats[] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT,
                                                 VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT};
    static constexpr VkFormat kUintFormats[] = {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT,
                                                VK_FORMAT_R32G32B32A32_UINT};
    const VkVertexInputBindingDescription vertex_binding{0, draw.vertex_stride, VK_VERTEX_INPUT_RATE_VERTEX};
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (const OffscreenVertexAttribute& attribute : draw.vertex_attributes) {
        // The count selects an entry in the four-element tables below, so values outside 1 to 4
        // must stop here.
        if (attribute.component_count < 1 || attribute.component_count > 4) {
            return Fail(error, "a vertex attribute has 1 to 4 components");
        }
        // Entry count - 1 holds the format: three float components give
        // VK_FORMAT_R32G32B32_SFLOAT, two unsigned ones VK_FORMAT_R32G32_UINT.
        const VkFormat* formats = attribute.unsigned_integer ? kUintFormats : kFloatFormats;
        attributes.push_back({attribute.location, 0, formats[attribute.component_count - 1], attribute.offset});
    }
    // Without vertex data the pipeline declares no vertex input at all, and the vertex shader has
    // to work from the vertex index, as the built-in triangle does. RecordDraw makes the same test
    // before binding the buffer.
    if (!draw.vertex_data.empty()) {
        vertex_input.vertexBindingDescriptionCount = 1;
        vertex_input.pVertexBindingDescriptions = &vertex_binding;
        vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
        vertex_input.pVertexAttributeDescriptions = attributes.data();
    }
    auto assembly =
        Described<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(draw.width), static_cast<float>(draw.height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {draw.width, draw.height}};
    auto viewport_state =
        Described<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport_state.viewportCount = 1;
    viewport_state.pViewports = &viewport;
    viewport_state.scissorCount = 1;
    viewport_state.pScissors = &scissor;
    auto raster =
        Described<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Triangles of either winding are drawn, so a test need not care about the order of its
    // vertices.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    auto multisample =
        Described<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Blending stays disabled, so the shader's output is stored as it is, and all four channels
    // are written. A zero write mask would discard the output.
    VkPipelineColorBlendAttachmentState blend{};
    blend.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    auto blend_state =
        Described<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    // One state per colour output, since the count has to match the subpass. They are identical
    // copies, which Vulkan requires because CreateDevice does not enable independent blending.
    const std::vector<VkPipelineColorBlendAttachmentState> blends(1 + draw.guide_formats.size(), blend);
    blend_state.attachmentCount = static_cast<std::uint32_t>(blends.size());
    blend_state.pAttachments = blends.data();

    auto info = Described<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport_state;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend_state;
    // Parts set their own rectangle.
    static constexpr VkDynamicState kPartStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dynamic = Described<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = kPartStates;
    // With parts, the viewport and scissor given above are ignored apart from their count of one,
    // and RecordDraw must set both before drawing. Without parts they are fixed to the whole image
    // and no command sets them.
    if (!draw.parts.empty()) {
        info.pDynamicState = &dynamic;
    }
    info.layout = objects.descriptors.pipeline_layout.get();
    info.renderPass = objects.render_pass.get();
    pipeline = DeviceObject<VkPipeline>(state.device, vkDestroyPipeline);
    return Check(vkCreateGraphicsPipelines(state.device, VK_NULL_HANDLE, 1, &info, nullptr, pipeline.out()),
                 "vkCreateGraphicsPipelines", error);
}

bool CreatePipelines(const State& state, const OffscreenDraw& draw, DrawObjects& objects, std::string* error) {
    if (!CreateShaderPipeline(state, draw, objects, draw.vertex_spirv, draw.fragment_spirv, objects.vertex,
                              objects.fragment, objects.pipeline, error)) {
        return false;
    }
    // Entry k - 1 belongs to shader number k of a part; number 0 means the draw's own pipeline.
    objects.part_pipelines.resize(draw.part_shaders.size());
    for (std::size_t i = 0; i < draw.part_shaders.size(); ++i) {
        PartPipelineObjects& part = objects.part_pipelines[i];
        if (!CreateShaderPipeline(state, draw, objects, draw.part_shaders[i].vertex_spirv,
                                  draw.part_shaders[i].fragment_spirv, part.vertex, part.fragment, part.pipeline,
                                  error)) {
            return false;
        }
    }
    return true;
}

// Records the work of one draw in this order: image uploads, one render pass with the single draw
// or all parts, the copies into the readback buffers, and a barrier towards the host. Uploads and
// copies have to stay outside the render pass.
void RecordDraw(const OffscreenDraw& draw, const DrawObjects& objects, VkCommandBuffer commands) {
    for (const InputImageObjects& image : objects.images)
        RecordInputImageUpload(image, commands);
    // One clear value for each attachment, all zero bits, which reads as zero in the float and the
    // integer formats alike.
    const std::vector<VkClearValue> clears(1 + objects.guides.size(), VkClearValue{});
    auto begin = Described<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = objects.render_pass.get();
    begin.framebuffer = objects.framebuffer.get();
    begin.renderArea = {{0, 0}, {draw.width, draw.height}};
    begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
    begin.pClearValues = clears.data();
    vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, objects.pipeline.get());
    if (!draw.push_constants.empty()) {
        vkCmdPushConstants(commands, objects.descriptors.pipeline_layout.get(),
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           static_cast<std::uint32_t>(draw.push_constants.size()), draw.push_constants.data());
    }
    if (!draw.vertex_data.empty()) {
        const VkBuffer vertex_buffer = objects.vertices.buffer.get();
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commands, 0, 1, &vertex_buffer, &offset);
    }
    // A draw without parts is one call with the plain uniform descriptor. With parts this block is
    // skipped, since a dynamic descriptor would need an offset, and the loop below does all the
    // drawing.
    if (draw.parts.empty()) {
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, objects.descriptors.pipeline_layout.get(), 0,
                                1, &objects.descriptors.set, 0, nullptr);
        vkCmdDraw(commands, draw.vertex_count, 1, 0, 0);
    }
    const VkDeviceSize window = draw.parts.empty() ? 0 : PartUniformWindow(draw);
    // Tracks the pipeline in use and starts at 0 because the draw's own pipeline was bound above.
    // Parts with shaders 0, 1, 1, 0 cause just two more binds: part_pipelines[0] at the second
    // part, and the draw's own pipeline again at the fourth.
    std::uint32_t bound = 0;
    for (std::size_t i = 0; i < draw.parts.size(); ++i) {
        const OffscreenDrawPart& part = draw.parts[i];
        if (part.shaders != bound) {
            bound = part.shaders;
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS,
                              bound == 0 ? objects.pipeline.get() : objects.part_pipelines[bound - 1].pipeline.get());
        }
        // Maps the part's clip space onto its rectangle, so a full-screen triangle fills the part
        // and not the whole image. The scissor below keeps the fragments inside the same
        // rectangle.
        const VkViewport viewport{static_cast<float>(part.x),
                                  static_cast<float>(part.y),
                                  static_cast<float>(part.width),
                                  static_cast<float>(part.height),
                                  0.0f,
                                  1.0f};
        const VkRect2D scissor{{static_cast<std::int32_t>(part.x), static_cast<std::int32_t>(part.y)},
                               {part.width, part.height}};
        vkCmdSetViewport(commands, 0, 1, &viewport);
        vkCmdSetScissor(commands, 0, 1, &scissor);
        // Start of this part's data in the shared buffer, the same position UniformContents copied
        // it to. With a window of 256, part 3 binds at 768, which meets the offset alignment
        // because the window is a multiple of the stride.
        const auto offset = static_cast<std::uint32_t>(window * i);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, objects.descriptors.pipeline_layout.get(), 0,
                                1, &objects.descriptors.set, 1, &offset);
        vkCmdDraw(commands, part.vertex_count, 1, part.first_vertex, 0);
    }
    vkCmdEndRenderPass(commands);

    // The pass has already left the colour images in the transfer-source layout, so they can be
    // copied directly. One region serves the main image and the guides, as they all have the
    // draw's size.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {draw.width, draw.height, 1};
    vkCmdCopyImageToBuffer(commands, objects.image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           objects.readback.buffer.get(), 1, &copy);
    for (const GuideObjects& guide : objects.guides) {
        vkCmdCopyImageToBuffer(commands, guide.image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               guide.readback.buffer.get(), 1, &copy);
    }
    if (draw.storage_image) RecordStorageImageReadback(objects.images.back(), objects.storage_image_readback, commands);
    // The copies and any shader writes to the storage buffer become visible to the host.
    auto to_host = Described<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    // Waiting on the fence alone does not make device writes visible to the host; this barrier
    // does. It names the transfer stage for the copies and both shader stages for the storage
    // buffer, so a new stage that writes host-read memory must be added here.
    vkCmdPipelineBarrier(
        commands,
        VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
        VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &to_host, 0, nullptr, 0, nullptr);
}

// The running test's full name, for lines about a wait.
std::string RunningTestName() {
    // There is no current test while code runs outside a test body and its fixture, for example in
    // a suite-wide set-up, so the null case has its own text.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
}

long long WholeSeconds(std::chrono::nanoseconds span) {
    // Cuts off fractions: 1900 ms are reported as 1 s, and a very short limit gives up "after 0
    // s".
    return std::chrono::duration_cast<std::chrono::seconds>(span).count();
}

// Waits for the fence up to the runner's limit, with a progress line after every progress span (when set),
// so that a run slowed down by a loaded machine says where it is instead of failing on time.
bool WaitForFence(const State& state, VkFence fence, const char* what, std::string* error) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    // Fixed once on a steady clock, so neither the slices nor a change of the system time can
    // stretch the limit.
    const Clock::time_point deadline = started + state.wait_limit;
    for (;;) {
        // The remaining time is held at zero or above, because a negative count cast to an
        // unsigned number would become an enormous timeout.
        std::chrono::nanoseconds slice = std::max(std::chrono::nanoseconds(0), deadline - Clock::now());
        if (state.wait_progress.count() > 0) slice = std::min(slice, state.wait_progress);
        const VkResult waited =
            vkWaitForFences(state.device, 1, &fence, VK_TRUE, static_cast<std::uint64_t>(slice.count()));
        // Anything but a timeout ends the loop at once: success gives true, while an error such as
        // a lost device is reported with its result code.
        if (waited != VK_TIMEOUT) return Check(waited, "vkWaitForFences", error);
        const Clock::time_point now = Clock::now();
        const std::chrono::nanoseconds elapsed = now - started;
        // Tested after the wait, so the fence is checked at least once even with a limit of zero.
        // With a limit of ten minutes and a span of one, nine progress lines appear, and the tenth
        // slice ends in this message.
        if (now >= deadline) {
            return Fail(error, RunningTestName() + ": vkWaitForFences for " + what + " gave up after " +
                                   std::to_string(WholeSeconds(elapsed)) + " s");
        }
        std::fprintf(stderr, "%s: still waiting for %s after %lld s\n", RunningTestName().c_str(), what,
                     WholeSeconds(elapsed));
    }
}

// Records the commands through `record`, submits them and waits until the device has run them; `what` names
// the work in a line about the wait.
template <typename Record>
bool SubmitAndWait(const State& state, Record record, const char* what, SubmissionObjects& objects,
                   std::string* error) {
    // A fresh pool, command buffer and fence for each submission, kept in `objects` so they live
    // until the caller is done with them.
    auto pool = Described<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pool.queueFamilyIndex = state.queue_family;
    objects.command_pool = DeviceObject<VkCommandPool>(state.device, vkDestroyCommandPool);
    if (!Check(vkCreateCommandPool(state.device, &pool, nullptr, objects.command_pool.out()), "vkCreateCommandPool",
               error)) {
        return false;
    }
    auto allocate = Described<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocate.commandPool = objects.command_pool.get();
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if (!Check(vkAllocateCommandBuffers(state.device, &allocate, &objects.commands), "vkAllocateCommandBuffers",
               error)) {
        return false;
    }
    auto begin = Described<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!Check(vkBeginCommandBuffer(objects.commands, &begin), "vkBeginCommandBuffer", error)) return false;
    // `record` only has to add commands; beginning and ending the buffer is done here. It must not
    // keep the command buffer, which is freed along with its pool.
    record(objects.commands);
    if (!Check(vkEndCommandBuffer(objects.commands), "vkEndCommandBuffer", error)) return false;

    auto fence = Described<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    objects.fence = DeviceObject<VkFence>(state.device, vkDestroyFence);
    if (!Check(vkCreateFence(state.device, &fence, nullptr, objects.fence.out()), "vkCreateFence", error)) return false;
    auto submit = Described<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &objects.commands;
    // Whatever the host wrote into the coherent buffers before this call is visible to the device
    // without a further barrier, so input data must be in place by now. The fence is signalled
    // when the submitted commands have finished.
    if (!Check(vkQueueSubmit(state.queue, 1, &submit, objects.fence.get()), "vkQueueSubmit", error)) return false;
    if (!WaitForFence(state, objects.fence.get(), what, error)) {
        // This wait has no time limit of its own, so the failure is returned only once the device
        // is idle, which can be later than the runner's limit.
        vkDeviceWaitIdle(state.device);  // nothing may be destroyed while the GPU still uses it
        return false;
    }
    return true;
}

// The descriptors must be created first, because the pipeline takes its layout from them.
bool CreateComputePipeline(const State& state, const ComputeDispatch& dispatch, DispatchObjects& objects,
                           std::string* error) {
    if (!CreateShaderModule(state, dispatch.compute_spirv, objects.compute, error)) return false;
    auto info = Described<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = Described<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = objects.compute.get();
    info.stage.pName = "main";
    info.layout = objects.descriptors.pipeline_layout.get();
    objects.pipeline = DeviceObject<VkPipeline>(state.device, vkDestroyPipeline);
    return Check(vkCreateComputePipelines(state.device, VK_NULL_HANDLE, 1, &info, nullptr, objects.pipeline.out()),
                 "vkCreateComputePipelines", error);
}

// The group count applies to the x axis alone: a count of 4 with a shader whose local size is 8 x
// 1 x 1 runs 32 invocations.
void RecordDispatch(const ComputeDispatch& dispatch, const DispatchObjects& objects, VkCommandBuffer commands) {
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, objects.pipeline.get());
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, objects.descriptors.pipeline_layout.get(), 0, 1,
                            &objects.descriptors.set, 0, nullptr);
    vkCmdDispatch(commands, dispatch.group_count, 1, 1);
    // The shader's writes to the output buffer become visible to the host.
    auto to_host = Described<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    to_host.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &to_host, 0,
                         nullptr, 0, nullptr);
}

}  // namespace

// Validates the description, creates all objects, runs the commands and copies the results into
// `image`. On failure it returns before `image` is written, so the caller's earlier contents
// remain. The Vulkan objects are locals and are released on each way out, after the device has
// finished with them.
bool OffscreenVulkanRunner::Draw(const OffscreenDraw& draw, OffscreenImage& image, std::string* error) {
    if (draw.width == 0 || draw.height == 0 || draw.fragment_spirv.empty()) {
        return Fail(error, "an offscreen draw needs a size and a fragment shader");
    }
    for (const OffscreenDrawPart& part : draw.parts) {
        // The position is tested first, so the subtractions cannot go below zero, and comparing
        // with the remaining space avoids an overflow in x + width. In an image 64 wide, a part at
        // x = 48 may be 16 wide but not 17.
        if (part.width == 0 || part.height == 0 || part.x >= draw.width || part.y >= draw.height ||
            part.width > draw.width - part.x || part.height > draw.height - part.y) {
            return Fail(error, "a part of an offscreen draw lies outside its image");
        }
        // Equality is allowed because 0 stands for the draw's own shaders: with two extra pairs
        // the valid numbers are 0, 1 and 2.
        if (part.shaders > draw.part_shaders.size()) {
            return Fail(error, "a part of an offscreen draw names shaders the draw does not have");
        }
    }
    const std::vector<std::byte> uniform_contents = UniformContents(draw);
    const State& state = *state_;
    const std::size_t pixel_size = draw.format == ColorFormat::Rgba8 ? 4 : 16;
    // Bytes of tightly packed pixels: 640 x 480 takes 1,228,800 bytes in Rgba8 and 4,915,200 in
    // the 16-byte formats.
    const VkDeviceSize image_bytes = VkDeviceSize{draw.width} * draw.height * pixel_size;
    DrawObjects objects;
    // The chain stops at the first failure, and its order matters: the descriptors need the
    // buffers and images, and the pipelines need the render pass and the pipeline layout.
    // DrawBindings is evaluated only when its turn comes, so the handles it copies exist by then.
    if (!CreateHostBuffer(state, std::max<VkDeviceSize>(16, uniform_contents.size()),
                          VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, uniform_contents, objects.uniform, error) ||
        !CreateHostBuffer(state, std::max<VkDeviceSize>(16, draw.storage_data.size()),
                          VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, draw.storage_data, objects.storage, error) ||
        !CreateHostBuffer(state, image_bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, {}, objects.readback, error) ||
        !CreateDrawBuffers(state, draw, objects, error) || !CreateInputImages(state, draw, objects, error) ||
        !CreateTarget(state, draw, objects, error) ||
        !CreateDescriptors(state, DrawBindings(draw, objects), objects.descriptors, error,
                           static_cast<std::uint32_t>(draw.push_constants.size())) ||
        !CreatePipelines(state, draw, objects, error) ||
        !SubmitAndWait(
            state, [&](VkCommandBuffer commands) { RecordDraw(draw, objects, commands); }, "the draw",
            objects.submission, error)) {
        return false;
    }
    image.width = draw.width;
    image.height = draw.height;
    image.format = draw.format;
    // The mapped memory holds the results now, because SubmitAndWait returns true only after the
    // fence was signalled and the recorded barrier released the writes to the host.
    const auto* pixels = static_cast<const std::byte*>(objects.readback.mapped);
    image.pixels.assign(pixels, pixels + image_bytes);
    const auto* storage = static_cast<const std::byte*>(objects.storage.mapped);
    // Returns the whole buffer, including the minimum size: a draw that supplied 4 bytes of
    // storage data gets 16 back. Callers should not expect the length they passed in.
    image.storage_data.assign(storage, storage + objects.storage.size);
    // `image` may be reused from an earlier draw, so the lists that are appended to or filled
    // conditionally are emptied first.
    image.guides.clear();
    for (const GuideObjects& guide : objects.guides) {
        const auto* bytes = static_cast<const std::byte*>(guide.readback.mapped);
        image.guides.emplace_back(bytes, bytes + guide.readback.size);
    }
    image.storage_image_texels.clear();
    if (draw.storage_image) {
        const auto* texels = static_cast<const std::uint32_t*>(objects.storage_image_readback.mapped);
        image.storage_image_texels.assign(texels, texels + draw.storage_image->texels.size());
    }
    return true;
}

// The compute counterpart of Draw: input at binding 0, output at binding 1, both as storage
// buffers in set 0. The output buffer starts as zeros, so bytes the shader does not write come
// back as 0. On failure `output` is left unchanged.
bool OffscreenVulkanRunner::Dispatch(const ComputeDispatch& dispatch, std::vector<std::byte>& output,
                                     std::string* error) {
    if (dispatch.group_count == 0 || dispatch.compute_spirv.empty()) {
        return Fail(error, "a compute dispatch needs a work-group count and a compute shader");
    }
    const State& state = *state_;
    DispatchObjects objects;
    if (!CreateHostBuffer(state, std::max<VkDeviceSize>(16, dispatch.input_data.size()),
                          VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, dispatch.input_data, objects.input, error) ||
        !CreateHostBuffer(state, std::max<VkDeviceSize>(16, dispatch.output_size), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                          {}, objects.output, error) ||
        !CreateDescriptors(
            state,
            {{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT, objects.input.buffer.get()},
             {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT, objects.output.buffer.get()}},
            objects.descriptors, error) ||
        !CreateComputePipeline(state, dispatch, objects, error) ||
        !SubmitAndWait(
            state, [&](VkCommandBuffer commands) { RecordDispatch(dispatch, objects, commands); }, "the dispatch",
            objects.submission, error)) {
        return false;
    }
    const auto* bytes = static_cast<const std::byte*>(objects.output.mapped);
    // Returns exactly the requested number of bytes, although the buffer has at least 16: an
    // output_size of 4 gives 4 bytes, and 0 gives an empty vector.
    output.assign(bytes, bytes + dispatch.output_size);
    return true;
}

}  // namespace wexor::test::vulkan
