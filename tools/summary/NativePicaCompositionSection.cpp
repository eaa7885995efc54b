/*
 * Copies the composition counters into JSON in three runs over one field table, which moves the
 * model-pass group ahead of the UI group.
 */
#include "tools/summary/NativePicaCompositionSection.h"

#include <cstddef>
#include <string_view>

#include "runtime/pica/composition/WexorNativePicaCompositionStats.h"

namespace WexorA32Window {

nlohmann::ordered_json BuildPicaCompositionSection(const WexorNativeGame::WexorNativePicaCompositionStats* stats) {
    const auto& fields = WexorNativeGame::kWexorNativePicaCompositionStatFields;
    // The record starts with the three UI scope counters; the document lists the five model-pass counters
    // that follow them first.
    constexpr std::size_t kUiFields = 3;
    constexpr std::size_t kModelPassFields = 5;
    // Pins the hard-coded split: indices 0 to 2 are the UI fields, 3 to 7 the model-pass fields,
    // and 8 starts the rest. If either boundary key shifts, the build stops here instead of
    // silently reordering the document.
    static_assert(std::string_view(WexorNativeGame::kWexorNativePicaCompositionStatFields[kUiFields].key) ==
                  "qmd_opaque_pass_entries");
    static_assert(
        std::string_view(WexorNativeGame::kWexorNativePicaCompositionStatFields[kUiFields + kModelPassFields].key) ==
        "atmosphere_scope_entries");
    nlohmann::ordered_json section = nlohmann::ordered_json::object();
    const auto put = [&](std::size_t index) {
        const WexorNativeGame::WexorNativePicaCompositionStatField& field = fields[index];
        // Null rather than 0 marks a missing record, so it cannot be mistaken for a counter that
        // never rose.
        section[field.key] =
            stats != nullptr ? nlohmann::ordered_json(stats->*field.value) : nlohmann::ordered_json(nullptr);
    };
    for (std::size_t i = kUiFields; i < kUiFields + kModelPassFields; ++i) {
        put(i);
    }
    for (std::size_t i = 0; i < kUiFields; ++i) {
        put(i);
    }
    for (std::size_t i = kUiFields + kModelPassFields; i < fields.size(); ++i) {
        put(i);
    }
    return section;
}

}  // namespace WexorA32Window
