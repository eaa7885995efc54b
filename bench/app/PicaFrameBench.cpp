// What a player's CPU pays per presented frame for a whole synthetic title frame through the real path, on
// lavapipe in no-present mode: a guest command list of 1,000 draws (5 vertex programs, 20 textures, 50 draws
// whose vertices the guest rewrites every frame, the rest unchanged) and the display transfer to the top
// screen go through GSP intake and the submission queue, the guest refresh's drain and its draw plans, the
// presentation's execution onto the Vulkan backend (SubmitPicaDraw), the frame's recording with its display
// graph and scanout, and the present, for 300 frames after a warm-up.
//
// "frame_percent" is the main thread's CPU time per frame as a percentage of a 60 Hz frame (16.67 ms),
// "driver_percent" the part of it spent inside the Vulkan driver (sampled: "samples" of the thread's CPU time,
// "driver_samples" of them inside the loader, a layer or the ICD) and "our_percent" the rest, our code's, whose
// target is under 25 with the default settings. The stage counters are wall microseconds per frame: intake (the
// guest's list and transfer through the GSP front end), drain (the queue's drain less plan building), plan,
// submission (the presentation's execution onto the backend: SubmitPicaDraw records each draw into the frame's
// command buffer there, with the display graph and the scanout of the transfer), "submission_backend_us" is the
// render side's part of it as the presentation charges it; recording (the frame's end and queue submission) and
// present. lavapipe rasterises on its own threads, so that work is outside the main thread's CPU time; the driver's
// command recording on the main thread is inside it, and inside "driver_percent". "frame_end_percent" is the main
// thread's CPU time from the frame's end to the present. The second run switches on every effect the preset and the
// build allow. The third runs the default settings' frames with the render command stream on its worker, as a
// windowed session does by default: the main thread keeps intake, drain and plans, the worker takes the frame's
// start, the presentation's execution, the recording and the present, and each frame waits for the worker
// before the next one writes guest memory (its stage counters past the plan are the main thread's view: the
// submission only queues, the recording waits for the worker). There "frame_percent" is the main thread's CPU alone,
// "render_worker_percent" the worker's (its driver part in "render_worker_driver_percent", sampled there, the
// main thread calling no driver), "frame_end_percent" the worker's from the frame's end to the present, and
// "our_percent" both threads' CPU less the driver's, the figure the target is read against. Needs an X display
// (Xvfb) and lavapipe (VK_ICD_FILENAMES).
#include <time.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/window/NativeA32WindowMemoryAccess.h"
#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/app/window/refresh/support/RefreshRig.h"
#include "tests/app/window/support/SessionGuestFixture.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"
#include "tests/pica/support/VertexProgramAssembler.h"
#include "bench/support/DriverCpuSampler.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using refresh_test::RefreshRig;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kWarmUpFrames = 30;
constexpr int kFrames = 300;
constexpr int kDraws = 1000;
constexpr int kPrograms = 5;
constexpr int kTextures = 20;
constexpr int kMovingDraws = 50;
constexpr std::uint32_t kTextureSide = 32;
constexpr std::uint32_t kTextureBytes = kTextureSide * kTextureSide * 4;

constexpr std::uint16_t kDrawArrays = 0x22E;
constexpr std::uint16_t kProgramIndex = 0x2CB;
constexpr std::uint16_t kProgramData = 0x2CC;
constexpr std::uint16_t kDescriptorIndex = 0x2D5;
constexpr std::uint16_t kDescriptorData = 0x2D6;

// The top screen's layout in the fixture's VRAM: the textures first, then the 240 x 400 colour target
// the draws render into, then the RGB8 framebuffer the display transfer writes and the screen shows.
constexpr std::uint32_t kTexturesPhysical = Fixture::kVramPhysical;
constexpr std::uint32_t kTargetPhysical = Fixture::kVramPhysical + 0x20000;
constexpr std::uint32_t kScreenPhysical = Fixture::kVramPhysical + 0x80000;
constexpr std::uint32_t kScreenWidth = 240;
constexpr std::uint32_t kScreenHeight = 400;
// The heap holds the vertices: one triangle of 3 x 16 bytes per static program buffer, then one per
// moving draw; the command list follows.
constexpr std::uint32_t kVertexStride = 16;
constexpr std::uint32_t kTriangleBytes = 3 * kVertexStride;
constexpr std::uint32_t kStaticVertices = Fixture::kHeapPhysical;
constexpr std::uint32_t kMovingVertices = Fixture::kHeapPhysical + 0x1000;
constexpr std::uint32_t kListPhysical = Fixture::kHeapPhysical + 0x10000;

std::uint32_t VramGuest(std::uint32_t physical) {
    return Fixture::kVramGuest + (physical - Fixture::kVramPhysical);
}

using wexor::bench::ThreadCpuSeconds;

// One triangle in clip space, its corners moved by `phase`.
std::array<std::uint8_t, kTriangleBytes> Triangle(float phase) {
    const float corners[3][4] = {
        {-0.5f + phase, -0.5f, 0.5f, 1.0f}, {0.5f, -0.5f + phase, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f - phase, 1.0f}};
    std::array<std::uint8_t, kTriangleBytes> bytes{};
    std::memcpy(bytes.data(), corners, sizeof(corners));
    return bytes;
}

// Five programs, each the position to output 0 behind a different number of moves, uploaded one after
// another; program p starts at word 16 * p.
void AppendPrograms(wexor::test::PicaCommandListBuilder& list) {
    using namespace wexor::test;
    for (int p = 0; p < kPrograms; ++p) {
        VertexProgramAssembler program;
        for (int move = 0; move < p; ++move) {
            program.Arith(VertexOp::MOV, TmpDst(1), In(0));
        }
        program.Arith(VertexOp::MOV, Out(0), In(0));
        program.End();
        list.Write(kProgramIndex, static_cast<std::uint32_t>(16 * p));
        for (std::uint32_t i = 0; i < program.Extent(); ++i) {
            list.Write(kProgramData, program.Program()[i]);
        }
        list.Write(kDescriptorIndex, 0);
        for (std::uint32_t i = 0; i < program.DescriptorCount(); ++i) {
            list.Write(kDescriptorData, program.Descriptors()[i]);
        }
    }
}

// The whole state of the first draw; later draws write only their vertices, program and texture.
wexor::test::PicaRegisterStateBuilder FirstDraw() {
    wexor::test::PicaRegisterStateBuilder b;
    b.SetAttributeBase(kStaticVertices)
        .SetAttributeCount(1)
        .SetAttribute(0, 3, 4, false)
        .SetLoader(0, 0, kVertexStride, {0})
        .SetVertexCount(3)
        .SetBaseVertex(0)
        .SetColorBuffer(kTargetPhysical, 0)
        .SetFramebufferSize(kScreenWidth, kScreenHeight, false)
        .SetWritesAllowed(true, false)
        .SetViewport(kScreenWidth / 2.0f, kScreenHeight / 2.0f, 0, 0)
        .SetCullMode(0)
        .SetOutputMap(0, {0, 1, 2, 3})
        .SetOutputMapTotal(1)
        .SetVertexShaderOutputMask(0x1)
        .SetVertexShaderEntry(0)
        .SetTexture(0, kTextureSide, kTextureSide, kTexturesPhysical, 0)
        .SetTextureEnabled(0, true);
    // One input register, loaded from attribute 0.
    b.Set(0x2B9, 0xA0000000).Set(0x2BB, 0x0);
    return b;
}

// The guest's command list of one frame: the programs, then 1,000 draws cycling through the programs
// and textures; draws 0..49 read the vertices the guest rewrites every frame.
wexor::test::PicaCommandListBuilder FrameList() {
    wexor::test::PicaCommandListBuilder list;
    AppendPrograms(list);
    const wexor::test::PicaRegisterStateBuilder first = FirstDraw();
    first.AppendTo(list);
    wexor::test::PicaRegisterStateBuilder previous = first;
    for (int d = 0; d < kDraws; ++d) {
        const std::uint32_t vertices =
            d < kMovingDraws ? kMovingVertices + static_cast<std::uint32_t>(d) * kTriangleBytes
                             : kStaticVertices + static_cast<std::uint32_t>(d % kPrograms) * kTriangleBytes;
        wexor::test::PicaRegisterStateBuilder next = previous;
        next.SetAttributeBase(vertices)
            .SetVertexShaderEntry(static_cast<unsigned>(16 * (d % kPrograms)))
            .SetTexture(0, kTextureSide, kTextureSide,
                        kTexturesPhysical + static_cast<std::uint32_t>(d % kTextures) * kTextureBytes, 0);
        // As a title's list does: only the registers that change between draws are written again.
        for (std::uint32_t id = 0; id < 0x300; ++id) {
            const auto reg = static_cast<std::uint16_t>(id);
            if (next.Value(reg) != previous.Value(reg)) {
                list.Write(reg, next.Value(reg));
            }
        }
        list.Write(kDrawArrays, 1);
        previous = next;
    }
    return list;
}

// The richest preset with every effect the build can draw left on by validation.
Frelk::Wexor::GraphicsSettings EveryEffect() {
    using namespace Frelk::Wexor;
    return GraphicsSettingsService::Validate(GraphicsSettingsService::Preset(GraphicsPreset::Enhanced),
                                             AllAvailableGraphicsCapabilities())
        .Settings;
}

// The guest's GSP interrupt relay, mapped as a title's start-up does (srv: connect, the "gsp::Gpu" handle,
// RegisterInterruptRelayQueue, then the shared block mapped), so the display transfers' completions reach
// the guest. Empty on success, else what refused.
std::string MapInterruptRelay(WexorNativeGame::NativeA32DmrHostServices& services,
                              WexorNativeGame::NativeA32Process& process) {
    using WexorNativeGame::NativeA32HostAction;
    constexpr std::uint32_t kScratch = session_test::kDataBase + 0x8000;
    constexpr std::uint32_t kGspBlock = 0x10100000;
    constexpr std::uint32_t kSvcPc = session_test::kCodeBase + 0x40;
    wexor::recomp::a32::GuestState* state = process.ThreadState(0);
    if (state == nullptr) {
        return "the guest has no thread";
    }
    WexorNativeGame::NativeA32Memory& guestMemory = process.Memory();
    const auto svc = [&](std::uint32_t number, std::initializer_list<std::uint32_t> registers) {
        std::uint32_t index = 0;
        for (const std::uint32_t value : registers) {
            state->r[index++] = value;
        }
        state->r[15] = kSvcPc;
        WexorNativeGame::NativeA32HostContext context{&process, 0};
        return services.HandleSvc(number, *state, guestMemory, context).Action() == NativeA32HostAction::Continue;
    };
    const std::uint32_t buffer =
        state->thread_pointer + WexorNativeGame::NativeA32DmrHostServices::kCommandBufferOffset;
    const auto request = [&](std::uint32_t session, std::initializer_list<std::uint32_t> words) {
        std::uint32_t offset = 0;
        for (const std::uint32_t word : words) {
            if (!guestMemory.Write32(buffer + offset, word)) {
                return false;
            }
            offset += 4;
        }
        return svc(0x32, {session});
    };
    const auto reply = [&](std::uint32_t word) {
        std::uint32_t value = 0;
        guestMemory.Read32(buffer + 4 * word, &value);
        return value;
    };
    const char srvName[5] = {'s', 'r', 'v', ':', 0};
    if (!guestMemory.WriteBytes(
            kScratch, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(srvName), sizeof(srvName))) ||
        !svc(0x2D, {0, kScratch})) {
        return "srv: does not connect";
    }
    const std::uint32_t srv = state->r[1];
    std::uint32_t name[2] = {0, 0};
    std::memcpy(name, "gsp::Gpu", 8);
    if (!request(srv, {0x00050100, name[0], name[1], 8, 0})) {
        return "gsp::Gpu does not open";
    }
    const std::uint32_t gsp = reply(3);
    const std::uint32_t event = services.CreateHandle("event:guest");
    if (!request(gsp, {0x00130042, 1, 0, event}) || reply(1) != 0x2A07u) {
        return "the interrupt relay queue does not register";
    }
    if (!svc(0x1F, {reply(4), kGspBlock, 3, 0x10000000})) {
        return "the relay block does not map";
    }
    return {};
}

struct StageSeconds {
    double intake = 0.0;
    double drain = 0.0;
    double plan = 0.0;
    double submission = 0.0;
    double recording = 0.0;
    double present = 0.0;
    double backend = 0.0;  // the render side's share of submission, as the presentation charges it
    double cpu = 0.0;
    double recordingCpu = 0.0;
    double workerCpu = 0.0;                         // the render worker's CPU time, when the stream runs on it
    wexor::bench::DriverCpuSampler::Counts driver;  // the measured frames' samples
};

void RunFrames(benchmark::State& state, bool allEffects, bool renderWorker) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("KESTROWE_SHADER_PREPARATION", "sync", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 800, 480, 100, 100);
    StageSeconds spent;
    std::uint64_t drawsSubmitted = 0;
    std::string failure;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        // The renderer takes the settings runtime's snapshot at each frame's start, so the effects go
        // there (not stored: the benchmark installs no settings file) and the run puts the old ones back.
        Frelk::Wexor::GraphicsSettingsRuntime& settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
        const Frelk::Wexor::GraphicsSettings settingsBefore = settings.Snapshot();
        if (allEffects) {
            settings.Apply(EveryEffect(), false);
        }

        session_test::GuestFixture guest;
        guest.code.step = [](std::uint32_t pc, std::uint64_t) { return session_test::SupervisorCall(pc, 1); };
        Fixture memory;
        auto services =
            std::make_unique<WexorNativeGame::NativeA32DmrHostServices>(WexorNativeGame::NativeA32DmrHostConfig{});
        nlohmann::json hostState = services->CaptureState();
        hostState["lcd_force_black"] = false;
        std::string error;
        if (!services->RestoreState(hostState, *guest.process, &error) ||
            !services->SetGspFramebuffer(0, 0, VramGuest(kScreenPhysical), 0, kScreenWidth * 3, 1, 0)) {
            state.SkipWithError(("console services could not show the top screen: " + error).c_str());
            return;
        }
        if (const std::string refused = MapInterruptRelay(*services, *guest.process); !refused.empty()) {
            state.SkipWithError(refused.c_str());
            return;
        }
        WexorNativeGameLaunch launch;
        RefreshRig rig(launch);
        rig.hostServices = std::move(services);
        rig.process = std::move(guest.process);
        rig.physicalMemoryView = std::make_unique<WexorNativeGame::WexorPicaPhysicalMemoryView>(memory.View());
        rig.submissionQueue =
            std::make_unique<WexorNativeGame::WexorNativePicaSubmissionQueue>(*rig.physicalMemoryView, true);
        rig.picaBackend = &vulkan;
        rig.titleBackend = &vulkan;
        rig.Bind();
        if (renderWorker) {
            // What the session's renderer links do for a windowed session's default: render work is charged to
            // the render side's own statistics and runs on the stream's worker.
            rig.presentation.State().renderChargedStats = &rig.presentation.State().renderSideStats;
            rig.renderStream.SetMode(WexorNativeGame::NativeRenderCommandStream::Mode::Worker);
        }
        // The guest's stores of the moving vertices reach the queue as the session's write observer sends them.
        memory.SetWriteListener([&rig](std::uint32_t address, std::uint64_t size) {
            rig.submissionQueue->NotifyGuestWrite(address, size);
        });
        rig.submissionQueue->BindGuestWriteObservation(
            [&memory](std::uint32_t address, std::uint64_t size) { return memory.ObserveWrites(address, size); });
        WexorA32Window::NativeRendererMemoryTargets targets;
        targets.memory = &memory.Memory();
        targets.view = rig.physicalMemoryView.get();
        targets.stream = &rig.renderStream;
        targets.raiseDisplayTransferInterrupt = [] { return true; };
        Frelk::RendererDuomar::PicaPhysicalMemoryAccess access = WexorA32Window::MakeRendererMemoryAccess(targets);
        vulkan.SetPicaPhysicalMemoryAccess(std::move(access.read), std::move(access.write), std::move(access.raw_copy),
                                           std::move(access.interrupt), std::move(access.deferred_writes));
        WexorNativeGame::WexorNativePicaFrontend frontend(rig.submissionQueue.get());
        frontend.SetDiagnosticHistoryEnabled(false);

        // Textures of distinct content and the static triangles, placed before the first frame.
        for (int t = 0; t < kTextures; ++t) {
            const std::vector<std::uint8_t> texels(kTextureBytes, static_cast<std::uint8_t>(0x10 + t * 11));
            memory.WritePhysical(kTexturesPhysical + static_cast<std::uint32_t>(t) * kTextureBytes, texels);
        }
        for (int p = 0; p < kPrograms; ++p) {
            memory.WritePhysical(kStaticVertices + static_cast<std::uint32_t>(p) * kTriangleBytes,
                                 Triangle(0.01f * static_cast<float>(p)));
        }
        const wexor::test::PicaCommandListBuilder list = FrameList();
        if (!memory.WritePhysical(
                kListPhysical, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(list.Words().data()),
                                                             list.SizeBytes()))) {
            state.SkipWithError("the command list does not fit the heap");
            return;
        }
        const WexorNativeGame::WexorGspCommandPacket transfer = wexor::test::GspDisplayTransfer(
            VramGuest(kTargetPhysical), VramGuest(kScreenPhysical), kScreenHeight << 16 | kScreenWidth,
            kScreenHeight << 16 | kScreenWidth, 1u << 12);

        std::uint64_t frame = 0;
        const auto runFrame = [&](StageSeconds& into) {
            // The guest's own stores of this frame's moving vertices are its work, not the host frame's.
            for (int d = 0; d < kMovingDraws; ++d) {
                const auto triangle = Triangle(0.001f * static_cast<float>((frame + d) % 97));
                memory.WriteGuest(Fixture::HeapGuest(kMovingVertices + static_cast<std::uint32_t>(d) * kTriangleBytes),
                                  triangle);
            }
            ++frame;
            WexorA32Window::NativeHostFrameStats& renderSide = *rig.presentation.State().renderChargedStats;
            const WexorA32Window::NativeHostFrameSeconds before = rig.hostFrameStats.seconds;
            const WexorA32Window::NativeHostFrameSeconds renderBefore = renderSide.seconds;
            const double cpuStart = ThreadCpuSeconds();
            const Clock::time_point start = Clock::now();
            rig.hostFrameStats.host_frame_index = frame;
            // The host frame's start as the session's pacing makes it: the renderer's frame, the scheduler's
            // presentation and the cleared window.
            double workerCpuStart = 0.0;
            rig.renderStream.Submit(
                [&, frame] {
                    if (renderWorker) {
                        workerCpuStart = ThreadCpuSeconds();
                    }
                    vulkan.StartFrame();
                    rig.presentation.State().noActiveFrame = !vulkan.HasActiveFrame();
                    rig.presentation.State().picaScheduler.BeginPresentation(frame);
                    vulkan.StartDrawToFramebuffer(0, 1.0f);
                    vulkan.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                    vulkan.ClearFramebuffer(true, true);
                    vulkan.SetViewport(0, 0, 800, 480);
                    vulkan.SetScissor(0, 0, 800, 480);
                },
                false);
            std::string submitError;
            if (!wexor::test::SubmitList(frontend, list, kListPhysical, &submitError) ||
                !frontend.SubmitGspCommand(transfer, {}, &submitError)) {
                failure = "intake refused the frame: " + submitError;
                return;
            }
            const Clock::time_point intook = Clock::now();
            rig.refresh.RunGuestRefresh();
            const Clock::time_point drained = Clock::now();
            rig.presentation.PresentVisualFrame(kFrameSeconds, 1.0f);
            const Clock::time_point presented = Clock::now();
            Clock::time_point recorded;
            double recordingCpu = 0.0;
            rig.renderStream.Submit(
                [&] {
                    const double frameEndCpu = ThreadCpuSeconds();
                    vulkan.EndFrame();
                    recorded = Clock::now();
                    vulkan.FinishRender();
                    const double presentCpu = ThreadCpuSeconds();
                    recordingCpu = presentCpu - frameEndCpu;
                    if (renderWorker) {
                        into.workerCpu += presentCpu - workerCpuStart;
                    }
                },
                false);
            // The worker is done with the frame before the next one's guest stores.
            rig.renderStream.Drain();
            const Clock::time_point end = Clock::now();
            const double cpuEnd = ThreadCpuSeconds();
            const auto seconds = [](Clock::time_point a, Clock::time_point b) {
                return std::chrono::duration<double>(b - a).count();
            };
            const auto charged = WexorA32Window::Difference(rig.hostFrameStats.seconds, before);
            const auto renderCharged = WexorA32Window::Difference(renderSide.seconds, renderBefore);
            into.intake += seconds(start, intook);
            into.plan += charged.pica_plan_seconds;
            into.drain += seconds(intook, drained) - charged.pica_plan_seconds;
            into.submission += seconds(drained, presented);
            into.recording += seconds(presented, recorded);
            into.present += seconds(recorded, end);
            into.backend += renderCharged.pica_backend_seconds;
            into.cpu += cpuEnd - cpuStart;
            into.recordingCpu += recordingCpu;
        };
        StageSeconds warmUp;
        for (int f = 0; f < kWarmUpFrames && failure.empty(); ++f) {
            runFrame(warmUp);
        }
        const std::uint64_t drawsBefore = vulkan.PicaDrawSubmissionCounts().recordedDraws;
        // A run whose driver share cannot be sampled reports why instead of a figure it cannot split. The sampler
        // samples the thread that calls the driver, the worker's when the stream runs there.
        std::optional<wexor::bench::DriverCpuSampler> driverSampler;
        rig.renderStream.Submit(
            [&] {
                try {
                    driverSampler.emplace();
                    driverSampler->Start();
                } catch (const std::exception& sampling) {
                    failure = sampling.what();
                }
            },
            false);
        rig.renderStream.Drain();
        for (auto _ : state) {
            if (!failure.empty()) {
                break;
            }
            const double cpuBefore = spent.cpu + spent.workerCpu;
            runFrame(spent);
            state.SetIterationTime(spent.cpu + spent.workerCpu - cpuBefore);
        }
        rig.renderStream.Submit(
            [&] {
                if (driverSampler) {
                    driverSampler->Stop();
                    spent.driver = driverSampler->Taken();
                    driverSampler.reset();
                }
            },
            false);
        rig.renderStream.SetMode(WexorNativeGame::NativeRenderCommandStream::Mode::Inline);
        drawsSubmitted = vulkan.PicaDrawSubmissionCounts().recordedDraws - drawsBefore;
        // Every measured frame drained its 1,000 draws and presented its transfer as the top screen.
        const auto& drain = rig.refresh.State().refreshStats.drain;
        const auto& shown = rig.presentation.State().visualCounters;
        const std::uint64_t frames = static_cast<std::uint64_t>(kWarmUpFrames) + state.iterations();
        if (failure.empty() && (drain.draws_drained != frames * kDraws || drain.draws_without_plan != 0 ||
                                shown.new_top_transfers != frames || shown.samples_presented != frames)) {
            failure = "a frame did not drain, plan and present all its work";
        }
        // A dependency flush runs on the main thread, which the worker run does not sample for the driver.
        if (failure.empty() && renderWorker && rig.presentation.State().picaScheduler.Stats().dependency_flushes != 0) {
            failure = "a dependency flush called the driver on the main thread";
        }
        memory.SetWriteListener({});
        // What the renderer drew with: the effects the rendering snapshot left on.
        const Frelk::Wexor::EffectsSettings drawn = settings.SnapshotForRendering().settings.Effects;
        state.counters["ao_mode"] = static_cast<double>(drawn.AO.Mode);
        state.counters["surface_lighting"] = static_cast<double>(drawn.SurfaceLighting);
        state.counters["reflections"] = static_cast<double>(drawn.Reflections.Mode);
        if (allEffects) {
            settings.Apply(settingsBefore, false);
        }
        vulkan.Shutdown();
    }
    window.Destroy();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    if (state.iterations() == 0) {
        return;
    }
    const double frames = static_cast<double>(state.iterations());
    const auto us = [frames](double seconds) { return seconds / frames * 1e6; };
    const auto percent = [frames](double seconds) { return 100.0 * seconds / frames / kFrameSeconds; };
    // The sampled thread is the one that calls the driver: the worker when the stream runs there, else the main
    // thread. The sampling's own time is no frame's work; what is left of that thread splits by the samples' share.
    const double sampledCpu = (renderWorker ? spent.workerCpu : spent.cpu) - spent.driver.handlerSeconds;
    const double driverCpu = sampledCpu * spent.driver.DriverShare();
    const double otherThreadCpu = renderWorker ? spent.cpu : 0.0;
    state.counters["frame_percent"] = percent(renderWorker ? spent.cpu : sampledCpu);
    state.counters[renderWorker ? "render_worker_driver_percent" : "driver_percent"] = percent(driverCpu);
    if (renderWorker) {
        state.counters["render_worker_percent"] = percent(sampledCpu);
    }
    state.counters["our_percent"] = percent(otherThreadCpu + sampledCpu - driverCpu);
    state.counters["target_percent"] = 25.0;
    state.counters["driver_samples"] = static_cast<double>(spent.driver.driverSamples);
    state.counters["samples"] = static_cast<double>(spent.driver.samples);
    state.counters["frame_end_percent"] = percent(spent.recordingCpu);
    state.counters["intake_us"] = us(spent.intake);
    state.counters["drain_us"] = us(spent.drain);
    state.counters["plan_us"] = us(spent.plan);
    state.counters["submission_us"] = us(spent.submission);
    state.counters["recording_us"] = us(spent.recording);
    state.counters["present_us"] = us(spent.present);
    state.counters["submission_backend_us"] = us(spent.backend);
    state.counters["draws_per_frame"] = static_cast<double>(drawsSubmitted) / frames;
}

void BM_PicaFrameDefaultSettings(benchmark::State& state) {
    RunFrames(state, false, false);
}
void BM_PicaFrameAllEffects(benchmark::State& state) {
    RunFrames(state, true, false);
}
void BM_PicaFrameDefaultSettingsRenderWorker(benchmark::State& state) {
    RunFrames(state, false, true);
}

BENCHMARK(BM_PicaFrameDefaultSettings)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kFrames);
BENCHMARK(BM_PicaFrameAllEffects)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kFrames);
BENCHMARK(BM_PicaFrameDefaultSettingsRenderWorker)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kFrames);

}  // namespace
