#pragma once

// The run summary's "pica_composition" object: the composition tracker's 37 counters under their keys.

#include <nlohmann/json.hpp>

namespace WexorNativeGame {
struct WexorNativePicaCompositionStats;
}

namespace WexorA32Window {

// The model-pass counters first, then the UI scope's, then the rest in the record's order; every key is
// present, null without the tracker's record.
nlohmann::ordered_json BuildPicaCompositionSection(const WexorNativeGame::WexorNativePicaCompositionStats* stats);

}  // namespace WexorA32Window
