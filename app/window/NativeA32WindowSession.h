#pragma once

// The window session: the one object that owns the running game of one launch. It is built by Setup,
// drives host frames while the window runs, writes the run's outputs in Finish and tears everything down in
// a fixed order: the GUI routing is withdrawn and the render command stream returned to inline mode before
// anything a render command could reach is released; the renderer loses its guest-memory callbacks before
// the guest memory goes; the guest memory's write observer is cleared before the submission queue it calls
// goes; the guest process goes before the console services, their configuration and the PICA front end.
// The destructor never throws, and it still preserves the A32 block trace after an exception.
//
// Every caller of the guest runs it through RunUntilGuestWait, which stops at a wait boundary, an exit, a
// fault, when only background threads are ready, or at its deadline (the diagnostic deadline of 20 s when
// KESTROWE_DIAGNOSE_GUEST_WAIT is set, else the session's limit), so a guest that never waits cannot hang
// the window. RequireStoppedGuest refuses guest access from an asynchronous render command.
//
// The session's members, in numbered groups in its construction order, are one NativeSessionMembers
// (NativeSessionMembers.h), made with the session and gone with it; the components among them own their
// state and do the work, and the session's named functions forward to them. The setup is built for its one
// run and keeps nothing past it; the refresh builds its units for each refresh.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/window/refresh/NativeGuestRun.h"

struct WexorNativeGameLaunch;

namespace Frelk {
class RastelGui;
namespace RendererDuomar {
class PicaRenderBackend;
struct PicaFrameCompositionPolicy;
}  // namespace RendererDuomar
namespace Wexor {
struct PresentationPacingPolicy;
}
}  // namespace Frelk

namespace WexorNativeGame {
class NativeA32Process;
struct NativeA32InputFrame;
struct NativeA32ProcessRunResult;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeSessionMembers;

// Constructs the session, runs it and destroys it; an exception from the run propagates after the session
// is destroyed.
void RunWexorNativeA32Window(const WexorNativeGameLaunch& launch);

class NativeA32WindowSession {
public:
    static constexpr std::chrono::milliseconds kGuestWaitLimit{60'000};
    static constexpr std::chrono::milliseconds kDiagnosticGuestWaitLimit = WexorA32Window::kDiagnosticGuestWaitLimit;

    // Stores the launch and default-constructs the members (one allocation holds them); acquires nothing
    // else outside the object.
    explicit NativeA32WindowSession(const WexorNativeGameLaunch& launch,
                                    std::chrono::milliseconds guestWaitLimit = kGuestWaitLimit);
    ~NativeA32WindowSession();
    NativeA32WindowSession(const NativeA32WindowSession&) = delete;
    NativeA32WindowSession& operator=(const NativeA32WindowSession&) = delete;

    // Setup, then the savestate conversion or the frame loop, then Finish.
    void Run();
    // The exit outputs; called once on the normal path.
    void Finish();
    // Builds the runtime through the setup's two runs (app/window/setup/), installing the guest-write
    // observation between them and the renderer's guest-memory access and the stream configuration after
    // them; Run calls it once.
    void Setup();
    // One host frame (app/window/frame/); false when a quit input ended the run.
    bool RunFrame();

    // Runs the guest until it waits (or exits, faults, or only background threads are ready); throws
    // "guest did not reach a wait boundary within diagnostic deadline" at the deadline.
    WexorNativeGame::NativeA32ProcessRunResult RunUntilGuestWait(WexorNativeGame::NativeA32Process& process,
                                                                 std::uint32_t blockBudget);
    // Throws "native A32 process faulted: " + reason for a fault; nothing otherwise.
    static void RequireRunnableGuest(const WexorNativeGame::NativeA32ProcessRunResult& result);
    void RequireStoppedGuest(const char* context) const;

    // The renderer links (NativeRendererLinks.h), over the guest, its memory view and the queue as the
    // members hold them when last bound. Guest-write observation: the observer and the observation request
    // when the title module observes writes, and in every case the write-observer lifetime rebound to the
    // current guest memory.
    void InstallGuestWriteObservation(bool moduleObservesWrites);
    // Gives the renderer its five guest-memory callbacks; they are withdrawn again at tear-down.
    void InstallPhysicalMemoryAccess(Frelk::RendererDuomar::PicaRenderBackend& backend);
    // Routes the GUI's renderer work through the render command stream (parallel presentation only).
    void InstallRendererRouting(Frelk::RastelGui& gui);

    // The scene presentation from the game view's size and the camera settings.
    void UpdateScenePresentation(std::uint32_t width, std::uint32_t height, float fovMultiplier,
                                 bool extendedDrawDistance);
    // The same from the window's size (the launch size without a window) and the graphics settings.
    void UpdateScenePresentation();
    // Sets the minimap flag of the session's HUD snapshot and hands the snapshot to the UI bridge and the
    // block-entry policy state; the configuration runtime is not changed.
    void SetTopScreenSessionMinimapVisible(bool visible);
    // The single-screen profile's verified layout (and, when it changed words, the runtime geometry) applied
    // to guest memory, with one line on standard output; nothing for the other profiles.
    void ApplySelectedUiProfile();
    // Adopts the HUD configuration runtime's snapshot once per revision.
    void ApplyTopScreenConfigSnapshot();
    // Stores the packed rain setting into the rain adapter, when there is one.
    void ApplyTopScreenRainConfig();
    Frelk::RendererDuomar::PicaFrameCompositionPolicy ResolveFrameCompositionPolicy(
        const Frelk::Wexor::PresentationPacingPolicy& policy) const;
    // Setup's texture sources: the UI texture provider with the HD UI atlas and the custom texture source
    // (and the HD font resolver); the submission queue's HD font hook; the wide items runtime's callbacks.
    void InstallUiTextureSources();
    void InstallQueueTextureHooks();
    void InstallWideItemsCallbacks();

    // The guest refresh, RunFrame's per-refresh steps (app/window/refresh/): the refresh's guest input
    // (false: the guest asked to quit), the console services of one 60 Hz frame (false: a scenario ended the
    // run), and the refresh's guest run with the drain of its PICA work. Failures that end the run throw
    // std::runtime_error.
    bool SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled, std::uint32_t& guestWord,
                                 bool& gameplayFlag, WexorNativeGame::NativeA32InputFrame& polled,
                                 WexorNativeGame::NativeA32InputFrame& guest);
    bool UpdateGuestServicesForRefresh(bool& gameplayFlag, WexorNativeGame::NativeA32InputFrame& guest);
    void RunGuestRefresh();

    // Once per host frame after the last refresh: selects the top screen's display transfer, finishes the
    // visual frames it ends and posts their presentation, and the bottom screen's when the front end shows
    // it. delta is the host frame's delta in seconds, alpha the scheduler's interpolation position.
    void PresentVisualFrame(const double& delta, const float& alpha);

    // The savestates' forwarders (app/window/savestate/).
    bool SaveState(const std::filesystem::path& path, bool withSettings, const std::optional<std::string>& settings);
    // Serves the savestate library's pending request, once per host frame.
    void ServiceSavestateRequests();
    // True when the state was loaded and the session restored; false with the note set otherwise.
    bool LoadState(const std::filesystem::path& path, bool withSettings);

    const std::string& ErrorText() const;

    // The session's members, as the components are wired to them; the tests read and fill them through it.
    NativeSessionMembers& Members() { return *members_; }
    const NativeSessionMembers& Members() const { return *members_; }

private:
    bool GuestExited() const;
    void WriteExitPcmDump();
    void WriteRunSummary() const;
    void PrintRawCopyHostAccess() const;
    void RequireStrictScenario() const;

    // Groups 1 to 13 of the session's members.
    std::unique_ptr<NativeSessionMembers> members_;
};

}  // namespace WexorA32Window
