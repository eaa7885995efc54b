#pragma once

// The window session's links between the renderer side and the rest of the session: the guest memory's
// write observer (which tells the submission queue), the renderer's five guest-memory callbacks, the render
// command stream's mode with the GUI's renderer routing, and the choice of parallel presentation. Each link
// is installed once the objects it joins exist (NativeA32WindowSession.h says when) and is withdrawn by a
// lifetime the links own; the session's tear-down withdraws the GUI routing, the stream mode and the
// memory access before anything they reach is released.

#include <optional>
#include <string>

#include "app/window/NativeSessionObjects.h"

struct WexorNativeGameLaunch;

namespace Frelk {
class RastelGui;
namespace RendererDuomar {
class PicaRenderBackend;
}
}  // namespace Frelk

namespace Vuri {
class Gui;
}

namespace WexorNativeGame {
class NativeA32Memory;
class NativeRenderCommandStream;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeHostFrameState;
struct NativeHostFrameStats;
struct NativeVisualPresentationState;

// What the links reach for the whole session.
struct NativeRendererLinksContext {
    const WexorNativeGameLaunch& launch;
    NativeHostFrameStats& hostFrameStats;
    NativeHostFrameState& frame;
    NativeVisualPresentationState& presentation;
    WexorNativeGame::NativeRenderCommandStream& renderStream;
};

class NativeRendererLinks {
public:
    explicit NativeRendererLinks(NativeRendererLinksContext context) : context_(context) {}
    NativeRendererLinks(const NativeRendererLinks&) = delete;
    NativeRendererLinks& operator=(const NativeRendererLinks&) = delete;

    // The objects setup made (the guest, its physical memory view, the submission queue, the console
    // services and the rendering API); an install uses those bound last.
    void Bind(const NativeSessionObjects& objects) { objects_ = objects; }

    // The observer and the observation request when the title module observes writes, and in every case the
    // write-observer lifetime rebound to the current guest memory.
    void InstallGuestWriteObservation(bool moduleObservesWrites);
    // Gives the renderer its five guest-memory callbacks, replacing those given before.
    void InstallPhysicalMemoryAccess(Frelk::RendererDuomar::PicaRenderBackend& backend);
    // Routes the GUI's renderer work through the render command stream.
    void InstallRendererRouting(Frelk::RastelGui& gui);
    // The render command stream's mode with the GUI routing, the frame statistics reset and the pacing
    // traces; the last part of the session's Setup. The engine GUI gets the routing when presentation runs
    // in parallel and it is the engine's own GUI.
    void ConfigureRenderCommandStream(Vuri::Gui* engineGui);
    // Render work charged to the render side's statistics and the stream in worker mode, returned to inline
    // mode at tear-down: what a windowed set-up with parallel presentation leaves.
    void EngageWorkerStream();

    // The tear-down's steps, in the session's order: the GUI routing, then the stream mode, then the
    // renderer's way into guest memory.
    void WithdrawRendererRouting();
    void ReleaseStreamMode() noexcept;
    void ReleasePhysicalMemoryAccess();

    // The run summary points at the choice.
    const bool& ParallelPresentation() const { return parallelPresentation_; }
    bool RendererRoutingInstalled() const { return guiRoutingInstalled_; }
    bool PhysicalMemoryAccessInstalled() const { return physicalMemoryAccess_.has_value(); }

private:
    // Clears the guest memory's write observer when it ends or is rebound.
    class CopyWriteObserverLifetime {
    public:
        CopyWriteObserverLifetime() = default;
        ~CopyWriteObserverLifetime();
        CopyWriteObserverLifetime(const CopyWriteObserverLifetime&) = delete;
        CopyWriteObserverLifetime& operator=(const CopyWriteObserverLifetime&) = delete;
        void Bind(WexorNativeGame::NativeA32Memory* memory);

    private:
        WexorNativeGame::NativeA32Memory* memory_ = nullptr;
    };

    // Installs five empty callbacks into the renderer when it ends.
    class PhysicalMemoryAccessLifetime {
    public:
        explicit PhysicalMemoryAccessLifetime(Frelk::RendererDuomar::PicaRenderBackend& backend) : backend_(&backend) {}
        ~PhysicalMemoryAccessLifetime();
        PhysicalMemoryAccessLifetime(const PhysicalMemoryAccessLifetime&) = delete;
        PhysicalMemoryAccessLifetime& operator=(const PhysicalMemoryAccessLifetime&) = delete;

    private:
        Frelk::RendererDuomar::PicaRenderBackend* backend_;
    };

    // Returns the stream to inline mode when engaged at destruction, swallowing any failure.
    struct StreamModeGuard {
        WexorNativeGame::NativeRenderCommandStream* stream = nullptr;
        bool engaged = false;
        void Release() noexcept;
        ~StreamModeGuard() { Release(); }
    };

    NativeRendererLinksContext context_;
    NativeSessionObjects objects_;
    CopyWriteObserverLifetime writeObserverLifetime_;
    std::optional<PhysicalMemoryAccessLifetime> physicalMemoryAccess_;
    StreamModeGuard streamModeGuard_;
    bool parallelPresentation_ = true;
    bool guiRoutingInstalled_ = false;
    Frelk::RastelGui* gui_ = nullptr;
};

}  // namespace WexorA32Window
