#pragma once
// The meeting point of the settings panels and the grass pass for what the scene shows: the grass mask
// the user is highlighting, and the measured overlays over grass source surfaces seen in the latest
// frame, and the grass surfaces the renderer found among the latest frames' draws. The placement and the
// pass that read the surfaces are not built yet, so the bridge keeps what it is handed and nothing
// produces mask measurements.
//
// Every operation takes the bridge's mutex; callable from any thread.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "frelk/wexor/grass/GrassSceneMesh.h"
#include "frelk/wexor/grass/overlays/GrassOverlayFootprint.h"
#include "frelk/wexor/settings/records/GrassTextureSelector.h"

namespace Frelk::Wexor {

// Which frame and target a mask highlight is asked for.
struct GrassMaskHighlightScope {
    std::uint64_t frame = 0;
    std::uint64_t namespaceId = 0;
    std::uint32_t colorAddress = 0;
};

class GrassSceneBridge {
public:
    using Clock = std::chrono::steady_clock;

    // How long a highlight lasts after the call that asked for it: callers repeat it every frame.
    static constexpr Clock::duration kHighlightLifetime = std::chrono::milliseconds(500);

    static GrassSceneBridge& Instance();

    // The overlay footprints of the meshes seen in the latest frame.
    std::vector<GrassOverlayFootprint> ObservedMasks() const;
    // Stores the selector to highlight (none clears it) until now plus the lifetime.
    void HighlightMask(std::optional<GrassTextureSelector> selector);
    // The highlighted selector while its time lasts.
    std::optional<GrassTextureSelector> ActiveHighlight(Clock::time_point now = Clock::now()) const;
    // The outline lines of the highlighted mask's surfaces drawn into one target in one frame. The bridge
    // keeps no surface geometry yet, so there are none.
    std::vector<WorldDebugLine> MaskHighlight(const GrassMaskHighlightScope& scope) const;
    // Replaces the footprints of the latest frame.
    void PublishObservedMasks(std::vector<GrassOverlayFootprint> footprints);
    // Publishes a grass surface: a grass source, or a mask when it carries an overlay. A surface already
    // published under the same target instance is replaced.
    void Publish(GrassSceneMesh mesh);
    // Drops the surfaces published for frames before `frame`. The footprints are only the latest frame's,
    // which the next publication replaces.
    void PruneBeforeFrame(std::uint64_t frame);
    // Forgets every published surface, everything seen and the highlight: the scenes they came from are
    // gone.
    void Clear();
    // The grass source meshes known to the bridge and the textures they show (observed hash and size).
    std::size_t Size() const;
    std::vector<GrassTextureSelector> AvailableTextures() const;
    // Copies of the published sources and masks.
    std::vector<GrassSceneMesh> Sources() const;
    std::vector<GrassSceneMesh> Masks() const;

private:
    mutable std::mutex mMutex;
    std::optional<GrassTextureSelector> mHighlight;
    Clock::time_point mHighlightExpiry{};
    std::vector<GrassOverlayFootprint> mFootprints;
    std::vector<GrassSceneMesh> mSources;
    std::vector<GrassSceneMesh> mMasks;
};

}  // namespace Frelk::Wexor
