#pragma once

// How the game's renderer classified the parts of a command list (domain, layer, provenance).

#include <cstdint>

#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "frelk/interfaces/PicaRenderTypes.h"

namespace WexorNativeGame {

// The same bytes the renderer's composition sequence carries.
using WexorPicaCompositionDomain = Frelk::RendererDuomar::PicaCompositionDomain;
using WexorPicaCompositionLayer = Frelk::RendererDuomar::PicaCompositionLayer;

enum class WexorPicaCompositionProvenance : std::uint8_t {
    Unknown = 0,
    ModelDrawPass = 1,
    ControlFlow = 2,
    UiLifecycle = 3,
};

struct WexorPicaTemporalInstance {
    std::uint64_t owner = 0;
    std::uint64_t instance = 0;
    std::uint64_t part = 0;
    std::uint64_t slot = 0;
    std::uint64_t lifetime = 0;

    bool Available() const { return instance != 0 && part != 0 && lifetime != 0; }
    bool operator==(const WexorPicaTemporalInstance&) const = default;
};

// How the game's own renderer classified a range of a command list.
struct WexorPicaCompositionAttribution {
    WexorPicaCompositionLayer layer = WexorPicaCompositionLayer::Unknown;
    WexorPicaCompositionProvenance provenance = WexorPicaCompositionProvenance::Unknown;
    std::uint32_t source_pc = 0;
    std::uint32_t native_value = 0;
    bool projected_shadow = false;
    bool actor_geometry = false;
    std::uint64_t native_actor_identity = 0;
    bool isolated_lighting = false;
    WexorPicaTemporalInstance temporal_instance;
    std::uint32_t slot_base_address = 0;

    bool operator==(const WexorPicaCompositionAttribution&) const = default;
};

// An attributed half-open guest address range [start, end) of a command list.
struct WexorPicaCommandListCompositionSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    WexorPicaCompositionAttribution composition;
    Frelk::RendererDuomar::PicaNativeLightBinding light_binding;
};

const char* WexorPicaCompositionDomainName(WexorPicaCompositionDomain domain);
const char* WexorPicaCompositionLayerName(WexorPicaCompositionLayer layer);
const char* WexorPicaCompositionProvenanceName(WexorPicaCompositionProvenance provenance);

}  // namespace WexorNativeGame
