#pragma once
// Which reflection technique the display graph runs for a target, from the user's reflection mode and what
// the frame has.
#include <cstdint>

#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

enum class ReflectionProvider : std::uint8_t { None = 0, HiZ = 1, FidelityFxSssr = 2 };

struct ReflectionProviderAvailability {
    bool hiz_usable = false;                   // the Hi-Z reflection pass is available and enabled for the target
    bool sssr_chain_available = false;         // the SSSR, reflection IBL and material resolve passes are available
    bool motion_vectors_available = false;     // motion vectors were made for the frame
    bool temporal_metadata_available = false;  // the frame's temporal view is valid
    bool depth_supported = false;              // the target does not use PICA W-buffer depth
    bool linear_color_available = false;       // the linear scene colour pass is available
};

// The SSSR chain when asked for and everything it reads is there; otherwise the Hi-Z reflections whenever
// reflections are on and that pass can run; else none.
ReflectionProvider SelectReflectionProvider(ReflectionMode mode, const ReflectionProviderAvailability& availability);

}  // namespace Frelk::Wexor
