#pragma once
// The screen-space depth hierarchy's settings, shared by the GI pass, its kernels and the CPU reference,
// with their validation and the hierarchy's cell count.
#include <cstdint>

namespace Frelk::Renderer::DiffuseGi {

struct HierarchySettings {
    std::uint32_t Levels = 5;
    double PlaneTolerance = 0.001;  // relative difference of 1/z allowed at a child's corners
    double NormalCosine = 0.9995;   // least cosine between a child's normal and the cell's mean normal
    // 0 keeps no SH sums, 1 four and 2 nine per cell. The record keeps the richest form; the runtime pass's
    // defaults switch it off.
    std::uint32_t ShOrder = 2;
};

// Empty when the settings are usable, else the first failing test's message. Never throws.
const char* ValidateHierarchySettings(const HierarchySettings& settings);

// Cells of `levels` levels over a width x height viewport, level l holding ceil(w / 2^l) x ceil(h / 2^l).
// Summed in 64 bits so that a caller storing a 32-bit count can see when the total does not fit.
std::uint64_t HierarchyCellCount(std::uint32_t width, std::uint32_t height, std::uint32_t levels);

}  // namespace Frelk::Renderer::DiffuseGi
