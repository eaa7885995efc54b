// One guest refresh of the window session: the guest input of the refresh, the console services that
// prepare one 60 Hz frame (guest clock, HID, DSP audio, VBlank), and the refresh's guest run with the
// drain of the PICA work it submitted.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/input/NativeA32GuestInput.h"
#include "app/window/NativeA32WindowSession.h"
#include "frelk/engine_window/RastelWindow.h"
#include "game/topscreen/routing/TopScreenDpadActions.h"
#include "game/topscreen/runtimes/TopScreenFrontendBackdrop.h"
#include "game/topscreen/routing/TopScreenGameplayDpad.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/routing/TopScreenVelloruState.h"
#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/hid/HidState.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "vuri/audio/AudioPlayer.h"

namespace WexorA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeA32RunStatus;
using WexorNativeGame::WexorPicaCompletionSubmission;
using WexorNativeGame::WexorPicaDisplayTransferSubmission;
using WexorNativeGame::WexorPicaDrawSubmission;
using WexorNativeGame::WexorPicaInterruptId;
using WexorNativeGame::WexorPicaMemoryFillSubmission;
using WexorNativeGame::WexorUiProfile;

constexpr std::uint32_t kMaxDrainPasses = 64;
constexpr std::size_t kMaxDrawEvents = 128;
constexpr std::size_t kMaxTransferEvents = 64;
constexpr std::uint32_t kGuestWordAddress = 0x588E3C;
// The word the single-screen HUD routes the D-pad by: 2 while the game is in the field.
constexpr std::uint32_t kTouchButtonWordAddress = 0x50AF68;
constexpr std::uint32_t kGuestCallReturnAddress = 0x60000000;
constexpr std::uint32_t kGuestCallBlockBudget = 1'000'000;
constexpr std::uint32_t kGuestCallHostTransitions = 1024;
// The instrument page's song list, where D-pad up belongs to the page as well.
constexpr std::uint32_t kInstrumentSongListPage = 12;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

DuomarRecomp::Input::HidState ToHidState(const NativeA32InputFrame& frame) {
    DuomarRecomp::Input::HidState state;
    state.buttons = frame.buttons;
    state.circle_pad_x = frame.circle_pad_x;
    state.circle_pad_y = frame.circle_pad_y;
    state.touch_x = frame.touch_x;
    state.touch_y = frame.touch_y;
    state.touch_pressed = frame.touch_pressed;
    state.accelerometer = frame.accelerometer;
    state.gyroscope = frame.gyroscope;
    state.accelerometer_valid = frame.accelerometer_valid;
    state.gyroscope_valid = frame.gyroscope_valid;
    return state;
}

// A draw that fills its whole target with one opaque colour and depth: what the game draws to clear a
// canvas before composing a front-end screen on it.
bool IsCanvasInitialisation(const WexorNativeGame::WexorPicaDecodedDrawState& state) {
    const bool anyTexture = state.textures[0].enabled || state.textures[1].enabled || state.textures[2].enabled;
    return !anyTexture && state.indexed && state.vertex_count == 4 && state.color_write_mask == 0xF &&
           state.logic_operation == 3 && state.blend_enabled && state.blend_source_color == 1 &&
           state.blend_destination_color == 0 && state.blend_source_alpha == 1 && state.blend_destination_alpha == 0 &&
           state.depth_test_enabled && state.depth_write_enabled && state.depth_compare == 1;
}

bool ReadsAddress(const WexorNativeGame::WexorPicaDecodedDrawState& state,
                  const std::array<std::optional<std::uint32_t>, 2>& addresses) {
    for (const auto& texture : state.textures) {
        if (!texture.enabled) {
            continue;
        }
        for (const auto& address : addresses) {
            if (address && texture.physical_address == *address) {
                return true;
            }
        }
    }
    return false;
}

WexorNativeGame::TopScreenFrontendCanvas CanvasOf(const WexorNativeGame::WexorPicaDecodedDrawState& state) {
    WexorNativeGame::TopScreenFrontendCanvas canvas;
    canvas.color_address = state.color_physical_address;
    canvas.half_width = state.half_width;
    canvas.half_height = state.half_height;
    canvas.depth_range = state.depth_range;
    canvas.near_plane = state.near_plane;
    canvas.corner_x = state.corner_x;
    canvas.corner_y = state.corner_y;
    canvas.z_buffering = state.z_buffering;
    return canvas;
}

std::uint64_t Fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kFnv1a64OffsetBasis;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * kFnv1a64Prime;
    }
    return hash;
}

nlohmann::json DrawRecord(std::uint32_t guestFrame, const WexorPicaDrawSubmission& draw,
                          const WexorNativeGame::WexorPicaVulkanDrawPlan& plan, bool suppressed, bool samplesBackdrop,
                          bool canvasInitialisation) {
    const auto& state = draw.decoded_state;
    const auto& registers = draw.packet.registers;
    nlohmann::json record;
    record["frame"] = guestFrame;
    record["submission_id"] = draw.submission_id;
    record["command_list_address"] = draw.packet.command_list_address;
    record["command_list_offset_words"] = draw.packet.command_list_offset_words;
    record["topscreen_frontend_backdrop_suppressed"] = suppressed;
    record["native_frontend_background_texture"] = samplesBackdrop;
    record["native_frontend_target_initialization"] = canvasInitialisation;
    record["vertex_count"] = state.vertex_count;
    record["vertex_offset"] = state.base_vertex;
    record["minimum_vertex_index"] = draw.minimum_vertex_index;
    record["maximum_vertex_index"] = draw.maximum_vertex_index;
    record["indexed"] = state.indexed;
    record["indices_are_16_bit"] = state.indices_are_16_bit;
    record["attribute_count"] = state.attribute_count;
    record["vulkan_base_vertex"] = plan.baseVertex;
    record["vulkan_vertex_bindings"] = plan.vertexBindings.size();
    record["vertex_shader_key"] = plan.vertexShader.key;
    record["fragment_shader_key"] = plan.fragmentShader.state_key;
    record["vertex_shader_source"] = plan.VertexSource();
    record["fragment_shader_source"] = plan.FragmentSource();
    nlohmann::json uniforms = nlohmann::json::array();
    for (const auto& vector : plan.vertexShader.uniforms.f) {
        uniforms.push_back({vector[0], vector[1], vector[2], vector[3]});
    }
    record["vertex_uniform_floats"] = std::move(uniforms);
    record["shader_output_mask"] = state.vertex_shader_output_mask;
    record["shader_output_total"] = registers[0x4F] & 7u;
    record["geometry_shader_enabled"] = state.uses_geometry_shader;
    record["geometry_shader_mode"] = registers[0x229] & 3u;
    nlohmann::json outputMaps = nlohmann::json::array();
    for (std::size_t reg = 0x50; reg <= 0x56; ++reg) {
        outputMaps.push_back(registers[reg]);
    }
    record["shader_output_maps"] = std::move(outputMaps);
    record["framebuffer"] = {{"color_address", state.color_physical_address},
                             {"depth_address", state.depth_physical_address},
                             {"width", state.width},
                             {"height", state.height},
                             {"color_format", static_cast<unsigned>(state.color_format)},
                             {"depth_format", static_cast<unsigned>(state.depth_format)},
                             {"flipped", state.flipped}};
    record["viewport"] = {{"half_width", state.half_width},   {"half_height", state.half_height},
                          {"depth_range", state.depth_range}, {"near_plane", state.near_plane},
                          {"z_buffering", state.z_buffering}, {"corner_x", state.corner_x},
                          {"corner_y", state.corner_y}};
    record["scissor"] = {{"mode", static_cast<unsigned>(state.scissor_mode)},
                         {"x1", state.x1},
                         {"y1", state.y1},
                         {"x2", state.x2},
                         {"y2", state.y2}};
    record["topology"] = state.topology;
    record["cull_mode"] = state.cull_mode;
    record["output_merger"] = {{"fragment_operation_mode", static_cast<unsigned>(state.fragment_operation_mode)},
                               {"color_write_mask", state.color_write_mask},
                               {"logic_operation", state.logic_operation},
                               {"blend_enabled", state.blend_enabled},
                               {"blend_color_equation", state.blend_color_equation},
                               {"blend_source_color", state.blend_source_color},
                               {"blend_destination_color", state.blend_destination_color},
                               {"depth_test_enabled", state.depth_test_enabled},
                               {"depth_write_enabled", state.depth_write_enabled},
                               {"depth_compare", state.depth_compare}};
    nlohmann::json textures = nlohmann::json::array();
    for (std::size_t slot = 0; slot < state.textures.size(); ++slot) {
        const auto& texture = state.textures[slot];
        if (!texture.enabled) {
            continue;
        }
        nlohmann::json entry = {{"slot", slot},
                                {"width", texture.width},
                                {"height", texture.height},
                                {"physical_address", texture.physical_address},
                                {"format", static_cast<unsigned>(texture.format)},
                                {"type", static_cast<unsigned>(texture.type)}};
        for (const auto& binding : plan.textures) {
            if (binding.unit != slot) {
                continue;
            }
            const auto& bytes = binding.Bytes();
            entry["native_byte_count"] = bytes.size();
            entry["native_byte_hash"] = Fnv1a(bytes);
            entry["native_nonzero_bytes"] = static_cast<std::uint64_t>(
                std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte != 0; }));
            break;
        }
        textures.push_back(std::move(entry));
    }
    record["textures"] = std::move(textures);
    nlohmann::json bindings = nlohmann::json::array();
    for (const auto& binding : plan.vertexBindings) {
        const auto& bytes = binding.Bytes();
        const std::size_t prefix = std::min<std::size_t>(bytes.size(), 256);
        bindings.push_back({{"binding", binding.binding},
                            {"byte_stride", binding.stride},
                            {"per_instance", binding.inputRate == 1},
                            {"byte_count", bytes.size()},
                            {"prefix_bytes", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + prefix)}});
    }
    record["vertex_bindings"] = std::move(bindings);
    nlohmann::json defaults = nlohmann::json::array();
    for (std::size_t attribute = 0; attribute < state.attribute_count && attribute < state.attributes.size();
         ++attribute) {
        if (!state.attributes[attribute].fixed) {
            continue;
        }
        const auto& value = draw.packet.default_attributes[attribute];
        defaults.push_back({{"attribute", attribute},
                            {"input_register", state.vertex_shader_input_map[attribute]},
                            {"value", {value[0], value[1], value[2], value[3]}}});
    }
    record["default_attributes"] = std::move(defaults);
    nlohmann::json stages = nlohmann::json::array();
    for (const std::size_t base : {0xC0, 0xC8, 0xD0, 0xD8, 0xF0, 0xF8}) {
        stages.push_back({{"base_register", base},
                          {"sources", registers[base]},
                          {"modifiers", registers[base + 1]},
                          {"operations", registers[base + 2]},
                          {"constant", registers[base + 3]},
                          {"scales", registers[base + 4]}});
    }
    record["tev_stages"] = std::move(stages);
    record["combiner_buffer_color"] = registers[0xFD];
    return record;
}

nlohmann::json TransferRecord(const WexorPicaDisplayTransferSubmission& transfer, bool selectedForTop,
                              bool suppressionActive) {
    return {{"input_address", transfer.transfer.input_address},
            {"output_address", transfer.transfer.output_address},
            {"input_physical_address", transfer.input_physical_address},
            {"output_physical_address", transfer.output_physical_address},
            {"input_size", transfer.transfer.input_size},
            {"output_size", transfer.transfer.output_size},
            {"flags", transfer.transfer.flags},
            {"texture_copy_bytes", transfer.transfer.texture_copy_bytes},
            {"after_draw_submission_id", transfer.after_draw_submission_id},
            {"signals_guest_interrupt", transfer.signal_interrupt},
            {"selected_for_top_at_submission", selectedForTop},
            {"topscreen_frontend_backdrop_suppression_active", suppressionActive}};
}

void AppendBounded(nlohmann::json& list, nlohmann::json record, std::size_t limit) {
    if (list.size() >= limit) {
        list.erase(list.begin());
    }
    list.push_back(std::move(record));
}

// The physical end of the bytes a texture copy writes: its lines of `line` bytes, each followed by a
// gap, up to `total` bytes. Empty when it writes nothing.
std::optional<std::uint64_t> TextureCopyOutputEnd(const WexorPicaDisplayTransferSubmission& transfer) {
    const std::uint64_t total = transfer.transfer.texture_copy_bytes & ~15u;
    const std::uint64_t gap = static_cast<std::uint64_t>(transfer.transfer.output_size >> 16) * 16;
    const std::uint64_t line = static_cast<std::uint64_t>(transfer.transfer.output_size & 0xFFFF) * 16;
    const std::uint64_t width = gap == 0 ? total : line;
    if (total == 0 || width == 0) {
        return std::nullopt;
    }
    const std::uint64_t end = transfer.output_physical_address + total + gap * ((total - 1) / width);
    return std::min<std::uint64_t>(end, std::uint64_t{1} << 32);
}

}  // namespace

// The drain of one refresh: it lives for the call and holds the state of the current pass.
struct NativeA32WindowSession::PicaDrain {
    NativeA32WindowSession& session;
    std::uint32_t passes = 0;
    bool anyDraws = false;
    bool interruptRaised = false;
    bool suppressionActive = false;
    std::vector<WexorNativeGame::TopScreenFrontendCanvas> canvases;

    NativePicaDrainStats& Stats() { return session.refreshStats_.drain; }

    void Signal(WexorPicaInterruptId id, const char* failure) {
        if (!session.hostServices_ || !session.hostServices_->SignalPicaInterrupt(session.process_->Memory(), id)) {
            throw std::runtime_error(failure);
        }
        ++Stats().completions_signalled;
        ++session.hostFrameStats_.pica_interrupts;
        if (id == WexorPicaInterruptId::DisplayTransfer) {
            ++Stats().display_transfer_completions;
        } else if (id == WexorPicaInterruptId::CommandList) {
            ++Stats().command_list_completions;
        }
        interruptRaised = true;
    }

    void ExecuteDisplayTransfer(const WexorPicaDisplayTransferSubmission& transfer) {
        const auto top = session.hostServices_ ? session.hostServices_->TopFramebuffer() : std::nullopt;
        const std::uint32_t output = transfer.transfer.output_address;
        const bool selectedForTop = top && (output == top->address_left || output == top->address_right);
        const std::uint64_t presentationFrame = session.hostFrameStats_.host_frame_index;
        const std::uint32_t guestFrame = session.hostFrameStats_.guest_refreshes_run;
        if (session.semanticTrace_) {
            session.semanticTrace_->RecordDisplayTransfer(presentationFrame, guestFrame, transfer, selectedForTop,
                                                          suppressionActive);
        }
        if (session.launch_.extendedDiagnostics) {
            const auto start = Clock::now();
            AppendBounded(session.transferEvents_, TransferRecord(transfer, selectedForTop, suppressionActive),
                          kMaxTransferEvents);
            if (transfer.transfer.texture_copy_bytes != 0) {
                WatchTextureCopy(transfer);
            }
            session.hostFrameStats_.seconds.pica_diagnostics_seconds += SecondsSince(start);
        }
        session.picaScheduler_.Capture(transfer);
        // A texture copy's completion is the GPU's to raise when it runs; only a display transfer is due now.
        if (transfer.signal_interrupt && transfer.transfer.texture_copy_bytes == 0) {
            Signal(WexorPicaInterruptId::DisplayTransfer,
                   "native PICA display transfer completion could not enter the GSP relay queue");
        }
        session.latestTransfers_[output] = transfer;
        ++Stats().display_transfers_executed;
    }

    void WatchTextureCopy(const WexorPicaDisplayTransferSubmission& transfer) {
        const auto end = TextureCopyOutputEnd(transfer);
        if (!end || !session.physicalMemoryView_) {
            return;
        }
        const std::uint64_t size = *end - transfer.output_physical_address;
        const auto guest = session.physicalMemoryView_->Translate(transfer.output_physical_address, size);
        if (!guest) {
            return;
        }
        const std::uint64_t guestEnd =
            std::min<std::uint64_t>(*guest + size, std::numeric_limits<std::uint32_t>::max());
        const std::pair<std::uint32_t, std::uint32_t> range{*guest, static_cast<std::uint32_t>(guestEnd)};
        NativeA32Memory& memory = session.process_->Memory();
        auto& watch = session.textureCopyWatch_;
        if (std::find(watch.begin(), watch.end(), range) == watch.end()) {
            watch.push_back(range);
            memory.SetRangeWatch(watch);
        } else if (!memory.WatchActive()) {
            memory.SetRangeWatch(watch);
        }
    }

    void ExecuteMemoryFill(const WexorPicaMemoryFillSubmission& fill) {
        if (session.semanticTrace_) {
            session.semanticTrace_->RecordMemoryFill(session.hostFrameStats_.host_frame_index,
                                                     session.hostFrameStats_.guest_refreshes_run, fill);
        }
        session.picaScheduler_.Capture(fill);
        if (fill.completion_id != 0) {
            constexpr const char* kFailure = "native PICA memory fill completion could not enter the GSP relay queue";
            if (!fill.interrupt) {
                throw std::runtime_error(kFailure);
            }
            Signal(*fill.interrupt, kFailure);
        }
        ++Stats().memory_fills_executed;
    }

    std::array<std::optional<std::uint32_t>, 2> BackdropPhysicalAddresses() const {
        std::array<std::optional<std::uint32_t>, 2> guest{};
        if (session.uiBridge_) {
            guest[0] = session.uiBridge_->NativePauseSharedTextureGuestAddress(0);
            guest[1] = session.uiBridge_->NativeVersionChoiceBackdropGuestAddress();
        }
        std::array<std::optional<std::uint32_t>, 2> physical{};
        for (std::size_t i = 0; i < guest.size(); ++i) {
            if (guest[i] && session.physicalMemoryView_) {
                physical[i] = session.physicalMemoryView_->TranslateGuest(*guest[i], 1);
            }
        }
        return physical;
    }

    void SignalLateCompletion(const WexorPicaCompletionSubmission& completion) {
        Signal(completion.interrupt, "native PICA draw completion could not enter the GSP relay queue");
        if (Stats().late_completions_signalled++ == 0) {
            std::fprintf(stderr,
                         "wexor_native_game: PICA completion %llu after draw %llu drained earlier; signalled at the "
                         "next drain pass\n",
                         static_cast<unsigned long long>(completion.completion_id),
                         static_cast<unsigned long long>(completion.after_draw_submission_id));
        }
    }

    // One pass; false when it found no work or when nothing it did can wake the guest.
    bool RunPass() {
        session.PublishNativeSceneView();
        auto& queue = *session.submissionQueue_;
        auto& draws = session.drawBatch_;
        queue.TakePendingDraws(draws);
        std::vector<WexorPicaCompletionSubmission> completions = queue.TakePendingCompletions();
        std::vector<WexorPicaDisplayTransferSubmission> transfers = queue.TakePendingDisplayTransfers();
        std::vector<WexorPicaMemoryFillSubmission> fills = queue.TakePendingMemoryFills();
        if (draws.empty() && completions.empty() && transfers.empty() && fills.empty()) {
            return false;
        }
        ++Stats().passes_with_work;
        const bool batchHasDraws = !draws.empty();
        const bool frontendActive = session.uiBridge_ && session.uiBridge_->NativeFrontendPresentationActive();
        suppressionActive =
            WexorNativeGame::ShouldSuppressTopScreenFrontendBackdrop(session.launch_.uiProfile, frontendActive);
        canvases.clear();
        std::array<std::optional<std::uint32_t>, 2> backdrops{};
        if (suppressionActive) {
            backdrops = BackdropPhysicalAddresses();
            for (const auto& draw : draws) {
                const auto& state = draw.decoded_state;
                if (state.color_physical_address == 0 || !ReadsAddress(state, backdrops)) {
                    continue;
                }
                const auto canvas = CanvasOf(state);
                if (std::none_of(canvases.begin(), canvases.end(),
                                 [&](const auto& listed) { return listed.SameTarget(canvas); })) {
                    canvases.push_back(canvas);
                }
            }
        }
        anyDraws = anyDraws || batchHasDraws;
        interruptRaised = false;
        ++passes;

        std::size_t transfer = 0;
        while (transfer < transfers.size() &&
               transfers[transfer].after_draw_submission_id <= session.lastDrainedDrawId_) {
            ExecuteDisplayTransfer(transfers[transfer++]);
        }
        // The guest asked for an interrupt after work an earlier pass already finished (a list without
        // draws, or draws the queue skipped): the console would raise it, so it is raised now.
        std::size_t completion = 0;
        while (completion < completions.size() &&
               completions[completion].after_draw_submission_id <= session.lastDrainedDrawId_) {
            SignalLateCompletion(completions[completion++]);
        }
        std::size_t fill = 0;
        for (auto& draw : draws) {
            const std::uint64_t id = draw.submission_id;
            while (fill < fills.size() && fills[fill].before_draw_submission_id <= id) {
                ExecuteMemoryFill(fills[fill++]);
            }
            DrainDraw(draw, backdrops);
            while (completion < completions.size() && completions[completion].after_draw_submission_id == id) {
                Signal(completions[completion++].interrupt,
                       "native PICA draw completion could not enter the GSP relay queue");
            }
            session.lastDrainedDrawId_ = id;
            while (transfer < transfers.size() && transfers[transfer].after_draw_submission_id == id) {
                ExecuteDisplayTransfer(transfers[transfer++]);
            }
            ++Stats().draws_drained;
        }
        if (completion != completions.size()) {
            throw std::runtime_error("native PICA completion did not match a submitted draw");
        }
        while (fill < fills.size()) {
            ExecuteMemoryFill(fills[fill++]);
        }
        if (transfer != transfers.size()) {
            throw std::runtime_error("native PICA display transfer did not match a submitted draw");
        }
        const bool flushed = session.FlushNativeDependencies();
        if (!flushed && !interruptRaised) {
            return false;
        }
        session.RunGuestTimed(true);
        return true;
    }

    void DrainDraw(WexorPicaDrawSubmission& draw, const std::array<std::optional<std::uint32_t>, 2>& backdrops) {
        const auto& state = draw.decoded_state;
        const bool samplesBackdrop = suppressionActive && ReadsAddress(state, backdrops);
        const auto canvas = CanvasOf(state);
        const bool targetsCanvas = std::any_of(canvases.begin(), canvases.end(),
                                               [&](const auto& listed) { return listed.SameTarget(canvas); });
        const bool canvasInitialisation = IsCanvasInitialisation(state);
        // No draw-plan builder exists in this build: the draw keeps its place in the stream (its fills,
        // completions and transfers) but produces no plan, so nothing of it is captured or recorded.
        const WexorNativeGame::WexorPicaVulkanDrawPlan noPlan;
        ++Stats().draws_without_plan;
        const bool suppressed = suppressionActive && targetsCanvas && (samplesBackdrop || canvasInitialisation);
        if (suppressed) {
            Stats().backdrop_draws_suppressed += samplesBackdrop ? 1 : 0;
            Stats().canvas_initialisations_suppressed += canvasInitialisation ? 1 : 0;
        }
        if (session.launch_.extendedDiagnostics) {
            const auto start = Clock::now();
            AppendBounded(session.drawEvents_,
                          DrawRecord(session.hostFrameStats_.guest_refreshes_run, draw, noPlan, suppressed,
                                     samplesBackdrop, canvasInitialisation),
                          kMaxDrawEvents);
            session.hostFrameStats_.seconds.pica_diagnostics_seconds += SecondsSince(start);
        }
    }
};

void NativeA32WindowSession::RunGuestTimed(bool nested) {
    const auto start = Clock::now();
    const auto result = RunUntilGuestWait(*process_, launch_.wholeAotBlockBudget);
    lastGuestRun_ = result;
    const double seconds = SecondsSince(start);
    hostFrameStats_.seconds.guest_seconds += seconds;
    if (nested) {
        hostFrameStats_.seconds.nested_guest_seconds += seconds;
    }
    RequireRunnableGuest(result);
}

void NativeA32WindowSession::RunGuestRefresh() {
    FlushNativeDependencies();
    RunGuestTimed(false);
    const auto drainStart = Clock::now();
    PicaDrain drain{*this, 0, false, false, false, {}};
    while (drain.passes < kMaxDrainPasses) {
        if (!drain.RunPass()) {
            break;
        }
    }
    if (drain.passes == kMaxDrainPasses && !submissionQueue_->IsQuiescent()) {
        throw std::runtime_error("native PICA completion chain exceeded the per-refresh drain limit");
    }
    auto& stats = refreshStats_.drain;
    stats.largest_passes_per_refresh = std::max<std::uint64_t>(stats.largest_passes_per_refresh, drain.passes);
    if (drain.anyDraws) {
        ++stats.refreshes_with_draws;
    }
    hostFrameStats_.seconds.pica_submit_seconds += SecondsSince(drainStart);
}

bool NativeA32WindowSession::SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled,
                                                     std::uint32_t& guestWord, bool& gameplayFlag,
                                                     NativeA32InputFrame& polled, NativeA32InputFrame& guest) {
    NativeA32Memory& memory = process_->Memory();
    const bool singleScreen = launch_.uiProfile == WexorUiProfile::TopScreen;
    if (refreshIndex != 0) {
        touchEnabled = uiBridge_ && ResolveNativeA32TouchInputEnabled(memory, *uiBridge_, singleScreen);
        guestWord = std::numeric_limits<std::uint32_t>::max();
        const bool read = memory.Read32(kGuestWordAddress, &guestWord);
        guestWordValid_ = read && guestWord < 2;
        gameplayFlag = guestWordValid_ && uiBridge_ && uiBridge_->NativeGameplayPresentationActive() && guestWord == 0;
    }
    if (!watchedRanges_.empty() && !memory.WatchActive()) {
        memory.SetRangeWatch(watchedRanges_);
    }
    guest = ResolveNativeA32GuestInput(polled, inputTimeline_, hostFrameStats_.guest_refreshes_run,
                                       static_cast<std::uint32_t>(hostFrameStats_.host_frame_index), touchEnabled,
                                       gameplayFlag, singleScreen, startLatch_, startRouting_);
    if (singleScreen) {
        if (startRouting_.open_requested) {
            singleScreenRouting_.openLastPageRequested = true;
            singleScreenRouting_.openLastPage = startRouting_.last_page;
        }
        if (uiBridge_ && WexorNativeGame::ApplyTopScreenVersionChoiceReveal(
                             guest, uiBridge_->NativeVersionChoiceAwaitingReveal(),
                             uiBridge_->NativeVersionChoicePrompting(), singleScreenRouting_.versionChoiceReveal)) {
            uiBridge_->RevealNativeVersionChoice();
        }
    }
    inputDiagnostics_.Observe(guest);
    if (guest.close_requested) {
        if (window_ != nullptr) {
            window_->Close();
        }
        return false;
    }
    return true;
}

void NativeA32WindowSession::RewriteSingleScreenPad(const NativeA32InputFrame& entered, std::uint32_t word) {
    using DuomarRecomp::Input::Button;
    const auto held = [&](Button button) { return (word & static_cast<std::uint32_t>(button)) != 0; };
    const bool zr = held(Button::ZR);
    const bool zl = held(Button::ZL);
    const bool left = held(Button::DpadLeft);
    const bool right = held(Button::DpadRight);
    const bool up = held(Button::DpadUp);
    const bool x = IsButtonHeld(entered, Button::X);
    const bool y = IsButtonHeld(entered, Button::Y);
    auto& pad = singleScreenPad_;
    pad.zr_or_action5 = zr;
    pad.zl_or_action6 = zl;
    pad.dpad_left = left;
    pad.dpad_right = right;
    pad.x = x;
    pad.y = y;
    pad.hud_mode_1 = topScreenConfig_.hud_layout == WexorNativeGame::TopScreenHudLayout::Restoration;
    pad.dpad_up = up;
    std::uint16_t synthesized = 0;
    synthesized |= zr ? 1u << 15 : 0u;
    synthesized |= zl ? 1u << 14 : 0u;
    synthesized |= x ? 1u << 10 : 0u;
    synthesized |= y ? 1u << 11 : 0u;
    synthesized |= left ? 1u << 5 : 0u;
    synthesized |= right ? 1u << 4 : 0u;
    synthesized |= up ? 1u << 6 : 0u;
    pad.accumulated |= static_cast<std::uint16_t>(synthesized & ~pad.word);
    pad.word = synthesized;
}

bool NativeA32WindowSession::UpdateGuestServicesForRefresh(bool& gameplayFlag, NativeA32InputFrame& guest) {
    using DuomarRecomp::Input::Button;
    using WexorNativeGame::TopScreenDpadAction;
    NativeA32Memory& memory = process_->Memory();
    const bool singleScreen = launch_.uiProfile == WexorUiProfile::TopScreen;
    const auto bit = [](Button button) { return static_cast<std::uint32_t>(button); };
    auto& routing = singleScreenRouting_;
    auto& routeStats = refreshStats_.single_screen;

    // The instrument page and the HUD's routing word.
    WexorNativeGame::TopScreenVelloruState instrument;
    bool instrumentActive = false;
    std::uint32_t touchWord = 0;
    bool touchWordRead = false;
    if (singleScreen) {
        instrumentActive = WexorNativeGame::ReadTopScreenVelloruState(memory, &instrument) && instrument.active;
        touchWordRead = memory.Read32(kTouchButtonWordAddress, &touchWord);
    }

    // The D-pad's actions, only in the field and never while the instrument page owns the D-pad.
    WexorNativeGame::TopScreenDpadActionState actions;
    if (singleScreen && touchWord == 2 && gameplayFlag && touchWordRead && !instrumentActive) {
        bool child = false;
        std::string error;
        if (!WexorNativeGame::ReadTopScreenChildTavik(memory, &child, &error)) {
            throw std::runtime_error("TopScreen Tavik age decode failed: " + error);
        }
        const std::uint32_t word = guest.buttons;
        const std::uint32_t fresh = word & ~previousGuestWord_;
        WexorNativeGame::TopScreenDpadPhysicalState physical;
        physical.up_pressed = (fresh & bit(Button::DpadUp)) != 0;
        physical.down_pressed = (fresh & bit(Button::DpadDown)) != 0;
        physical.left_pressed = (fresh & bit(Button::DpadLeft)) != 0;
        physical.right_pressed = (fresh & bit(Button::DpadRight)) != 0;
        physical.up_held = (word & bit(Button::DpadUp)) != 0;
        physical.down_held = (word & bit(Button::DpadDown)) != 0;
        physical.left_held = (word & bit(Button::DpadLeft)) != 0;
        physical.right_held = (word & bit(Button::DpadRight)) != 0;
        physical.is_child = child;
        actions = WexorNativeGame::ResolveTopScreenDpadActions(topScreenConfig_, physical);
    }

    // The pad record sees the D-pad as pressed (the instrument page browses with it); the game does not
    // while the page is up.
    if (singleScreen) {
        const NativeA32InputFrame entered = guest;
        const bool zr = IsButtonHeld(guest, Button::ZR) || actions.IsHeld(TopScreenDpadAction::ItemZr);
        const bool zl = IsButtonHeld(guest, Button::ZL) || actions.IsHeld(TopScreenDpadAction::ItemZl);
        std::uint32_t padWord = guest.buttons & ~(bit(Button::ZR) | bit(Button::ZL));
        padWord |= (zr ? bit(Button::ZR) : 0u) | (zl ? bit(Button::ZL) : 0u);
        if (instrumentActive) {
            guest.buttons &= ~(bit(Button::DpadLeft) | bit(Button::DpadRight));
            if (instrument.page == kInstrumentSongListPage) {
                guest.buttons &= ~bit(Button::DpadUp);
            }
        }
        RewriteSingleScreenPad(entered, padWord);
    }

    // The c-stick: with the free camera on and gameplay owning the mouse it drives the camera.
    {
        auto& axis = candidateDispatch_.freeCameraAxis;
        const DuomarRecomp::Input::AxisInputSample sample{guest.c_stick_x, guest.c_stick_y, guest.c_stick_relative};
        const bool routed =
            singleScreen && topScreenConfig_.free_camera_enabled && controlPolling_.gameplay_mouse_owned;
        if (!routed && guest.c_stick_x == 0 && guest.c_stick_y == 0) {
            axis.Reset();
        } else {
            axis.Observe(sample);
        }
    }

    // The single-screen HUD's share of the refresh's input: item descriptions and SELECT, the view and
    // song actions, the guide sound, the gameplay actions and the pause menu. "New" is set in the guest
    // word and not in the previous one.
    const auto routeSingleScreen = [&] {
        // The word as the HUD routes it, before SELECT and START are taken from the game: it becomes the
        // previous word, so a held SELECT or START counts as one press, not as a new one every refresh.
        const std::uint32_t routedWord = guest.buttons;
        const std::uint32_t fresh = guest.buttons & ~previousGuestWord_;
        const bool newSelect = (fresh & bit(Button::Select)) != 0;
        const bool newStart = (fresh & bit(Button::Start)) != 0;
        const bool newB = (fresh & bit(Button::B)) != 0;
        const bool viewPressed = actions.WasPressed(TopScreenDpadAction::View);
        const bool songPressed = actions.WasPressed(TopScreenDpadAction::Velloru);
        const bool minimapPressed = actions.WasPressed(TopScreenDpadAction::MinimapToggle);
        const auto toggleMinimap = [&] { SetTopScreenSessionMinimapVisible(!topScreenConfig_.minimap_visible); };
        bool noDescription = false;
        bool& descriptionShown = itemDescriptionRuntime_ ? itemDescriptionRuntime_->shown : noDescription;
        std::string error;

        WexorNativeGame::TopScreenItemDescriptionInputs description;
        const bool descriptionRead = WexorNativeGame::ReadTopScreenItemDescriptionInputs(memory, &description);
        if (descriptionRead &&
            WexorNativeGame::UpdateTopScreenItemDescription(description, newSelect, descriptionShown)) {
            ++routeStats.item_description_sounds;
            if (itemDescriptionRuntime_) {
                ++itemDescriptionRuntime_->toggles;
            }
            if (!WexorNativeGame::PlayTopScreenUiSound(*process_, WexorNativeGame::kTopScreenDescriptionSound,
                                                       kGuestCallReturnAddress, &error)) {
                throw std::runtime_error("TopScreen description sound failed: " + error);
            }
        }
        if (descriptionRead && (!newSelect || WexorNativeGame::TopScreenItemDescriptionOwnsSelect(description))) {
            if (newSelect) {
                guest.buttons &= ~bit(Button::Select);
            }
            if (minimapPressed) {
                toggleMinimap();
            }
        } else {
            const auto selectAction = topScreenConfig_.select_action;
            if (minimapPressed) {
                toggleMinimap();
            } else if (newSelect && selectAction == WexorNativeGame::TopScreenSelectAction::MinimapToggle) {
                toggleMinimap();
            }
            if (newSelect && selectAction == WexorNativeGame::TopScreenSelectAction::SaveScreen) {
                if (pauseTransactionRuntime_) {
                    pauseTransactionRuntime_->RequestSelectSave();
                }
                descriptionShown = false;
                guest.buttons &= ~bit(Button::Select);
            } else if (newSelect && selectAction == WexorNativeGame::TopScreenSelectAction::MinimapToggle) {
                guest.buttons &= ~bit(Button::Select);
            }
        }

        if (viewPressed || songPressed) {
            ++routeStats.gameplay_dpad_requests;
            WexorNativeGame::TopScreenGameplayDpadInput input;
            input.view_pressed = viewPressed;
            input.song_pressed = songPressed;
            input.l_held = IsButtonHeld(guest, Button::L);
            input.r_held = IsButtonHeld(guest, Button::R);
            WexorNativeGame::TopScreenGameplayDpadResult result;
            if (!WexorNativeGame::PrepareTopScreenGameplayDpadGuest(memory, input, &result, &error)) {
                throw std::runtime_error("TopScreen gameplay D-pad prepare failed: " + error);
            }
            routeStats.gameplay_dpad_prepared += result.Prepared();
            if (result.song_allowed) {
                ++routeStats.instrument_routes;
                std::uint32_t answer = 0;
                if (!process_->InvokeFunctionWithResult(WexorNativeGame::kTopScreenVelloruCheckPc, {},
                                                        kGuestCallReturnAddress, &answer, &error, kGuestCallBlockBudget,
                                                        kGuestCallHostTransitions) ||
                    !WexorNativeGame::CommitTopScreenGameplayVelloruGuest(memory, answer, &result, &error)) {
                    throw std::runtime_error("TopScreen velloru D-pad route failed: " + error);
                }
                routeStats.instrument_routes_committed += result.Committed();
            }
        }

        const std::uint32_t guideSound = uiBridge_ ? uiBridge_->TakePendingVelloruGuideSound() : 0;
        if (guideSound != 0 &&
            !WexorNativeGame::PlayTopScreenUiSound(*process_, guideSound, kGuestCallReturnAddress, &error)) {
            throw std::runtime_error("TopScreen velloru guide sound failed: " + error);
        }

        if (!WexorNativeGame::ConsumeTopScreenGameplayActions(*process_, actions, routing.consumerLatchedAction != 0,
                                                              kGuestCallReturnAddress, &routing.consumer,
                                                              &routing.consumerStats, &error)) {
            throw std::runtime_error("TopScreen gameplay action failed: " + error);
        }

        previousGuestWord_ = routedWord;
        routing.consumerLatchedAction = routing.consumer.direct_item.latched_action;
        if (pauseTransactionRuntime_) {
            pauseTransactionRuntime_->AgeUndelivered();
        }

        WexorNativeGame::TopScreenPauseDrawInputs pause;
        if (!WexorNativeGame::ReadTopScreenPauseDrawInputs(memory, &pause, nullptr)) {
            routing.pauseRouteActive = true;
            return;
        }
        WexorNativeGame::ObserveTopScreenStartRoutingPage(pause.pause_owner_a != 0, pause.pause_owner_b != 0,
                                                          pause.pause_owner_c != 0, startRouting_);
        const auto close = WexorNativeGame::ResolveTopScreenPauseStartClose(pause, newStart);
        if (close.transaction != 0) {
            if (pauseTransactionRuntime_) {
                pauseTransactionRuntime_->RequestStartClose();
            }
            WexorNativeGame::MarkTopScreenStartCloseGestureConsumed(startRouting_);
            guest.buttons &= ~bit(Button::Start);
            routing.systemOpen = {};
        } else if (routing.openLastPageRequested) {
            if (pauseTransactionRuntime_) {
                pauseTransactionRuntime_->RequestOpenLastPage(
                    static_cast<WexorNativeGame::NativeA32TopScreenPage>(routing.openLastPage));
            }
        } else if (topScreenConfig_.exit_items_to_save_screen) {
            const auto open = WexorNativeGame::ResolveTopScreenPauseBSystemOpen(pause, newB, routing.systemOpen);
            if (open.transaction != 0) {
                if (pauseTransactionRuntime_) {
                    pauseTransactionRuntime_->RequestSystemOpen(open);
                }
                descriptionShown = false;
            }
        }
        // The route state sees every sample, also while the pause pages are up: it arms its hold when the
        // game leaves them.
        const bool pausePagesUp =
            pause.scene_present && pause.scene_state == 3 && (pause.pause_state == 1 || pause.pause_state == 2);
        const bool routeHeld = WexorNativeGame::ResolveTopScreenPauseRouteActive(pause, &routing.pauseRoute);
        routing.pauseRouteActive = pausePagesUp || routeHeld;
    };
    if (singleScreen) {
        routeSingleScreen();
    }
    routing.openLastPageRequested = false;

    // The structural scenario.
    if (scenarioBootstrap_ && !scenarioBootstrap_->Finished()) {
        std::string error;
        const auto view = sceneViewProbe_.Capture(memory);
        if (!scenarioBootstrap_->Advance(*process_, view, hostFrameStats_.guest_refreshes_run, &error)) {
            std::fprintf(stderr, "wexor_native_game: structural scenario failed: %s\n", error.c_str());
            if (launch_.scenarioStrict) {
                if (window_ != nullptr) {
                    window_->Close();
                }
                return false;
            }
        }
    }
    if (launch_.scenarioAutoExit && scenarioBootstrap_ && scenarioBootstrap_->Complete()) {
        if (window_ != nullptr) {
            window_->Close();
        }
        return false;
    }

    // The guest clock's deadline: 268,111,856 ticks per 60 refreshes, spread without drift.
    auto& clock = refreshStats_.clock;
    const std::uint64_t scaled = clock.tick_remainder + kGuestTicksPer60Refreshes;
    clock.tick_target += scaled / 60;
    clock.tick_remainder = scaled % 60;
    const auto clockStart = Clock::now();
    double clockGuestSeconds = 0.0;
    auto [advance, overshoot] =
        WexorNativeGame::ResolveNativeGuestClockDeadline(hostServices_->SystemTicks(), clock.tick_target);
    if (overshoot == 0) {
        while (!GuestExited()) {
            const auto wake = hostServices_->NextSleepWakeTick();
            if (!wake || *wake > clock.tick_target) {
                break;
            }
            const std::uint64_t now = hostServices_->SystemTicks();
            hostServices_->AdvanceSystemTicks(*wake > now ? *wake - now : 0);
            const auto runStart = Clock::now();
            RunGuestTimed(false);
            clockGuestSeconds += SecondsSince(runStart);
            std::tie(advance, overshoot) =
                WexorNativeGame::ResolveNativeGuestClockDeadline(hostServices_->SystemTicks(), clock.tick_target);
            if (overshoot != 0) {
                break;
            }
        }
        std::tie(advance, overshoot) =
            WexorNativeGame::ResolveNativeGuestClockDeadline(hostServices_->SystemTicks(), clock.tick_target);
        if (advance > 0) {
            hostServices_->AdvanceSystemTicks(advance);
        }
    }
    // The whole step counts as guest time; its guest runs charged their own share already.
    const double clockSeconds = SecondsSince(clockStart);
    hostFrameStats_.seconds.guest_clock_included_seconds += clockSeconds;
    hostFrameStats_.seconds.guest_seconds += clockSeconds - clockGuestSeconds;
    if (overshoot > 0) {
        ++clock.overshoots;
        clock.largest_overshoot = std::max(clock.largest_overshoot, overshoot);
    }

    // The Oxbrim front end's C-stick ring.
    if (launch_.uiProfile == WexorUiProfile::Oxbrim &&
        !hostServices_->WriteIrstSample(memory, guest.c_stick_x, guest.c_stick_y, guest.buttons)) {
        throw std::runtime_error("Cannot publish Oxbrim C-stick input");
    }
    if (launch_.uiProfile == WexorUiProfile::Oxbrim) {
        SolvaneFrontend::Current().Apply(*process_);
    }

    // The screen probe: a switch of the game's screen presentation ends any touch in progress.
    if (SolvaneFrontend::NativeScreenProbe.Apply(*process_, hostFrameStats_.guest_refreshes_run)) {
        guest.touch_pressed = false;
        guest.touch_x = 0;
        guest.touch_y = 0;
        UpdateScenePresentation();
    }
    if (launch_.uiProfile == WexorUiProfile::Oxbrim) {
        SolvaneFrontend::Current().Apply(*process_);
    }

    // HID.
    const auto hid = hostServices_->AdvanceHidToCurrentTick(memory, ToHidState(guest));
    if (hid.status == WexorNativeGame::NativeA32HidAdvanceStatus::WriteFailed) {
        throw std::runtime_error("native HID sample could not be written to shared memory");
    }
    if (hid.status == WexorNativeGame::NativeA32HidAdvanceStatus::Written && !GuestExited()) {
        RunGuestTimed(false);
    }

    // DSP frames, each followed by the guest's answer to its interrupt.
    refreshSamples_.clear();
    const std::uint32_t frames = hostServices_->TakePendingDspAudioFrames();
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const std::size_t first = refreshSamples_.size();
        if (dspHle_) {
            const auto mixStart = Clock::now();
            std::string error;
            if (!dspHle_->ProcessFrame(memory, refreshSamples_, &error)) {
                throw std::runtime_error("native DSP HLE mix failed: " + error);
            }
            hostFrameStats_.seconds.dsp_mix_seconds += SecondsSince(mixStart);
        }
        pcmContinuity_.ObserveFrame(refreshStats_.audio.dsp_frames_mixed,
                                    std::span<const std::int16_t>(refreshSamples_).subspan(first));
        ++refreshStats_.audio.dsp_frames_mixed;
        if (launch_.disableAudio) {
            ++refreshStats_.audio.dsp_frames_mixed_output_disabled;
        }
        if (!hostServices_->SignalDspAudioFrame()) {
            break;
        }
        RunGuestTimed(false);
    }

    // Sample statistics.
    auto& audio = refreshStats_.audio;
    for (const std::int16_t sample : refreshSamples_) {
        const std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(static_cast<std::int32_t>(sample)));
        audio.peak_sample = std::max(audio.peak_sample, magnitude);
        audio.nonzero_samples += sample != 0 ? 1 : 0;
        const auto bits = static_cast<std::uint16_t>(sample);
        audio.sample_hash = (audio.sample_hash ^ (bits & 0xFFu)) * kFnv1a64Prime;
        audio.sample_hash = (audio.sample_hash ^ (bits >> 8)) * kFnv1a64Prime;
    }
    audio.stereo_frames += refreshSamples_.size() / 2;

    // The dump keeps every sample; the player gets them unless audio output is off.
    if (!launch_.audioPcmDumpPath.empty()) {
        pcmDump_.insert(pcmDump_.end(), refreshSamples_.begin(), refreshSamples_.end());
    }
    if (!launch_.disableAudio && audioPlayer_ != nullptr && audioPlayer_->IsInitialized() && !refreshSamples_.empty()) {
        const auto outputStart = Clock::now();
        const int before = audioPlayer_->Buffered();
        audioPlayer_->Play(reinterpret_cast<const std::uint8_t*>(refreshSamples_.data()),
                           refreshSamples_.size() * sizeof(std::int16_t));
        const int after = audioPlayer_->Buffered();
        audioOutputDiagnostics_.Observe(hostFrameStats_.guest_refreshes_run, before, after, refreshSamples_.size() / 2,
                                        audioPlayer_->GetDesiredBuffered());
        hostFrameStats_.seconds.audio_output_seconds += SecondsSince(outputStart);
    }

    // VBlank.
    if (!hostServices_->SignalVBlank(memory)) {
        throw std::runtime_error("native VBlank could not enter the GSP relay queue");
    }
    ++audio.vblanks_signalled;
    return true;
}

}  // namespace WexorA32Window
