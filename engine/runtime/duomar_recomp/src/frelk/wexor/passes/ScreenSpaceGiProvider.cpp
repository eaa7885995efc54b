/*
 * Runs a screen-space diffuse GI pass for several render targets and hands its result to the
 * effect graph's output image. Kernels are created once on a worker thread that Prepare starts and
 * then polls, while each target key gets its own instance with pass buffers and adapter descriptor
 * sets. Execute finds or creates the instance, configures it, moves the output to its write state,
 * records the work and moves the output to its final state. ClearOutput takes the same route to
 * write zeros, falling back to a small clear shader while the kernels are not ready. State holds
 * everything these calls share, including the last failure reason, the statistics and the barrier
 * log. Initialize must come first, and Shutdown waits for the worker before it releases anything.
 */
#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"
#include "frelk/wexor/passes/DiffuseGiAdapterShader.h"
#include "frelk/wexor/passes/ScreenSpaceGiOutputClear.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The plan's entry for the GI output when the graph manages it, else null.
const EffectPassOutputBarrier* OutputEntry(const EffectPassBarrierPlan& plan) {
    const EffectPassOutputBarrier* entry =
        plan.Valid() ? plan.Find(EffectResource::GlobalIlluminationDiffuse) : nullptr;
    // An entry without a resource or a write access is treated like a missing one, so callers need
    // a single null test before they use both accesses.
    if (entry == nullptr || entry->resource == EffectResource::None ||
        entry->writeAccess == ResourceAccess::Undefined) {
        return nullptr;
    }
    return entry;
}

// A complete single-mip binding with a storage view.
bool CompleteOutput(const NriEffectGraphTransientImageBinding& binding) {
    // Transition dereferences stateTracker unchecked and moves the image through that one tracker,
    // so a binding has to pass here before it gets there. Bindings with per-mip trackers are
    // turned away for the same reason.
    return binding.resource != EffectResource::None && binding.texture.image != VK_NULL_HANDLE &&
           binding.format != VK_FORMAT_UNDEFINED && binding.width != 0 && binding.height != 0 &&
           binding.mipCount != 0 && binding.layerCount != 0 && binding.usage != 0 && binding.stateTracker != nullptr &&
           binding.mipStateTrackers == nullptr && binding.slotIndex != kEffectTransientNoSlot &&
           binding.texture.storageView != VK_NULL_HANDLE;
}

// The clear kernel writes the output as an RGBA16F storage image in the general layout.
bool Clearable(const NriEffectGraphTransientImageBinding& binding, ResourceAccess writeAccess) {
    // These conditions mirror the shader's rgba16f declaration and the layout
    // ScreenSpaceGiOutputClear::Record writes into its descriptor. A change to either needs a
    // change here.
    return binding.format == VK_FORMAT_R16G16B16A16_SFLOAT && (binding.usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0 &&
           (writeAccess == ResourceAccess::ComputeStorage || writeAccess == ResourceAccess::ShaderStorage);
}

}  // namespace

namespace DiffuseGi = Renderer::DiffuseGi;

namespace {

// Once this many targets are held, InstanceFor has to retire one before it can add another.
constexpr std::size_t kInstancesKept = 3;
// Timings are printed when the pass's own frame count is a multiple of this, so the interval
// follows each instance and not the frame serial.
constexpr std::uint64_t kKernelTimingPeriod = 60;

// The pass writes the output itself and the provider moves it on: the states it is read in afterwards.
DiffuseGi::PassOutputAccess CallerOutputAccess() {
    DiffuseGi::PassOutputAccess access;
    access.illuminationLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    access.illuminationStage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    access.illuminationAccess = VK_ACCESS_SHADER_READ_BIT;
    // Copied from the illumination fields so that both outputs end in the same read state;
    // changing the lines above changes both.
    access.accessibilityLayout = access.illuminationLayout;
    access.accessibilityStage = access.illuminationStage;
    access.accessibilityAccess = access.illuminationAccess;
    access.callerTransitions = true;
    return access;
}

// Each recording starts from this state, so no image state is carried over between calls. An
// undefined layout lets earlier contents be discarded.
DiffuseGi::PassImageState FreshImageState() {
    return {VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0};
}

// Zero means no developer override. Otherwise the override wins over the quality setting, for
// every target.
std::uint32_t WorkFactor(std::uint32_t override, const GlobalIlluminationSettings& settings) {
    return override != 0 ? override : ScreenSpaceGiWorkFactor(settings.ScreenSpace.WorkScale);
}

}  // namespace

// All that belongs to one render target, found by its key. It has no destructor of its own to free
// the pool, so it must pass through DestroyInstance before it is dropped.
struct ScreenSpaceGiProvider::Instance {
    std::array<std::uint64_t, 3> key{};
    DiffuseGi::DiffuseGiPass pass;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    // One set per frame slot, so that writing the set for this frame leaves alone the one an
    // earlier frame may still be using.
    std::vector<VkDescriptorSet> descriptorSets;
    // The extent the pass last accepted in ConfigureInstance; the adapter parameters and the dump
    // are both taken from it.
    DiffuseGi::PassExtent extent;
    // Meaningful only while hasFrame is true. Together they tell Execute that this target already
    // has a result for the current frame and protect the instance from eviction.
    std::uint64_t lastFrame = 0;
    bool hasFrame = false;
    // Value of State::useStamp at the last lookup. A lower number means the instance has gone
    // unused for longer.
    std::uint64_t stamp = 0;
};

// The developer capture of the pass's input buffers: recorded on the frame's command buffer, written to files
// once the GPU is known to be past that frame, so the capture never waits for the GPU.
struct ScreenSpaceGiProvider::DumpState {
    // One pass buffer's place within the record's shared host buffer. The name becomes part of the
    // output file name.
    struct Copy {
        const char* name = "";
        DiffuseGi::PassResourceId resource = DiffuseGi::PassResourceId::Depth;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    // One captured frame waiting to be written. The handles are raw and nothing frees them
    // automatically, so a record has to go through Release before it is erased.
    struct Record {
        std::uint64_t frame = 0;
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
        std::vector<Copy> copies;
        DiffuseGi::PassExtent extent;
        DiffuseGi::DepthCamera camera;
        std::array<double, 9> rotation{};
        std::array<double, 3> translation{};
        bool cameraCut = false;
        std::array<float, 2> jitterUv{};
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    std::string path;
    std::uint64_t startFrame = 300;
    std::uint32_t count = 1;
    // Counts capture attempts, including those that failed, and is compared with count to decide
    // when to stop.
    std::uint32_t recorded = 0;
    std::vector<Record> records;

    // The one place a record's host copy is let go of.
    static void Release(VkDevice device, Record& record) {
        // Each handle is cleared as it goes, so the function also suits a record that was only
        // partly set up, and calling it twice does no harm. Unmapping comes before the memory is
        // freed.
        if (device == VK_NULL_HANDLE) {
            return;
        }
        if (record.mapped != nullptr) {
            vkUnmapMemory(device, record.memory);
            record.mapped = nullptr;
        }
        if (record.buffer != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device, record.buffer);
            record.buffer = VK_NULL_HANDLE;
        }
        if (record.memory != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device, record.memory);
            record.memory = VK_NULL_HANDLE;
        }
    }
};

// The provider's private data. The worker thread touches just the kernel objects, through shared
// pointers of its own; the remaining fields are used from the calling thread without locks.
struct ScreenSpaceGiProvider::State {
    bool kernelTiming = false;
    bool faceReceivers = false;
    std::uint32_t workFactorOverride = 0;
    std::unique_ptr<DumpState> dump;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // Not owned. A null pointer doubles as the sign that Initialize has not run, or that Shutdown
    // has.
    NriInteropContext* context = nullptr;
    std::uint32_t frameSlotCount = 2;
    std::shared_ptr<DiffuseGi::DiffuseGiKernels> kernels;
    std::shared_ptr<DiffuseGiAdapterKernel> adapterKernel;
    std::future<bool> preparation;
    // Set before the start is tried, so a start that fails is not repeated on the next Prepare.
    bool preparationStarted = false;
    // Turns true once the worker's success has been collected, not when the worker finishes. The
    // kernel objects are not used for rendering before that.
    bool ready = false;
    bool failed = false;
    std::vector<std::unique_ptr<Instance>> instances;
    // Grows by one with each instance lookup and serves as a clock for finding the least recently
    // used instance.
    std::uint64_t useStamp = 0;
    double workerMs = 0.0;
    double preparationMs = 0.0;
    std::string failureReason;  // why the preparation failed
    ScreenSpaceGiOutputClear clear;
    ScreenSpaceGiStats stats;
    // Restarted from the plan by each Execute and ClearOutput, so it describes the latest call
    // alone.
    EffectPassBarrierExecution barrierExecution;
    std::string reason = kNotInitialized;
    PrepareHook prepareHook;
    RecordHook executeHook;
    RecordHook clearHook;
    EnvironmentLookup environment;
    KernelCreateHook kernelCreateHook;

    // Returns false so that a failing step can store its reason and leave in one statement.
    bool Fail(std::string message) {
        reason = std::move(message);
        return false;
    }
    // A preparation failure: final until the next Initialize, and Prepare's reason from then on.
    bool FailPreparation(std::string message) {
        failed = true;
        // Copied first, because the message is moved away in the next statement. Prepare needs
        // this second copy once another failure has overwritten reason.
        failureReason = message;
        return Fail(std::move(message));
    }
    // A lookup installed by a test replaces the process environment completely; names it does not
    // know do not fall through to getenv.
    const char* Environment(const char* name) const { return environment ? environment(name) : std::getenv(name); }
    void ReadSwitches();
    bool StartPreparation();
    bool CollectPreparation();
    Instance* InstanceFor(const ScreenSpaceGiFrame& frame);
    bool ConfigureInstance(Instance& instance, const ScreenSpaceGiFrame& frame,
                           const GlobalIlluminationSettings& settings,
                           const NriEffectGraphTransientImageBinding& output);
    void DestroyInstance(Instance& instance);
    void UpdateStats();
    void RecordDump(VkCommandBuffer commandBuffer, Instance& instance, const ScreenSpaceGiFrame& frame,
                    const DiffuseGi::PassFrame& passFrame);
    void FinishDump(std::uint64_t frameSerial);
    void ReleaseDump();
    void CountPrivateTransitions(const DiffuseGi::PassBarrierRecord& record);
    bool EnsureClear();
    bool Transition(std::uint32_t frameSlot, const NriEffectGraphTransientImageBinding& binding, ResourceAccess access);
    void WaitForWorker();
};

void ScreenSpaceGiProvider::State::ReadSwitches() {
    // The switches go back to their defaults first, since a provider may be initialized again
    // under a different environment. The dump needs no reset here, as Shutdown has already dropped
    // it.
    kernelTiming = false;
    faceReceivers = false;
    workFactorOverride = 0;
    const auto is = [](const char* value, const char* expected) {
        return value != nullptr && std::strcmp(value, expected) == 0;
    };
    kernelTiming = is(Environment("WEXOR_GRAPHICS_SSGI_KERNEL_TIMING"), "1");
    faceReceivers = is(Environment("WEXOR_GRAPHICS_SSGI_RECEIVERS"), "face");
    const char* factor = Environment("WEXOR_GRAPHICS_SSGI_WORK_FACTOR");
    // Exactly these three strings count. Anything else, such as \"02\" or \"3\", leaves the
    // override at zero and the setting in charge. The digit subtraction relies on the text being
    // one character long.
    if (is(factor, "1") || is(factor, "2") || is(factor, "4")) {
        workFactorOverride = static_cast<std::uint32_t>(factor[0] - '0');
    }
    const char* dumpPath = Environment("WEXOR_GRAPHICS_SSGI_DUMP");
    if (dumpPath != nullptr && dumpPath[0] != '\0') {
        // The dump object exists only when a path was given, so testing the pointer is how other
        // code asks whether capturing is on.
        dump = std::make_unique<DumpState>();
        dump->path = dumpPath;
        const char* frame = Environment("WEXOR_GRAPHICS_SSGI_DUMP_FRAME");
        if (frame != nullptr && frame[0] != '\0') {
            // Text that is not a number parses as 0, which makes the capture begin with the first
            // frame that qualifies.
            dump->startFrame = std::strtoull(frame, nullptr, 10);
        }
        const char* count = Environment("WEXOR_GRAPHICS_SSGI_DUMP_COUNT");
        if (count != nullptr && count[0] != '\0') {
            const unsigned long value = std::strtoul(count, nullptr, 10);
            // Zero and unreadable text both become one frame. Large values are capped because
            // unsigned long may be wider than the 32-bit counter.
            dump->count = value < 2 ? 1u : static_cast<std::uint32_t>(std::min<unsigned long>(value, UINT32_MAX));
        }
    }
    if (kernelTiming || workFactorOverride != 0 || faceReceivers || dump) {
        std::fprintf(stderr,
                     "KESTROWE_SCREEN_SPACE_GI developer kernel_timing=%d work_factor=%u dump=%s frame=%llu "
                     "receivers=%s\n",
                     kernelTiming ? 1 : 0, workFactorOverride, dump ? dump->path.c_str() : "-",
                     static_cast<unsigned long long>(dump ? dump->startFrame : 0), faceReceivers ? "face" : "shading");
    }
}

// Copies the pass's input buffers into one host-visible buffer on the frame's own command buffer.
// Nothing is read back here: the record waits in dump->records until FinishDump finds it old
// enough. Execute calls it after the pass has been recorded, so the buffers are filled by the time
// the copies run.
void ScreenSpaceGiProvider::State::RecordDump(VkCommandBuffer commandBuffer, Instance& instance,
                                              const ScreenSpaceGiFrame& frame, const DiffuseGi::PassFrame& passFrame) {
    // Counted before anything can fail, so a device without suitable memory costs count attempts
    // and not one in each later frame.
    ++dump->recorded;
    struct Dumped {
        const char* name;
        DiffuseGi::PassResourceId resource;
    };
    static constexpr Dumped kDumped[] = {
        {"depth", DiffuseGi::PassResourceId::Depth},       {"class", DiffuseGi::PassResourceId::Class},
        {"radiance", DiffuseGi::PassResourceId::Radiance}, {"normal", DiffuseGi::PassResourceId::Normal},
        {"motion", DiffuseGi::PassResourceId::Motion},     {"shading", DiffuseGi::PassResourceId::ShadingNormal},
    };
    DumpState::Record record;
    std::uint64_t total = 0;
    for (const Dumped& dumped : kDumped) {
        const DiffuseGi::DiffuseGiBuffer buffer = instance.pass.Buffer(dumped.resource);
        // A buffer the current settings do not use is left out, and no file is written for it.
        if (buffer.buffer == VK_NULL_HANDLE || buffer.size == 0) {
            continue;
        }
        record.copies.push_back({dumped.name, dumped.resource, total, buffer.size});
        // Rounds each size up to a multiple of 256: a buffer of 1000 bytes takes 1024, so the next
        // copy starts at offset 1024. The copy itself keeps the true size.
        total += (buffer.size + 255) / 256 * 256;
    }
    if (total == 0) {
        return;
    }
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = total;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &bufferInfo, nullptr, &record.buffer) != VK_SUCCESS) {
        record.buffer = VK_NULL_HANDLE;
        return;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, record.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    // Coherent memory is required so that FinishDump can read the mapping without invalidating it
    // first.
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    std::uint32_t type = UINT32_MAX;
    for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (properties.memoryTypes[i].propertyFlags & kHost) == kHost) {
            type = i;
            break;
        }
    }
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = type;
    // The order matters, as each step needs the one before it, and an unmatched memory type stops
    // the chain before any allocation. Whatever did succeed is undone by Release below.
    const bool hosted = type != UINT32_MAX &&
                        vkAllocateMemory(device, &allocation, nullptr, &record.memory) == VK_SUCCESS &&
                        vkBindBufferMemory(device, record.buffer, record.memory, 0) == VK_SUCCESS &&
                        vkMapMemory(device, record.memory, 0, VK_WHOLE_SIZE, 0, &record.mapped) == VK_SUCCESS;
    if (!hosted) {
        std::fprintf(stderr, "KESTROWE_SCREEN_SPACE_GI dump failed: host memory\n");
        DumpState::Release(device, record);
        return;
    }
    // The copies must wait for the compute work just recorded, which may still be writing these
    // buffers.
    VkMemoryBarrier before{};
    before.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    before.srcAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    before.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                         &before, 0, nullptr, 0, nullptr);
    for (const DumpState::Copy& copy : record.copies) {
        const VkBufferCopy region{0, copy.offset, copy.size};
        vkCmdCopyBuffer(commandBuffer, instance.pass.Buffer(copy.resource).buffer, record.buffer, 1, &region);
    }
    // Makes the copied bytes visible to host reads. It does not make the CPU wait; the frame count
    // in FinishDump does that.
    VkMemoryBarrier after{};
    after.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    after.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    after.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &after, 0,
                         nullptr, 0, nullptr);
    // Everything the description file needs is copied now, because by the time it is written the
    // instance may have another extent or may be gone.
    record.frame = frame.frameSerial;
    record.extent = instance.extent;
    record.camera = passFrame.camera;
    record.rotation = passFrame.cameraToPrevious.rotation;
    record.translation = passFrame.cameraToPrevious.translation;
    record.cameraCut = passFrame.resetHistory;
    record.jitterUv = frame.jitterUv;
    record.width = frame.width;
    record.height = frame.height;
    dump->records.push_back(std::move(record));
}

// Writes and frees the records that are old enough and leaves the others for a later call. Execute
// calls it once the kernels are ready, so pending records move forward only while Execute keeps
// being called.
void ScreenSpaceGiProvider::State::FinishDump(std::uint64_t frameSerial) {
    if (!dump) {
        return;
    }
    auto& records = dump->records;
    for (auto it = records.begin(); it != records.end();) {
        DumpState::Record& record = *it;
        // By then the GPU has finished the frame the copies were recorded in.
        if (frameSerial < record.frame + frameSlotCount + 1) {
            // With two frame slots, a record from frame 300 is held until the serial reaches 303.
            ++it;
            continue;
        }
        // A single capture goes straight into the given directory. With several, each frame gets a
        // subdirectory such as f300, so that the files do not overwrite each other.
        const std::filesystem::path dir =
            dump->count < 2 ? std::filesystem::path(dump->path)
                            : std::filesystem::path(dump->path) / ("f" + std::to_string(record.frame));
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        bool written = !error;
        if (written) {
            for (const DumpState::Copy& copy : record.copies) {
                std::ofstream file(dir / (std::string("ssgi_") + copy.name + ".bin"),
                                   std::ios::binary | std::ios::trunc);
                file.write(static_cast<const char*>(record.mapped) + copy.offset,
                           static_cast<std::streamsize>(copy.size));
                written = written && file.good();
            }
            std::array<char, 2048> json{};
            const DiffuseGi::DepthCamera& c = record.camera;
            const auto& r = record.rotation;
            const auto& t = record.translation;
            // Seventeen significant digits let a double survive the trip through text unchanged,
            // and nine do the same for a float.
            const int length = std::snprintf(
                json.data(), json.size(),
                "{\n  \"frame\": %llu,\n  \"guide\": [%u, %u],\n  \"buffer\": [%u, %u],\n  \"work_factor\": %u,\n"
                "  \"work_phase\": %u,\n  \"encoding\": %d,\n  \"near\": %.9g,\n  \"far\": %.9g,\n"
                "  \"view_x\": [%.17g, %.17g, %.17g],\n  \"view_y\": [%.17g, %.17g, %.17g],\n"
                "  \"jitter_uv\": [%.9g, %.9g],\n  \"camera_cut\": %d,\n"
                "  \"current_to_previous_r\": [%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g],\n"
                "  \"current_to_previous_t\": [%.17g, %.17g, %.17g]\n}\n",
                static_cast<unsigned long long>(record.frame), record.width, record.height, record.extent.width,
                record.extent.height, record.extent.workScale, record.extent.workPhase, static_cast<int>(c.Encoding),
                c.Near, c.Far, c.Ax, c.Bx, c.Cx, c.Ay, c.By, c.Cy, static_cast<double>(record.jitterUv[0]),
                static_cast<double>(record.jitterUv[1]), record.cameraCut ? 1 : 0, r[0], r[1], r[2], r[3], r[4], r[5],
                r[6], r[7], r[8], t[0], t[1], t[2]);
            std::ofstream file(dir / "ssgi_dump.json", std::ios::binary | std::ios::trunc);
            // snprintf returns the length the full text would have had, or a negative number on
            // error, so the value is clamped to what the array can hold.
            file.write(json.data(), std::clamp<std::streamsize>(length, 0, json.size() - 1));
            written = written && length > 0 && file.good();
        }
        std::fprintf(stderr, "KESTROWE_SCREEN_SPACE_GI dump frame=%llu work=%ux%u factor=%u written=%d dir=%s\n",
                     static_cast<unsigned long long>(record.frame), record.extent.width, record.extent.height,
                     record.extent.workScale, written ? 1 : 0, dir.string().c_str());
        // Released whether or not the files could be written; a failed write is reported above and
        // not tried again.
        DumpState::Release(device, record);
        it = records.erase(it);
    }
}

// Frees captures that were not written yet without saving them. The GPU must be finished with
// their buffers by now.
void ScreenSpaceGiProvider::State::ReleaseDump() {
    if (!dump) {
        return;
    }
    for (DumpState::Record& record : dump->records) {
        DumpState::Release(device, record);
    }
    dump.reset();
}

std::uint32_t ScreenSpaceGiWorkFactor(GlobalIlluminationResolution workScale) {
    // Any scale other than Quarter is treated as half resolution.
    return workScale == GlobalIlluminationResolution::Quarter ? 4u : 2u;
}

// Translates the user settings into the pass's own, starting from its defaults so that fields not
// named here keep them. The memory estimate uses it too, which keeps the estimate in line with
// what ConfigureInstance asks for.
DiffuseGi::PassSettings ScreenSpaceGiPassSettings(const GlobalIlluminationSettings& settings) {
    const ScreenSpaceGlobalIlluminationSettings& ssgi = settings.ScreenSpace;
    DiffuseGi::PassSettings pass = DiffuseGi::DefaultPassSettings();
    pass.gather.Radius = static_cast<double>(ssgi.Radius);
    pass.gather.Thickness = static_cast<double>(ssgi.Thickness);
    pass.gather.Sections = ssgi.Sections;
    pass.gather.Sectors = ssgi.Sectors;
    pass.gather.Candidates = ssgi.RadialCandidates;
    // Fixed here and not offered as a user setting.
    pass.gather.RadialExponent = 1.5;
    pass.temporal.enabled = ssgi.Temporal;
    // Moving surfaces are told by the reprojection alone: the guide motion is not precise enough to judge.
    pass.temporal.movingFlow = std::numeric_limits<double>::infinity();
    pass.filter.levels = ssgi.FilterLevels;
    // On by default for each configuration; ConfigureInstance switches it off again when the face
    // receiver switch is set.
    DiffuseGi::SetPassShadingNormals(pass, true);
    // Validation composes the plain bounce, so it keeps the pass's own limit.
    if (ssgi.HighlightClamp > 0.0f && !ssgi.Validation) {
        pass.outputLimit = static_cast<double>(ssgi.HighlightClamp);
    }
    return pass;
}

// Estimates the memory for one target without touching a device: the planned pass buffers plus
// eight bytes for each full-size pixel. The developer override of the work factor is not
// considered.
std::uint64_t ScreenSpaceGiSurfaceBytes(std::uint32_t width, std::uint32_t height,
                                        const GlobalIlluminationSettings& settings) {
    const DiffuseGi::PassExtent extent =
        DiffuseGi::MakeWorkScaleExtent(width, height, ScreenSpaceGiWorkFactor(settings.ScreenSpace.WorkScale));
    const DiffuseGi::PassResourcePlan plan =
        DiffuseGi::PlanPassResources(extent, ScreenSpaceGiPassSettings(settings), DiffuseGi::PassInputLayout{}, 256);
    // Widening the width first keeps the product in 64 bits. At 1920x1080 this term is 16,588,800
    // bytes.
    return plan.PassBytes() + std::uint64_t{width} * height * 8;
}

ScreenSpaceGiProvider::ScreenSpaceGiProvider() : state_(std::make_unique<State>()) {}

ScreenSpaceGiProvider::~ScreenSpaceGiProvider() {
    Shutdown();
}

bool ScreenSpaceGiProvider::Supported(VkPhysicalDevice physicalDevice, std::string& reason) {
    return Renderer::DiffuseGi::DiffuseGiPassSupported(physicalDevice, reason);
}

// Stores the handles and reads the developer switches; no pipeline is created here, so success
// says nothing about whether the pass is supported. The context is kept by pointer and has to
// outlive the provider or its Shutdown.
bool ScreenSpaceGiProvider::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context,
                                       std::uint32_t frameSlots) {
    // Runs first because it releases objects through the old device handle, which is replaced just
    // below.
    Shutdown();
    State& s = *state_;
    s.physicalDevice = physicalDevice;
    s.device = device;
    s.context = &context;
    // Zero slots are raised to one, since descriptor pools and sets are sized by this number and
    // the slot modulo in Execute divides by it.
    s.frameSlotCount = frameSlots < 2 ? 1 : frameSlots;
    s.reason = kPipelinesNotCreated;
    s.ReadSwitches();
    return true;
}

// Meant to be called again and again: the first call starts the work, later ones poll it, and it
// returns true once everything is ready. It does not wait for the worker. After a failure it keeps
// returning false until the next Initialize.
bool ScreenSpaceGiProvider::Prepare() {
    State& s = *state_;
    if (s.prepareHook) {
        return s.prepareHook(s.reason);
    }
    if (s.ready) {
        return true;
    }
    if (s.context == nullptr) {
        return false;
    }
    if (s.failed) {
        // An Execute failure may have replaced the reason since; Prepare answers for the preparation.
        s.reason = s.failureReason;
        return false;
    }
    if (!s.preparationStarted) {
        s.preparationStarted = true;
        if (!s.StartPreparation()) {
            return false;
        }
    }
    return s.CollectPreparation();
}

// On the calling thread: the support check and the SPIR-V of the GI kernels and the adapter (answered from the
// shader cache when it holds them); both kernel sets are then created on a thread of their own.
bool ScreenSpaceGiProvider::State::StartPreparation() {
    const Clock::time_point start = Clock::now();
    std::string support;
    if (!DiffuseGi::DiffuseGiPassSupported(physicalDevice, support)) {
        return FailPreparation(support);
    }
    std::string error;
    DiffuseGi::PassKernelSpirv modules;
    std::vector<std::uint32_t> spirv;
    try {
        // Resolving can fail in two ways, by filling error or by throwing. Both end in the same
        // string, so there is one failure path after the block.
        modules = DiffuseGi::DiffuseGiKernels::Resolve(context->passShaderCompiler, error);
        if (error.empty()) {
            spirv = context->passShaderCompiler.Resolve(BuildDiffuseGiAdapterShader(), Renderer::SpirvStage::Compute,
                                                        kDiffuseGiAdapterShaderName, {});
            if (spirv.empty()) {
                error = "the adapter shader produced no SPIR-V";
            }
        }
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    if (!error.empty()) {
        return FailPreparation("kernels unavailable: " + error);
    }
    // Shared with the worker's closure, so the objects stay alive for as long as either side holds
    // them.
    kernels = std::make_shared<DiffuseGi::DiffuseGiKernels>();
    adapterKernel = std::make_shared<DiffuseGiAdapterKernel>();
    const DiffuseGi::PassDevice passDevice{physicalDevice, device, VK_NULL_HANDLE};
    // The closure owns copies of all it needs, including the test hook, and does not touch State.
    // Changing the hook after this point has no effect on the running creation.
    preparation =
        std::async(std::launch::async, [passDevice, gi = kernels, adapter = adapterKernel, modules = std::move(modules),
                                        words = std::move(spirv), create = kernelCreateHook] {
            const bool created = create ? create(*gi, passDevice, modules) : gi->Create(passDevice, modules);
            // The adapter is not attempted when the GI kernels failed. CollectPreparation relies
            // on this order to tell which of the two went wrong.
            return created && adapter->Create(passDevice.device, words);
        });
    reason = kCreatingPipelines;
    // Measures the time spent on the calling thread, including shader resolution, and not the
    // pipeline creation on the worker.
    preparationMs = MillisecondsSince(start);
    return true;
}

// Polls the worker without waiting; what it threw ends the preparation like any other creation failure.
bool ScreenSpaceGiProvider::State::CollectPreparation() {
    // The future is empty before a start and after its result has been taken, so the stored flag
    // answers instead.
    if (!preparation.valid()) {
        return ready;
    }
    if (preparation.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // Uses Fail and not FailPreparation, because still being busy is a passing state and the
        // next Prepare has to poll again.
        return Fail(kCreatingPipelines);
    }
    bool created = false;
    try {
        // get hands over the result, rethrows what the worker threw, and leaves the future empty.
        created = preparation.get();
    } catch (const std::exception& exception) {
        return FailPreparation(std::string(kPipelineCreationFailed) + exception.what());
    } catch (...) {
        return FailPreparation(std::string(kPipelineCreationFailed) + "unknown exception");
    }
    if (!created) {
        // Kernels that report ready in spite of a failed result mean the adapter was the one that
        // failed; otherwise the kernels carry their own error text.
        const bool kernelsCreated = kernels->ready.load(std::memory_order_acquire);
        return FailPreparation(std::string(kPipelineCreationFailed) +
                               (kernelsCreated ? std::string("adapter kernel") : kernels->error));
    }
    ready = true;
    reason.clear();
    workerMs = kernels->createMs + adapterKernel->CreationMilliseconds();
    const auto gather = static_cast<std::size_t>(DiffuseGi::PassKernel::Gather);
    const auto upsample = static_cast<std::size_t>(DiffuseGi::PassKernel::Upsample);
    std::fprintf(stderr,
                 "KESTROWE_SCREEN_SPACE_GI pipelines_ready=1 worker_ms=%.1f gather_ms=%.1f upsample_ms=%.1f "
                 "adapter_ms=%.1f frame_ms=%.2f\n",
                 workerMs, kernels->kernelMs[gather], kernels->kernelMs[upsample],
                 adapterKernel->CreationMilliseconds(), preparationMs);
    return true;
}

// Returns the instance for the frame's target key, creating it when needed and retiring an old one
// when the list is full. The pointer stays valid as the list grows, because the instances are held
// by unique_ptr, but ends with the instance's eviction. Null means that nothing could be evicted
// or that creation failed.
ScreenSpaceGiProvider::Instance* ScreenSpaceGiProvider::State::InstanceFor(const ScreenSpaceGiFrame& frame) {
    for (const std::unique_ptr<Instance>& instance : instances) {
        if (instance->key == frame.targetKey) {
            instance->stamp = ++useStamp;
            return instance.get();
        }
    }
    if (instances.size() >= kInstancesKept) {
        // The least recently used target that has not produced output this frame: that output is still read.
        auto victim = instances.end();
        for (auto it = instances.begin(); it != instances.end(); ++it) {
            const Instance& candidate = **it;
            if (candidate.hasFrame && candidate.lastFrame == frame.frameSerial) {
                continue;
            }
            // Picks the lowest stamp among those allowed. With stamps 4, 7 and 5, where the first
            // already produced output this frame, the one with 5 goes.
            if (victim == instances.end() || candidate.stamp < (*victim)->stamp) {
                victim = it;
            }
        }
        // Recorded work has to complete before the victim's buffers and descriptor pool are
        // destroyed, since earlier commands may still refer to them.
        if (victim == instances.end() || !context->CompleteRecordedWork()) {
            return nullptr;
        }
        DestroyInstance(**victim);
        instances.erase(victim);
        ++stats.instancesRetired;
    }
    auto instance = std::make_unique<Instance>();
    instance->key = frame.targetKey;
    instance->stamp = ++useStamp;
    if (!instance->pass.Initialize(DiffuseGi::PassDevice{physicalDevice, device, VK_NULL_HANDLE}, kernels)) {
        Fail(instance->pass.UnavailableReason());
        return nullptr;
    }
    // The counts are per set, multiplied by the number of sets. Two frame slots give 10 sampled
    // images, 16 storage buffers and at most 2 sets. If the adapter's set layout grows, these must
    // grow with it.
    const std::array<VkDescriptorPoolSize, 2> sizes{{
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 5 * frameSlotCount},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8 * frameSlotCount},
    }};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = frameSlotCount;
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    if (vkCreateDescriptorPool(device, &poolInfo, nullptr, &instance->descriptorPool) != VK_SUCCESS) {
        instance->descriptorPool = VK_NULL_HANDLE;
        instance->pass.Shutdown();
        Fail("adapter descriptor pool");
        return nullptr;
    }
    const std::vector<VkDescriptorSetLayout> layouts(frameSlotCount, adapterKernel->SetLayout());
    VkDescriptorSetAllocateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    setInfo.descriptorPool = instance->descriptorPool;
    setInfo.descriptorSetCount = frameSlotCount;
    setInfo.pSetLayouts = layouts.data();
    instance->descriptorSets.assign(frameSlotCount, VK_NULL_HANDLE);
    if (vkAllocateDescriptorSets(device, &setInfo, instance->descriptorSets.data()) != VK_SUCCESS) {
        // The pool already exists at this point, so the instance needs the full teardown and not
        // just the pass's Shutdown.
        DestroyInstance(*instance);
        Fail("adapter descriptor sets");
        return nullptr;
    }
    instance->pass.SetKernelTiming(kernelTiming);
    // Added after every step has succeeded, so the list holds no half-built instances.
    instances.push_back(std::move(instance));
    ++stats.instancesCreated;
    std::fprintf(stderr, "KESTROWE_SCREEN_SPACE_GI frame=%llu instances_created=%llu retired=%llu\n",
                 static_cast<unsigned long long>(frame.frameSerial),
                 static_cast<unsigned long long>(stats.instancesCreated),
                 static_cast<unsigned long long>(stats.instancesRetired));
    return instances.back().get();
}

// Brings an instance in line with the current size, settings and output image. An available pass
// that can keep its resources is updated directly. One that must replace them first waits for
// recorded work, and one not yet available is configured for the first time.
bool ScreenSpaceGiProvider::State::ConfigureInstance(Instance& instance, const ScreenSpaceGiFrame& frame,
                                                     const GlobalIlluminationSettings& settings,
                                                     const NriEffectGraphTransientImageBinding& output) {
    const DiffuseGi::PassExtent extent =
        DiffuseGi::MakeWorkScaleExtent(frame.width, frame.height, WorkFactor(workFactorOverride, settings));
    DiffuseGi::PassSettings passSettings = ScreenSpaceGiPassSettings(settings);
    if (faceReceivers) {
        DiffuseGi::SetPassShadingNormals(passSettings, false);
    }
    const DiffuseGi::PassInputLayout layout{};
    DiffuseGi::PassOutputs outputs;
    outputs.illuminationImage = output.texture.image;
    outputs.illuminationView = output.texture.storageView;
    outputs.illuminationFormat = output.format;
    outputs.illuminationWidth = output.width;
    outputs.illuminationHeight = output.height;
    const Clock::time_point start = Clock::now();
    if (instance.pass.Available()) {
        if (!instance.pass.ReplacesResources(extent, passSettings, layout, outputs)) {
            // No wait is needed on this path because the pass has said it will not replace its
            // resources. hasFrame survives too, so a second use in the same frame can still
            // republish.
            if (instance.pass.Configure(extent, passSettings, layout, outputs)) {
                instance.extent = extent;
                return true;
            }
            return Fail(instance.pass.UnavailableReason());
        }
        // The buffers the GPU may still read are about to go.
        if (!context->CompleteRecordedWork()) {
            return Fail("recorded work did not complete");
        }
        // The result lived in the buffers being replaced, so Execute must compute a new one even
        // within the same frame.
        instance.hasFrame = false;
        ++stats.reconfigurations;
    }
    if (!instance.pass.Configure(extent, passSettings, layout, outputs)) {
        return Fail(instance.pass.UnavailableReason());
    }
    // Covers the wait for recorded work as well as the allocation, and is left alone when the
    // resources were kept.
    stats.allocationMs = MillisecondsSince(start);
    instance.extent = extent;
    return true;
}

// Releases what the instance owns but leaves it in the list; the caller removes it. No wait
// happens here, so the GPU must already be done with it.
void ScreenSpaceGiProvider::State::DestroyInstance(Instance& instance) {
    instance.pass.Shutdown();
    if (instance.descriptorPool != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, instance.descriptorPool);  // its sets go with it
        instance.descriptorPool = VK_NULL_HANDLE;
    }
    instance.descriptorSets.clear();
}

void ScreenSpaceGiProvider::State::UpdateStats() {
    stats.instanceCount = static_cast<std::uint32_t>(instances.size());
    // Added up afresh each time, so the total cannot drift when instances are retired or resized.
    stats.bufferBytes = 0;
    for (const std::unique_ptr<Instance>& instance : instances) {
        stats.bufferBytes += instance->pass.Stats().allocatedBytes;
    }
}

void ScreenSpaceGiProvider::State::CountPrivateTransitions(const DiffuseGi::PassBarrierRecord& record) {
    // The pass's own output transitions are logged as private, which keeps them apart from the two
    // graph transitions that Transition logs.
    for (std::uint32_t i = 0; i < record.outputTransitions; ++i) {
        barrierExecution.RecordPrivateTransition(
            ResourceTransition{0, {ResourceAccess::ComputeStorage, 0}, {ResourceAccess::ShaderRead, 0}});
    }
}

// Creates the clear pipeline the first time it is needed. A failure is not remembered, so the next
// call tries again, unlike a failed kernel preparation.
bool ScreenSpaceGiProvider::State::EnsureClear() {
    if (clear.Valid()) {
        return true;
    }
    std::vector<std::uint32_t> spirv;
    try {
        spirv = context->passShaderCompiler.Resolve(ScreenSpaceGiClearShader(), Renderer::SpirvStage::Compute,
                                                    kScreenSpaceGiClearShaderName, {});
    } catch (const std::exception&) {
        return false;
    }
    // An empty module needs no check here, since Create rejects it.
    return clear.Create(device, spirv, frameSlotCount);
}

// Moves the whole output image to a new access through the graph's tracker: plan, record the
// barrier, then commit. The binding must have passed CompleteOutput.
bool ScreenSpaceGiProvider::State::Transition(std::uint32_t frameSlot,
                                              const NriEffectGraphTransientImageBinding& binding,
                                              ResourceAccess access) {
    const auto key = reinterpret_cast<std::uint64_t>(binding.texture.image);
    const ResourceTransition transition = binding.stateTracker->PlanTransition(key, {access, 0});
    // If the barrier cannot be recorded, the tracker is left uncommitted and still describes the
    // state the image is really in.
    if (!NriInteropAccess::CmdTextureBarrier(*context, frameSlot, binding.texture.image, transition)) {
        return false;
    }
    barrierExecution.RecordGraphTransition(transition);
    binding.stateTracker->Commit(transition);
    return true;
}

// Blocks until the worker has finished. Taking the result also empties the future, so a second
// Shutdown has nothing to wait for.
void ScreenSpaceGiProvider::State::WaitForWorker() {
    if (preparation.valid()) {
        preparation.wait();
        try {
            preparation.get();
        } catch (const std::exception&) {
            // The provider is going away; what the worker threw no longer matters.
        }
    }
}

void ScreenSpaceGiProvider::ResetHistory() {
    State& s = *state_;
    for (const std::unique_ptr<Instance>& instance : s.instances) {
        instance->pass.ResetHistory();
        // Without this, a second Execute in the same frame would republish the result made before
        // the reset.
        instance->hasFrame = false;
    }
    ++s.stats.historyResets;
}

// Records one frame of GI for one target. True means that the work was recorded and the output
// reached its final access. On false the output must not be taken as filled, and ClearOutput is
// the way to give it defined contents.
bool ScreenSpaceGiProvider::Execute(VkCommandBuffer commandBuffer, const ScreenSpaceGiFrame& frame,
                                    const GlobalIlluminationSettings& settings,
                                    const NriEffectGraphTransientImageBinding& output,
                                    const EffectPassBarrierPlan& plan) {
    State& s = *state_;
    // Started before any early return, so LastBarrierExecution does not show the previous call's
    // transitions after a failure.
    s.barrierExecution = plan.BeginExecution(1);
    if (s.executeHook) {
        return s.executeHook(frame, output, s.reason);
    }
    if (!Prepare()) {
        return false;  // the reason is Prepare's
    }
    s.FinishDump(frame.frameSerial);
    const EffectPassOutputBarrier* entry = OutputEntry(plan);
    if (entry == nullptr || !CompleteOutput(output) || frame.camera == nullptr || frame.temporalView == nullptr) {
        return s.Fail(kOutputUndeclared);
    }
    Instance* instance = s.InstanceFor(frame);
    if (instance == nullptr || !s.ConfigureInstance(*instance, frame, settings, output)) {
        return false;
    }
    // Evaluated after ConfigureInstance, which clears hasFrame when it replaces the buffers;
    // testing earlier could republish a result that no longer exists.
    const bool republish = instance->hasFrame && instance->lastFrame == frame.frameSerial;
    if (!s.Transition(frame.frameSlot, output, entry->writeAccess)) {
        return s.Fail("output transition failed");
    }
    DiffuseGi::PassImageState illumination = FreshImageState();
    DiffuseGi::PassImageState accessibility = FreshImageState();
    const DiffuseGi::PassOutputAccess access = CallerOutputAccess();
    DiffuseGi::PassBarrierRecord record;
    bool done = false;
    if (republish) {
        // A second use of this target in one frame: the result of the first is still current.
        done = instance->pass.RepublishOutputs(commandBuffer, illumination, accessibility, access, record);
        s.stats.republications += done ? 1 : 0;
    } else {
        const DiffuseGi::DepthCamera camera =
            DiffuseGiGuideCamera(*frame.camera, frame.surfaceCoordinates, frame.depthEncodingFlag, frame.jitterUv);
        // The shading normal buffer exists only under some settings, so the adapter is told
        // whether there is one to fill.
        const bool shading = instance->pass.Buffer(DiffuseGi::PassResourceId::ShadingNormal).buffer != VK_NULL_HANDLE;
        const DiffuseGiAdapterParams params = MakeDiffuseGiAdapterParams(instance->extent, camera, shading);
        DiffuseGi::PassFrame passFrame;
        passFrame.camera = camera;
        passFrame.normalSource = DiffuseGi::GeometricNormalSource::RendererFaceNormals;
        passFrame.frameIndex = frame.frameSerial;
        passFrame.viewId = 0;
        passFrame.preExposure = 1.0;
        // Converts the jitter from UV units to pixels of the guide images: 0.00025 at a width of
        // 1920 is 0.48 pixels.
        passFrame.jitter = {static_cast<double>(frame.jitterUv[0]) * frame.width,
                            static_cast<double>(frame.jitterUv[1]) * frame.height};
        passFrame.motionDirection = 1;
        passFrame.motionUnits = 1;
        passFrame.jitterConvention = 1;
        passFrame.reprojection = DiffuseGi::FlowAndDepth;
        passFrame.hasSurfaceIds = false;
        // Starts as a cut and is cleared only when history is allowed and a valid transform to the
        // previous view was found. A missing transform therefore resets the history instead of
        // reprojecting with a wrong one.
        bool cameraCut = true;
        if (frame.historyValid && !frame.historyReset) {
            const DiffuseGiCurrentToPreviousTransform motion =
                DiffuseGiCurrentToPrevious(frame.camera->projection, *frame.temporalView);
            if (motion.valid) {
                passFrame.cameraToPrevious.rotation = motion.rotation;
                passFrame.cameraToPrevious.translation = motion.translation;
                cameraCut = false;
            } else {
                // Counts the frames that asked for history but had no usable transform; requested
                // resets are not included.
                ++s.stats.historyUnavailable;
            }
        }
        passFrame.resetHistory = cameraCut;
        // The modulo keeps the index inside the array when the caller's slot number exceeds the
        // configured count.
        const VkDescriptorSet set = instance->descriptorSets[frame.frameSlot % instance->descriptorSets.size()];
        // The adapter comes first because it fills the pass's inputs from the guide views. If it
        // fails, the pass is not recorded at all.
        done = RecordDiffuseGiAdapter(s.device, commandBuffer, *s.adapterKernel, set, frame.guideViews, instance->pass,
                                      params) &&
               instance->pass.Execute(commandBuffer, passFrame, illumination, accessibility, access, record);
        if (done) {
            // Placed after a successful recording, so frames that failed do not use up the capture
            // count, and republished frames are not captured.
            if (s.dump && s.dump->recorded < s.dump->count && frame.frameSerial >= s.dump->startFrame) {
                s.RecordDump(commandBuffer, *instance, frame, passFrame);
            }
            const DiffuseGi::PassStats& passStats = instance->pass.Stats();
            const DiffuseGi::PassKernelTimings& timings = instance->pass.LastKernelTimings();
            if (s.kernelTiming && passStats.frames % kKernelTimingPeriod == 0 && timings.valid) {
                const auto& ms = timings.kernelMs;
                std::fprintf(stderr,
                             "KESTROWE_SCREEN_SPACE_GI kernel_ms frame=%llu total=%.3f normal=%.3f level0=%.3f "
                             "reduce=%.3f gather=%.3f pack=%.3f temporal=%.3f filter=%.3f output=%.3f "
                             "upsample=%.3f\n",
                             static_cast<unsigned long long>(frame.frameSerial), timings.totalMs, ms[0], ms[1], ms[2],
                             ms[3], ms[4], ms[5], ms[6], ms[7], ms[8]);
            }
            // Set on success alone; a failed frame must not be republished by a second use of the
            // target.
            instance->lastFrame = frame.frameSerial;
            instance->hasFrame = true;
            ++s.stats.executions;
            s.stats.lastReset = passStats.lastReasons;
            s.stats.resetFrames += passStats.lastReasons != 0 ? 1 : 0;
        } else {
            const std::string& passReason = instance->pass.UnavailableReason();
            // An empty reason from the pass means it has no complaint of its own, so the adapter's
            // inputs are named as the cause.
            s.Fail(passReason.empty() ? kAdapterInputsUnavailable : passReason);
        }
    }
    s.CountPrivateTransitions(record);
    // Done even when the recording failed, because the output has already been moved to its write
    // access and the graph expects it in the final one.
    const bool moved = s.Transition(frame.frameSlot, output, entry->finalAccess);
    s.UpdateStats();
    return done && moved;
}

// Gives the output defined zero contents when GI is not wanted or not available. It neither starts
// nor polls the preparation, but looks at whether that has already succeeded and chooses between
// the pass's own clear and the separate clear shader.
bool ScreenSpaceGiProvider::ClearOutput(VkCommandBuffer commandBuffer, const ScreenSpaceGiFrame& frame,
                                        const GlobalIlluminationSettings& settings,
                                        const NriEffectGraphTransientImageBinding& output,
                                        const EffectPassBarrierPlan& plan) {
    State& s = *state_;
    s.barrierExecution = plan.BeginExecution(1);
    if (s.clearHook) {
        return s.clearHook(frame, output, s.reason);
    }
    const EffectPassOutputBarrier* entry = OutputEntry(plan);
    if (s.context == nullptr || entry == nullptr || !CompleteOutput(output)) {
        return false;  // quietly: the graph's own declaration is at fault
    }
    if (s.ready) {
        Instance* instance = s.InstanceFor(frame);
        if (instance == nullptr || !s.ConfigureInstance(*instance, frame, settings, output)) {
            return false;
        }
        if (!s.Transition(frame.frameSlot, output, entry->writeAccess)) {
            return false;
        }
        DiffuseGi::PassImageState illumination = FreshImageState();
        DiffuseGi::PassImageState accessibility = FreshImageState();
        DiffuseGi::PassBarrierRecord record;
        const bool cleared =
            instance->pass.ClearOutputs(commandBuffer, illumination, accessibility, CallerOutputAccess(), record);
        // The image now holds zeros, so a later Execute in this frame has to compute and must not
        // count on an earlier result.
        instance->hasFrame = false;
        s.CountPrivateTransitions(record);
        const bool moved = s.Transition(frame.frameSlot, output, entry->finalAccess);
        const bool result = cleared && moved;
        s.stats.clears += result ? 1 : 0;
        s.UpdateStats();
        return result;
    }
    // While the kernels are being created the graph still needs a defined output for the frame: a kernel of
    // the provider's own zeroes it.
    if (!Clearable(output, entry->writeAccess)) {
        // Checked before any barrier is recorded, so an output the shader cannot write is left in
        // the state it had.
        return false;
    }
    // Also comes before the transition: if the pipeline is missing, the image has not been moved.
    if (!s.EnsureClear()) {
        return s.Fail("output clear kernel unavailable");
    }
    if (!s.Transition(frame.frameSlot, output, entry->writeAccess)) {
        return s.Fail("output transition failed");
    }
    const bool cleared = s.clear.Record(commandBuffer, frame.frameSlot, frame.frameSerial, output.texture.storageView,
                                        output.width, output.height);
    // The image goes to its final access before the clear's result is examined, so a refused clear
    // does not leave it in the write state.
    const bool moved = s.Transition(frame.frameSlot, output, entry->finalAccess);
    if (!cleared) {
        return s.Fail("output clear could not be recorded");
    }
    if (!moved) {
        return s.Fail("output transition failed");
    }
    ++s.stats.clears;
    return true;
}

// Wraps a depth image in the NRI context as a sampled 2D texture with one mip, one layer and one
// sample, and returns the native view of its descriptor. Returns a null handle if any step fails,
// without changing the stored reason.
VkImageView ScreenSpaceGiProvider::SampledDepthView(VkImage image, VkFormat format, std::uint32_t width,
                                                    std::uint32_t height) {
    State& s = *state_;
    if (image == VK_NULL_HANDLE || s.context == nullptr ||
        !s.context->WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                                VK_SAMPLE_COUNT_1_BIT)) {
        return VK_NULL_HANDLE;
    }
    const nri::Descriptor* view = NriInteropAccess::TextureView(*s.context, image, false);
    const nri::CoreInterface* core = NriInteropAccess::Core(*s.context);
    // The native object query is a function pointer in the interface table, so it is tested along
    // with the table itself.
    if (view == nullptr || core == nullptr || core->GetDescriptorNativeObject == nullptr) {
        return VK_NULL_HANDLE;
    }
    return reinterpret_cast<VkImageView>(core->GetDescriptorNativeObject(view));
}

// Drops the size-dependent resources of all targets while keeping the kernels, so the next Execute
// rebuilds instances without a new preparation. It does not wait for the GPU; the caller must have
// done so.
void ScreenSpaceGiProvider::InvalidateScreenResources() {
    State& s = *state_;
    for (const std::unique_ptr<Instance>& instance : s.instances) {
        s.DestroyInstance(*instance);
        ++s.stats.instancesRetired;
    }
    s.instances.clear();
    // The clear's sets may name views of the images going away: each view is written again at its next use.
    s.clear.ForgetViews();
    s.stats.instanceCount = 0;
    s.stats.bufferBytes = 0;
}

// Returns the provider to its uninitialized state and may be called repeatedly; Initialize and the
// destructor both do. Test hooks, the environment lookup and most statistics are left as they are.
void ScreenSpaceGiProvider::Shutdown() {
    State& s = *state_;
    // The worker may still be creating the kernels; the device work that used them is the caller's to wait
    // for, as for every pass.
    s.WaitForWorker();
    if (s.device != VK_NULL_HANDLE) {
        InvalidateScreenResources();
    }
    // Instances go before the kernels, which their passes were initialized with.
    s.instances.clear();
    s.ReleaseDump();
    s.clear.Destroy();
    s.adapterKernel.reset();
    s.kernels.reset();
    // From here on Prepare returns false until Initialize supplies a new context.
    s.context = nullptr;
    s.preparationStarted = false;
    s.ready = false;
    s.failed = false;
    s.failureReason.clear();
    s.reason = kNotInitialized;
}

// Reports what Prepare last collected, so a worker that has finished stays unnoticed until Prepare
// is called again.
bool ScreenSpaceGiProvider::Available() const {
    return state_->ready;
}

// A reference to live text that later calls overwrite; copy it if it has to last. It is emptied
// when the preparation succeeds.
const std::string& ScreenSpaceGiProvider::UnavailableReason() const {
    return state_->reason;
}

const ScreenSpaceGiStats& ScreenSpaceGiProvider::Stats() const {
    return state_->stats;
}

const EffectPassBarrierExecution& ScreenSpaceGiProvider::LastBarrierExecution() const {
    return state_->barrierExecution;
}

const DiffuseGiAdapterKernel* ScreenSpaceGiProvider::AdapterKernel() const {
    // Withheld until ready, since the worker may still be filling the object before then.
    return state_->ready ? state_->adapterKernel.get() : nullptr;
}

// Has to be set before Initialize, which is where the developer switches are read.
void ScreenSpaceGiProvider::SetEnvironmentForTesting(EnvironmentLookup lookup) {
    state_->environment = std::move(lookup);
}

// Has to be set before the Prepare that starts the worker, because the hook is copied into the
// closure at that moment.
void ScreenSpaceGiProvider::SetKernelCreateForTesting(KernelCreateHook hook) {
    state_->kernelCreateHook = std::move(hook);
}

// Looks an instance up without renewing its stamp, so inspecting it does not affect eviction. The
// pointer lasts as long as the instance; an unknown key gives null.
const Renderer::DiffuseGi::PassStats* ScreenSpaceGiProvider::InstancePassStats(
    const std::array<std::uint64_t, 3>& key) const {
    for (const std::unique_ptr<Instance>& instance : state_->instances) {
        if (instance->key == key) {
            return &instance->pass.Stats();
        }
    }
    return nullptr;
}

std::uint32_t ScreenSpaceGiProvider::InstanceSetCount(const std::array<std::uint64_t, 3>& key) const {
    for (const std::unique_ptr<Instance>& instance : state_->instances) {
        if (instance->key == key) {
            return static_cast<std::uint32_t>(instance->descriptorSets.size());
        }
    }
    // Zero stands for an unknown key, as a finished instance has at least one set.
    return 0;
}

// Once set, the hook answers each Prepare in place of the real preparation and can write the
// reason itself.
void ScreenSpaceGiProvider::SetPrepareForTesting(PrepareHook hook) {
    state_->prepareHook = std::move(hook);
}

// Execute consults this hook before Prepare, so a test can drive it without a device. The barrier
// log has been restarted by then, but no transitions are added.
void ScreenSpaceGiProvider::SetExecuteForTesting(RecordHook hook) {
    state_->executeHook = std::move(hook);
}

// Replaces both clear paths and runs before the plan and the output are checked.
void ScreenSpaceGiProvider::SetClearOutputForTesting(RecordHook hook) {
    state_->clearHook = std::move(hook);
}

void ScreenSpaceGiProvider::SetStatsForTesting(const ScreenSpaceGiStats& stats) {
    // Later calls keep counting from these values, while the instance count and buffer bytes are
    // recomputed at the next UpdateStats.
    state_->stats = stats;
}

}  // namespace Frelk::Wexor
