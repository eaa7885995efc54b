#pragma once
// What the display effect graph computed earlier in the frame, so that a second display transfer of the same
// frame binds it instead of computing it again. One entry per effect: whether a run was attempted and
// succeeded, the display or target it ran for and, where the result is published as a scene surface, that
// surface's key, kind and whether it was published. The frame start clears the whole cache. Below it, what
// the scene-effect passes keep across frames. Plain values; render thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"

namespace Frelk {

struct NativePicaFrameEffectCache {
    // The display a result was computed for: a display transfer's namespace and output address.
    struct Display {
        std::uint64_t namespaceId = 0;
        std::uint32_t outputAddress = 0;

        bool operator==(const Display&) const = default;
    };
    // A result published as a scene surface: the view's namespace with the target's colour address, and the
    // surface kind.
    struct Surface {
        std::uint64_t namespaceId = 0;
        std::uint32_t colorAddress = 0;
        std::uint32_t kind = 0;
        bool published = false;

        bool Is(std::uint64_t ns, std::uint32_t address, std::uint32_t surfaceKind) const {
            return published && namespaceId == ns && colorAddress == address && kind == surfaceKind;
        }
    };
    struct Attempt {
        bool attempted = false;
        bool succeeded = false;
    };

    struct AmbientOcclusion : Attempt {
        Display display;
        bool For(const Display& other) const { return succeeded && display == other; }
    };
    struct HiZ : Attempt {
        Display display;
        bool For(const Display& other) const { return succeeded && display == other; }
    };
    struct Motion : Attempt {
        Surface surface;  // kind 7
    };
    struct Reflections : Attempt {
        Surface surface;             // kind 6
        std::uint32_t provider = 0;  // 1 the Hi-Z reflection pass, 2 or 3 the material resolve pass
        Wexor::SceneColorEncoding encoding{};
    };
    struct WorkingColor : Attempt {
        Surface surface;  // kind 8, 15 for a copy composition
    };
    struct Composite : Attempt {
        Surface surface;  // kind 9, 14 for a copy composition
        Wexor::SceneColorEncoding encoding{};
    };
    struct TemporalAa : Attempt {
        bool compositeRan = false;  // the composite's effects were in the colour it read
        Surface surface;            // kind 10
        Wexor::SceneColorEncoding encoding{};
    };
    struct Upscaler : Attempt {
        bool compositeRan = false;  // the composite's effects were in the colour it read
        std::uint32_t provider = 0;
        Wexor::SceneColorEncoding encoding{};
        Display display;
        std::uint32_t width = 0;  // the output extent
        std::uint32_t height = 0;
    };
    struct Smaa : Attempt {
        bool compositeRan = false;  // the composite's effects were in the colour it read
        Display display;            // the namespace and the colour address it ran for
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        Wexor::SceneColorEncoding encoding{};
    };
    struct UiOverlay : Attempt {
        Display display;
    };

    AmbientOcclusion ambientOcclusion;
    HiZ hiZ;
    Motion motion;
    Reflections reflections;
    WorkingColor workingColor;
    Composite composite;
    TemporalAa temporalAa;
    Upscaler upscaler;
    Smaa smaa;
    UiOverlay uiOverlay;
    // The scene distance field is updated at most once per frame.
    bool sceneDistanceFieldUpdated = false;

    void Clear() { *this = NativePicaFrameEffectCache{}; }
};

// The display effect graph's scene-surface publications (the display graph part's `effectSurfaces_`), numbered in the
// order the screen-resource release retires them.
enum NativePicaEffectSurface : std::size_t {
    WorkingColorSurface = 0,
    ReflectionSurface = 1,
    MotionSurface = 2,
    CompositeSurface = 3,
    TaaSurface = 4,
};

// What the scene-effect passes keep across frames: the global illumination sources of the last run (a
// change restarts the GI history), the screen-space GI statistics printed last and a pending reset of the
// scene distance field.
struct NativePicaSceneEffectHistory {
    std::optional<std::array<float, 4>> globalIlluminationSources;
    std::optional<Wexor::ScreenSpaceGiStats> printedScreenSpaceGiStats;
    bool sceneDistanceFieldResetPending = false;
};

}  // namespace Frelk
