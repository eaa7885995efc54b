#pragma once
// Which renderer features are usable in this run, and why a feature is not. The renderer reports each
// capability; validation switches off settings whose capability is missing and quotes the reason;
// the panels grey options out. A capability that was never reported reads as unavailable with the
// reason "capability not reported". The table is a value without a lock of its own: its owner
// serialises access, everyone else works on a copy.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace Frelk::Wexor {

// Values 5 to 12 have no enumerator: they are never reported and read as unavailable, and the values
// after them keep their numbers.
enum class GraphicsCapability : std::uint8_t {
    Nri = 0,
    DirectionalShadows = 1,
    SampledColor = 2,
    SampledDepth = 3,
    ViewMetadata = 4,
    NormalGuide = 13,
    MaterialGuide = 14,
    Msaa2x = 15,
    Msaa4x = 16,
    Msaa8x = 17,
    MsaaDepthResolve = 18,
    MotionVectors = 19,
    LinearSceneColor = 20,
    TemporalHistory = 21,
    Smaa1x = 22,
    FidelityFxSssr = 23,
    Cacao = 24,
    UpscalerNis = 25,  // the upscaler capability of provider p is UpscalerNis + p for p up to 3
    UpscalerFsr = 26,
    UpscalerXess = 27,
    UpscalerDlss = 28,
    VsyncOff = 29,
    ExclusiveFullscreen = 30,
    ModernSurfaceLighting = 31,
    BrixelizerGi = 32,
    Mxao = 33,
    ScreenSpaceGi = 34,
};

inline constexpr std::size_t kGraphicsCapabilityCount = 35;

struct GraphicsCapabilityState {
    bool available = false;
    std::string reason;  // why the capability is unavailable; possibly empty
};

class GraphicsCapabilities {
public:
    // Stands for every capability that was never set: unavailable, "capability not reported".
    static const GraphicsCapabilityState kUnavailable;

    // Inserts the capability when absent; in every case stores the flag and replaces the reason.
    void Set(GraphicsCapability capability, bool available, std::string reason);
    bool Has(GraphicsCapability capability) const;
    // The stored state, or kUnavailable. The reference lives as long as the table; setting the
    // capability again changes the state it refers to.
    const GraphicsCapabilityState& Get(GraphicsCapability capability) const;

private:
    struct Hash {
        std::size_t operator()(GraphicsCapability capability) const { return static_cast<std::size_t>(capability); }
    };
    // The standard map's default maximum load factor is the 1.0 the table wants.
    std::unordered_map<GraphicsCapability, GraphicsCapabilityState, Hash> mStates;
};

// Every capability from 0 to 34 available with an empty reason: the table the reader and the
// preference restore validate against, where nothing may be switched off for want of a feature.
GraphicsCapabilities AllAvailableGraphicsCapabilities();

}  // namespace Frelk::Wexor
