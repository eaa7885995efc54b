#pragma once

// The run summary's "savestates" object: the paths and frames of the run's savestates and what its saves
// and loads counted.

#include <nlohmann/json.hpp>

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;

// 43 members; every key is there whatever source is missing (missing counts are zero, a missing path "").
nlohmann::ordered_json BuildSavestatesSection(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
