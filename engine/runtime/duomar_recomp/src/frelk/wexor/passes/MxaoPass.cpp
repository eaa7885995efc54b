/*
 * Runs ambient occlusion through a module reached by a table of function pointers. Initialize
 * fills a host record with callbacks and gives it to the module's create; Configure and Execute
 * then pass plain records in, and the module calls back for shaders, images, command buffers and
 * transitions. State is the user pointer behind those callbacks, and it lends them the barrier
 * plan only while Execute is inside the module. When a test script is set, Initialize, Configure
 * and Execute answer from it without reaching the module.
 */
#include "frelk/wexor/passes/MxaoPass.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/effects/AmbientOcclusionDebugShaderLibrary.h"
#include "frelk/wexor/effects/ImmerseModule.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/MxaoHostRecords.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"
#include "frelk/wexor/shaders/SpirvPack.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {
namespace {

// Size of the error buffer given to create, and the limit applied when reading the module's status
// text.
constexpr std::uint32_t kModuleTextCapacity = 256;
constexpr std::uint32_t kPassShaderVariant = 2;

// FNV-1a over the pack's bytes: a pack replaced at the same address and size is another pack.
std::uint64_t PackHash(const std::byte* bytes, std::size_t size) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<std::uint8_t>(bytes[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The pass-shader entries of one parsed pack; the artifacts view the entries and the pack's bytes.
struct ParsedPack {
    std::vector<Renderer::SpirvPackEntry> entries;
    std::vector<Renderer::PassShaderArtifact> artifacts;
};

}  // namespace

// The host record holds a pointer to this object and pointers into its strings, so a State must
// stay in place for as long as the module instance exists.
struct MxaoPass::State {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    // A copy: the context clears its table when it shuts down, and the instance may outlive that moment.
    std::optional<nri::CoreInterface> core;
    const ImmerseModuleInterface* module = nullptr;
    void* instance = nullptr;
    MxaoHost host{};
    std::string normalEncodingGlsl;
    std::string aoDebugGlsl;
    // Covers the images that the module moves with kinds other than 2 and 3. The output's state
    // lives in the graph's own tracker instead.
    ResourceStateTracker privateStates;
    std::set<VkImage> ownedImages;  // made by the create-image service, not yet destroyed
    std::map<std::tuple<std::uintptr_t, std::uint64_t, std::uint64_t>, ParsedPack> packs;
    std::uint32_t packParses = 0;
    // Holds the words of the last shader handed out; the pointer that CompileShader returns points
    // in here and ends with the next call.
    std::vector<std::uint32_t> spirv;
    struct Output {
        VkImage image = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VkImageView storageView = VK_NULL_HANDLE;
        ResourceStateTracker* tracker = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    } output;
    // This and currentEntry are non-null only while Execute is inside the module. They point at
    // the caller's plan, so they must not be kept longer.
    const EffectPassBarrierPlan* currentPlan = nullptr;
    const EffectPassOutputBarrier* currentEntry = nullptr;
    EffectPassBarrierExecution lastBarrierExecution;
    bool lastHistoryValid = false;
    std::string reason = kMxaoNotInitialized;

    // The user pointer is the one that FillHost stored, so every callback reaches the State that
    // owns the host record.
    static State& From(void* user) { return *static_cast<State*>(user); }

    // Slot 0.
    static std::int32_t FormatSupported(void* user, std::int32_t format) {
        // The format must support both sampling and storage use. Catching everything keeps an
        // exception from crossing into the module; it sees a plain 0.
        try {
            return EffectPassFormatHas(From(user).physicalDevice, static_cast<VkFormat>(format),
                                       VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)
                       ? 1
                       : 0;
        } catch (...) {
            return 0;
        }
    }

    // Slot 1.
    static const std::uint32_t* CompileShader(void* user, const void* pack, std::uint64_t packSize, const char* glsl,
                                              const char* shaderName, std::uint32_t* wordCount) {
        // Zeroed before any work, so each failing path returns null together with a count of 0.
        if (wordCount != nullptr) {
            *wordCount = 0;
        }
        try {
            State& state = From(user);
            if (glsl == nullptr || wordCount == nullptr || state.context == nullptr) {
                return nullptr;
            }
            std::span<const std::uint32_t> found;
            // The pack is optional. An artifact is looked up by the GLSL text, stage and variant,
            // and a miss falls through to the context's compiler, so an outdated pack costs time
            // but does not fail the shader.
            if (pack != nullptr && packSize != 0) {
                found = FindPassShaderArtifact(state.Pack(pack, packSize).artifacts, glsl,
                                               Renderer::SpirvStage::Compute, {}, kPassShaderVariant);
            }
            if (!found.empty()) {
                // Copied out of the pack's memory, so the returned words do not depend on how long
                // the module keeps its pack.
                state.spirv.assign(found.begin(), found.end());
            } else {
                state.spirv = state.context->passShaderCompiler.Resolve(glsl, Renderer::SpirvStage::Compute,
                                                                        shaderName != nullptr ? shaderName : "", {});
            }
            if (state.spirv.empty()) {
                return nullptr;
            }
            *wordCount = static_cast<std::uint32_t>(state.spirv.size());
            return state.spirv.data();
        } catch (...) {
            return nullptr;
        }
    }

    // Parses a pack once and returns the cached result for the same address, size and content. The
    // hash runs over the whole pack on each call, hits included. The returned reference stays good
    // when other packs are added, since std::map does not move its elements.
    const ParsedPack& Pack(const void* pack, std::uint64_t size) {
        const auto* bytes = static_cast<const std::byte*>(pack);
        const auto key = std::make_tuple(reinterpret_cast<std::uintptr_t>(pack), size, PackHash(bytes, size));
        auto found = packs.find(key);
        if (found != packs.end()) {
            return found->second;
        }
        ++packParses;
        ParsedPack& parsed = packs[key];
        for (Renderer::SpirvPackEntry& entry : Renderer::ReadSpirvPack({bytes, size}, nullptr)) {
            if (entry.kind == Renderer::kSpirvPackPassShader) {
                parsed.entries.push_back(std::move(entry));
            }
        }
        // A separate loop, because artifacts hold views into entries: growing that vector
        // afterwards could move its elements and leave the views dangling.
        for (const Renderer::SpirvPackEntry& entry : parsed.entries) {
            parsed.artifacts.push_back({static_cast<Renderer::SpirvStage>(entry.stage), entry.name, entry.defines,
                                        entry.spirv, entry.variant});
        }
        return parsed;
    }

    // Slots 2 and 3.
    static std::int32_t CreateImage(void* user, std::uint32_t width, std::uint32_t height, std::int32_t format,
                                    std::uint64_t* image) {
        try {
            State& state = From(user);
            if (image == nullptr || state.context == nullptr) {
                return 0;
            }
            *image = 0;
            NriOwnedTexture2D texture;
            if (!state.context->CreateOwnedTexture2D(width, height, static_cast<VkFormat>(format), texture, 1, true)) {
                return 0;
            }
            // Remembered so that DestroyImage accepts this handle and Shutdown can release the
            // image if the module does not.
            state.ownedImages.insert(texture.image);
            *image = reinterpret_cast<std::uint64_t>(texture.image);
            return 1;
        } catch (...) {
            return 0;
        }
    }

    static void DestroyImage(void* user, std::uint64_t handle) {
        try {
            State& state = From(user);
            const VkImage image = reinterpret_cast<VkImage>(handle);
            // Only the images this service made: the module cannot destroy the graph's.
            if (state.ownedImages.erase(image) != 0) {
                // Forgotten along with the image, because a later image may get the same handle
                // value and would otherwise inherit its state.
                state.privateStates.Forget(handle);
                state.context->DestroyOwnedTexture(image);
            }
        } catch (...) {
        }
    }

    // Slot 4.
    static std::int32_t WrapImage(void* user, std::uint64_t image, std::int32_t format, std::uint32_t width,
                                  std::uint32_t height) {
        // Gives the module a sampled, single-mip, single-layer view of an image that it did not
        // create. These images are not added to ownedImages, so DestroyImage ignores them.
        try {
            State& state = From(user);
            return state.context != nullptr &&
                           state.context->WrapTexture(reinterpret_cast<VkImage>(image), static_cast<VkFormat>(format),
                                                      VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                                                      VK_SAMPLE_COUNT_1_BIT)
                       ? 1
                       : 0;
        } catch (...) {
            return 0;
        }
    }

    // Slot 5.
    static std::uint64_t ImageView(void* user, std::uint64_t image, std::int32_t storage) {
        try {
            State& state = From(user);
            if (state.context == nullptr) {
                return 0;
            }
            // The number is an NRI descriptor pointer and not a VkImageView. A nonzero storage
            // argument asks for the storage view, and 0 comes back when there is none.
            return reinterpret_cast<std::uint64_t>(
                NriInteropAccess::TextureView(*state.context, reinterpret_cast<VkImage>(image), storage != 0));
        } catch (...) {
            return 0;
        }
    }

    // Slots 6 and 7.
    static std::int32_t WaitIdle(void* user) {
        // Returns 1 only if the recorded work was completed; a missing context, a failure or an
        // exception gives 0.
        try {
            State& state = From(user);
            return state.context != nullptr && state.context->CompleteRecordedWork() ? 1 : 0;
        } catch (...) {
            return 0;
        }
    }

    static void* CommandBuffer(void* user, std::uint32_t frameSlot) {
        try {
            State& state = From(user);
            return state.context != nullptr ? NriInteropAccess::CommandBuffer(*state.context, frameSlot) : nullptr;
        } catch (...) {
            return nullptr;
        }
    }

    // Slots 8 to 10.
    static void BeginOutputExecution(void* user) {
        // Starts a new barrier record for the output. Called outside Execute it finds no plan and
        // leaves an empty record.
        State& state = From(user);
        state.lastBarrierExecution = state.currentPlan != nullptr
                                         ? state.currentPlan->BeginOutputExecution(EffectResource::AmbientOcclusion, 1)
                                         : EffectPassBarrierExecution{};
    }

    // Kinds 2 and 3 move the graph's output to the plan's write and final access. Kind 1 moves one
    // of the module's images to compute storage, and any other value moves it to shader read.
    static std::int32_t Transition(void* user, std::uint32_t frameSlot, std::uint64_t handle, std::int32_t kind) {
        try {
            State& state = From(user);
            const VkImage image = reinterpret_cast<VkImage>(handle);
            if (state.context == nullptr || image == VK_NULL_HANDLE) {
                return 0;
            }
            if (kind == 2 || kind == 3) {
                // The output kinds work only during Execute, and only on the configured output, so
                // the module cannot move another image through the graph's tracker.
                if (state.currentEntry == nullptr || state.output.tracker == nullptr || image != state.output.image) {
                    return 0;
                }
                const ResourceAccess access =
                    kind == 2 ? state.currentEntry->writeAccess : state.currentEntry->finalAccess;
                return RecordEffectPassGraphTransition(*state.context, frameSlot, image, *state.output.tracker, access,
                                                       state.lastBarrierExecution)
                           ? 1
                           : 0;
            }
            const ResourceAccess access = kind == 1 ? ResourceAccess::ComputeStorage : ResourceAccess::ShaderRead;
            // Planning does not change the tracker. The commit comes after the barrier has been
            // recorded, so a failed call leaves the tracked state as it was and the module can try
            // again.
            const ResourceTransition transition = state.privateStates.PlanTransition(handle, {access, 0});
            if (!NriInteropAccess::CmdTextureBarrier(*state.context, frameSlot, image, transition, 0, 0)) {
                return 0;
            }
            state.lastBarrierExecution.RecordPrivateTransition(transition);
            state.privateStates.Commit(transition);
            return 1;
        } catch (...) {
            return 0;
        }
    }

    // Forgets the tracked states of the module's images; the output's tracker is not touched.
    static void ResetPrivateStates(void* user) { From(user).privateStates.Clear(); }

    // The strings are stored in members first because the host record keeps only their character
    // pointers. Refilling them while an instance is alive would invalidate what the module holds.
    void FillHost() {
        normalEncodingGlsl = std::string(PicaGeometryNormalCodecShaderText());
        aoDebugGlsl = AmbientOcclusionDebugShaderLibrary();
        host = {};
        host.version = 1;
        host.user = this;
        // Points at State's own copy of the table, or is null when the context had none to offer.
        host.nriCore = core.has_value() ? &*core : nullptr;
        host.nriDevice = NriInteropAccess::Device(*context);
        host.pipelineCache = NriInteropAccess::PipelineCache(*context);
        host.normalEncodingGlsl = normalEncodingGlsl.c_str();
        host.aoDebugGlsl = aoDebugGlsl.c_str();
        host.formatSupported = FormatSupported;
        host.compileShader = CompileShader;
        host.createImage = CreateImage;
        host.destroyImage = DestroyImage;
        host.wrapImage = WrapImage;
        host.imageView = ImageView;
        host.waitIdle = WaitIdle;
        host.commandBuffer = CommandBuffer;
        host.beginOutputExecution = BeginOutputExecution;
        host.transition = Transition;
        host.resetPrivateStates = ResetPrivateStates;
    }
};

namespace {

// A table the host can drive: every entry present, so no call through a null pointer.
bool Complete(const ImmerseModuleInterface& module) {
    return module.create != nullptr && module.destroy != nullptr && module.configure != nullptr &&
           module.execute != nullptr && module.invalidateScreenResources != nullptr &&
           module.hasConfiguration != nullptr && module.lastHistoryValid != nullptr && module.statusText != nullptr;
}

}  // namespace

MxaoPass::MxaoPass() : state_(std::make_unique<State>()) {}

// The module instance and any images it left are released only by Shutdown.
MxaoPass::~MxaoPass() {
    Shutdown();
}

// A repeated call first shuts the earlier instance down. Each failure returns false with a reason,
// and because instance stays null, Configure and Execute refuse too.
bool MxaoPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice, NriInteropContext& context) {
    if (script_.Scripted()) {
        return Available();
    }
    Shutdown();
    State& state = *state_;
    try {
        state.physicalDevice = physicalDevice;
        state.context = &context;
        if (!context.Available()) {
            state.reason = context.UnavailableReason();
            return false;
        }
        // A module injected by a test takes precedence over the real one.
        const ImmerseModuleInterface* module = moduleForTesting_ != nullptr ? moduleForTesting_ : ImmerseModule();
        if (module == nullptr) {
            state.reason = ImmerseModuleUnavailableReason();
            return false;
        }
        if (!Complete(*module)) {
            state.reason = kMxaoNotCreated;
            return false;
        }
        // Copied before FillHost, which takes the address of the copy.
        if (const nri::CoreInterface* core = NriInteropAccess::Core(context)) {
            state.core = *core;
        }
        // Must come before create, since the module may use the callbacks while it is being
        // created.
        state.FillHost();
        char error[kModuleTextCapacity] = {};
        void* instance = module->create(&state.host, error, kModuleTextCapacity);
        if (instance == nullptr) {
            // The module may fail without writing a message, in which case the zeroed buffer reads
            // as empty and the general reason is used.
            const std::string message = MxaoModuleText(error, kModuleTextCapacity);
            state.reason = message.empty() ? kMxaoNotCreated : message;
            return false;
        }
        // Set together and only on success, so a non-null instance also guarantees a usable module
        // table.
        state.module = module;
        state.instance = instance;
        state.reason.clear();
        return true;
    } catch (const std::exception& error) {
        state.reason = error.what();
        return false;
    }
}

// Passes the images to the module and keeps the output's handles on success. Arguments refused
// here leave the module, the stored output and the reason unchanged.
bool MxaoPass::Configure(const NriEffectGraphTransientImageBinding& output, VkImage depth, VkFormat depthFormat,
                         VkImage normals, VkFormat normalFormat, VkImage guide, const MxaoMotionInput* motion) {
    if (script_.Scripted()) {
        scriptedMotion_ = motion != nullptr;
        return script_.Configure(&output, script_.ScriptAvailable());
    }
    State& state = *state_;
    if (state.instance == nullptr) {
        return false;
    }
    // The output has to be a single-mip, single-layer, single-sample R32F image, and all three
    // inputs are required; only motion may be missing.
    if (!EffectPassOutputBindingHolds(output, EffectResource::AmbientOcclusion, VK_FORMAT_R32_SFLOAT) ||
        output.mipCount != 1 || output.layerCount != 1 || output.sampleCount != 1 || depth == VK_NULL_HANDLE ||
        normals == VK_NULL_HANDLE || guide == VK_NULL_HANDLE) {
        return false;
    }
    try {
        MxaoConfigureDesc desc{};
        desc.outputImage = reinterpret_cast<std::uint64_t>(output.texture.image);
        desc.outputStateTracker = output.stateTracker;
        desc.outputWidth = output.width;
        desc.outputHeight = output.height;
        desc.depthImage = reinterpret_cast<std::uint64_t>(depth);
        desc.depthFormat = static_cast<std::int32_t>(depthFormat);
        desc.normalImage = reinterpret_cast<std::uint64_t>(normals);
        desc.normalFormat = static_cast<std::int32_t>(normalFormat);
        desc.guideImage = reinterpret_cast<std::uint64_t>(guide);
        // Without motion, desc.motion keeps its initial value, and that is how the module learns
        // there is none.
        if (motion != nullptr) {
            desc.motion = *motion;
        }
        const bool configured = state.module->configure(state.instance, &desc) != 0;
        // Read after success and failure alike, and copied into a string so that the reason does
        // not depend on the module's buffer.
        state.reason = MxaoModuleText(state.module->statusText(state.instance), kModuleTextCapacity);
        // After a failure the module may still hold its earlier configuration. Then the stored
        // output stays, matching what the module would draw into; otherwise it is cleared and
        // Execute refuses.
        if (configured) {
            state.output = {output.texture.image,
                            output.texture.shaderResourceView,
                            output.texture.storageView,
                            output.stateTracker,
                            output.width,
                            output.height};
        } else if (state.module->hasConfiguration(state.instance) == 0) {
            state.output = {};
        }
        return configured;
    } catch (const std::exception& error) {
        state.reason = error.what();
        return false;
    }
}

// Lends the plan to the callbacks, runs the module, and reads back whether history was used. The
// module records the work itself through the command buffer and transition callbacks.
bool MxaoPass::Execute(std::uint32_t frameSlot, std::uint64_t frameSerial, const PicaPerspectiveCameraState& camera,
                       bool flag, const EffectsSettings& settings, const EffectPassBarrierPlan& plan,
                       PicaSurfaceCoordinates coordinates, const TemporalViewHistory* temporal) {
    if (script_.Scripted()) {
        const bool ran = script_.Execute(script_.ScriptAvailable());
        // The scripted history follows the motion input and the temporal view it was given.
        scriptedHistoryValid_ = ran && scriptedMotion_ && temporal != nullptr && temporal->historyValid != 0;
        return ran;
    }
    State& state = *state_;
    // Cleared before the checks, so a refused call does not report the previous frame's barriers
    // or history.
    state.lastBarrierExecution = {};
    state.lastHistoryValid = false;
    const EffectPassOutputBarrier* entry = UsableEffectPassEntry(plan, EffectResource::AmbientOcclusion);
    // One barrier shape is accepted: written as compute storage, left as shader read, with
    // readLater equal to 1. A plan of another shape is refused before the module runs.
    if (state.instance == nullptr || entry == nullptr || entry->writeAccess != ResourceAccess::ComputeStorage ||
        entry->finalAccess != ResourceAccess::ShaderRead || entry->readLater != 1 ||
        state.output.image == VK_NULL_HANDLE) {
        return false;
    }
    const MxaoExecuteDesc desc =
        MxaoExecuteDescFor(frameSlot, frameSerial, camera, flag, settings, coordinates, temporal);
    // BeginOutputExecution and Transition read these two. They are cleared straight after the
    // call, so a callback made at another time finds null instead of a plan that may be gone.
    state.currentPlan = &plan;
    state.currentEntry = entry;
    const bool executed = state.module->execute(state.instance, &desc) != 0;
    state.currentPlan = nullptr;
    state.currentEntry = nullptr;
    // Asked even when execute reported failure, so the flag follows the module's own answer.
    state.lastHistoryValid = state.module->lastHistoryValid(state.instance) != 0;
    return executed;
}

// The instance survives and only the screen-sized state goes, so Configure has to succeed again
// before Execute will run.
void MxaoPass::InvalidateScreenResources() {
    script_.Invalidate();
    State& state = *state_;
    if (state.instance != nullptr) {
        state.module->invalidateScreenResources(state.instance);
    }
    state.output = {};
    state.lastHistoryValid = false;
    state.lastBarrierExecution = {};
}

void MxaoPass::Shutdown() {
    State& state = *state_;
    // Destroyed first, while the callbacks and the context are still in place: the module can hand
    // its images back through destroyImage, which takes them out of ownedImages.
    if (state.instance != nullptr) {
        state.module->destroy(state.instance);
    }
    // Images the module left behind: wait for the work that may still read them, then release them.
    if (!state.ownedImages.empty() && state.context != nullptr && state.context->Available() &&
        state.context->CompleteRecordedWork()) {
        for (VkImage image : state.ownedImages) {
            state.context->DestroyOwnedTexture(image);
        }
    }
    *state_ = State{};
    // The script itself is not removed here; SetScriptForTesting does that.
    script_.Invalidate();
    scriptedHistoryValid_ = false;
}

// For a real module this means only that an instance exists. Execute also needs a successful
// Configure.
bool MxaoPass::Available() const {
    return script_.Scripted() ? script_.ScriptAvailable() : state_->instance != nullptr;
}
VkImage MxaoPass::OutputImage() const {
    return script_.Scripted() ? script_.OutputOrNone().image : state_->output.image;
}
VkImageView MxaoPass::OutputView() const {
    return script_.Scripted() ? script_.OutputOrNone().view : state_->output.view;
}
bool MxaoPass::OutputOwnedByNri() const {
    if (script_.Scripted()) {
        return script_.OutputOwnedByNri();
    }
    const State& state = *state_;
    return state.context != nullptr && state.output.image != VK_NULL_HANDLE &&
           state.context->OwnsTexture(state.output.image);
}
bool MxaoPass::LastHistoryValid() const {
    return script_.Scripted() ? scriptedHistoryValid_ : state_->lastHistoryValid;
}
const EffectPassBarrierExecution& MxaoPass::LastBarrierExecution() const {
    return script_.Scripted() ? script_.Barriers() : state_->lastBarrierExecution;
}
// The script is dereferenced only when Scripted reports that one is set.
const std::string& MxaoPass::UnavailableReason() const {
    return script_.Scripted() ? script_.Script()->reason : state_->reason;
}
// An empty optional hands control back to the module. The scripted motion and history flags are
// reset so that nothing carries over from an earlier script; the module's state is untouched.
void MxaoPass::SetScriptForTesting(std::optional<EffectPassScript> script) {
    script_.Set(std::move(script));
    scriptedMotion_ = false;
    scriptedHistoryValid_ = false;
}
// Counts packs parsed and not lookups, so a repeated pack does not raise it. It starts again from
// 0 after Shutdown, which replaces State.
std::uint32_t MxaoPass::ShaderPackParsesForTesting() const {
    return state_->packParses;
}

}  // namespace Frelk::Wexor
