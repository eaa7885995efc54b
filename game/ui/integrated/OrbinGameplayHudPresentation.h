#pragma once

// The integrated gameplay HUD: the HUD content turned into primitives of subsystem 0 through the asset
// catalog and the layout. An element whose content value is not valid is skipped, and one whose asset has
// no binding is left out; both are counted, and the HUD draws what it can. Nothing is drawn while the
// game hides its HUD (visibility modes 1, 2 and 52).

#include <cstdint>
#include <vector>

#include "game/ui/integrated/OrbinGameplayHudLayout.h"
#include "game/ui/integrated/WexorHudAssetCatalog.h"
#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/content/UiHudContent.h"

namespace wexor::ui {

struct OrbinGameplayHudBuildStats {
    std::uint32_t appended = 0;
    // Elements whose asset key has no binding.
    std::uint32_t missing_assets = 0;
    // Elements skipped because a content value was not valid.
    std::uint32_t missing_inputs = 0;
};

// Appends after what `primitives` already holds.
OrbinGameplayHudBuildStats AppendOrbinGameplayHudPresentation(const UiHudContentSnapshot& content,
                                                              const WexorHudAssetCatalog& catalog,
                                                              const OrbinGameplayHudLayout& layout,
                                                              std::vector<UiPrimitive>& primitives);

}  // namespace wexor::ui
