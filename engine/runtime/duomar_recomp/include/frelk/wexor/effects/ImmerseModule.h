#pragma once
// The optional MXAO plug-in module and the user-interface description it supplies: labels, item lists,
// ranges, formats and tooltips of the MXAO controls. The description is read in place at the fixed
// offsets the module writes it with; the static_asserts below keep this declaration on those offsets.
// Every text may be null (a null tooltip means no tooltip) and item arrays may be short: readers check
// each pointer and each stored index against the count before use.
//
// This build does not load the module yet: ImmerseModule() answers null, and the settings show the
// MXAO controls only when a module is present.
#include <cstddef>
#include <cstdint>

namespace Frelk::Wexor {

// A combo: its label, an array of `count` item texts, and a tooltip.
struct MxaoUiCombo {
    const char* label;
    const char* const* items;
    std::uint32_t count;
    const char* tooltip;
};

// A slider or drag: its label, range, printf format and tooltip.
struct MxaoUiSlider {
    const char* label;
    float minimum;
    float maximum;
    const char* format;
    const char* tooltip;
};

struct MxaoUiDescription {
    MxaoUiCombo quality;
    MxaoUiCombo shadingRate;
    MxaoUiCombo method;
    MxaoUiCombo normals;
    const char* increaseRadiusLabel;
    MxaoUiSlider screenRadius;
    MxaoUiSlider worldRadius;
    MxaoUiSlider strength;
    const char* filterLabel;
    std::int32_t filterMaximum;
    const char* temporalLabel;
    const char* temporalText;  // shown while temporal filtering is on
    const char* fixedText;     // always shown
    const char* fadeNodeLabel;
    const char* originalFadeLabel;
    const char* originalFadeTooltip;
    // The three fade controls carry no tooltip: their tooltip slots are never read.
    MxaoUiSlider fadeDistance;
    MxaoUiSlider fadeOutFrom;
    MxaoUiSlider fadeOutTo;
    MxaoUiCombo debugView;
    const char* creditsTitle;
    const char* creditsFirstLine;
    const char* creditsSecondLine;
};

static_assert(offsetof(MxaoUiDescription, quality) == 0x000 && offsetof(MxaoUiCombo, items) == 0x08 &&
              offsetof(MxaoUiCombo, count) == 0x10 && offsetof(MxaoUiCombo, tooltip) == 0x18);
static_assert(offsetof(MxaoUiSlider, minimum) == 0x08 && offsetof(MxaoUiSlider, maximum) == 0x0C &&
              offsetof(MxaoUiSlider, format) == 0x10 && offsetof(MxaoUiSlider, tooltip) == 0x18);
static_assert(offsetof(MxaoUiDescription, shadingRate) == 0x020 && offsetof(MxaoUiDescription, method) == 0x040 &&
              offsetof(MxaoUiDescription, normals) == 0x060);
static_assert(offsetof(MxaoUiDescription, increaseRadiusLabel) == 0x080 &&
              offsetof(MxaoUiDescription, screenRadius) == 0x088 && offsetof(MxaoUiDescription, worldRadius) == 0x0A8 &&
              offsetof(MxaoUiDescription, strength) == 0x0C8);
static_assert(offsetof(MxaoUiDescription, filterLabel) == 0x0E8 &&
              offsetof(MxaoUiDescription, filterMaximum) == 0x0F0 &&
              offsetof(MxaoUiDescription, temporalLabel) == 0x0F8 &&
              offsetof(MxaoUiDescription, temporalText) == 0x100 && offsetof(MxaoUiDescription, fixedText) == 0x108 &&
              offsetof(MxaoUiDescription, fadeNodeLabel) == 0x110);
static_assert(offsetof(MxaoUiDescription, originalFadeLabel) == 0x118 &&
              offsetof(MxaoUiDescription, originalFadeTooltip) == 0x120 &&
              offsetof(MxaoUiDescription, fadeDistance) == 0x128 && offsetof(MxaoUiDescription, fadeOutFrom) == 0x148 &&
              offsetof(MxaoUiDescription, fadeOutTo) == 0x168 && offsetof(MxaoUiDescription, debugView) == 0x188);
static_assert(offsetof(MxaoUiDescription, creditsTitle) == 0x1A8 &&
              offsetof(MxaoUiDescription, creditsFirstLine) == 0x1B0 &&
              offsetof(MxaoUiDescription, creditsSecondLine) == 0x1B8);

// The loaded module as the settings see it: only its user-interface description, which may be null.
struct ImmerseModuleDescriptor {
    const MxaoUiDescription* userInterface = nullptr;
};

// The loaded module, or null when it is missing or unusable; it stays loaded until the process exits.
const ImmerseModuleDescriptor* ImmerseModule();

}  // namespace Frelk::Wexor
