#pragma once
// Whether a draw carries a reflection material in the material guide (red reflectivity, green roughness),
// and where it comes from: the lighting's specular colour (calibrated) or an explicit rule of the texture
// pack (profiled). The draw checks come first, in a fixed order; the layout form then reads the hook
// analysis, the text form searches the material guide's two-line form. Rule values are clamped and
// finite-checked before they reach shader text, and are printed with six decimals in every locale. Pure.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/wexor/settings/records/ReflectionMaterials.h"

namespace Frelk::Wexor {

struct PicaReflectionMaterialDrawInfo {
    std::uint8_t domain = 0;  // 1 = scene
    std::uint8_t fragment_mode = 0;
    std::uint8_t depth_test = 0;   // 1 = on
    std::uint8_t depth_write = 0;  // bit 0
    std::uint8_t color_mask = 0;   // bits 0..2
};

enum class PicaReflectionMaterialEligibility : std::uint8_t {
    Calibrated = 0,
    Disabled = 1,
    OutsideScene = 2,
    NonDefaultFragmentMode = 3,
    NoDepth = 4,
    NoRgb = 5,
    Unsupported = 6,
    NoSpecularTev = 7,
    Profiled = 8,
};

inline constexpr std::uint64_t kPicaCalibratedReflectionKeyTag = 0x7265666c6d617402;
inline constexpr std::uint64_t kPicaProfiledReflectionKeySalt = 0x7265666c74787402;

// The statements that derive reflectivity and roughness from "secondary_fragment_color" and write the
// whole material guide; the calibrated draws of every fragment variant get this one text.
std::string_view PicaCalibratedReflectionMaterialBlock();

PicaReflectionMaterialEligibility ClassifyPicaReflectionMaterialDraw(const RendererDuomar::PicaShaderHookLayout& layout,
                                                                     const PicaReflectionMaterialDrawInfo& info,
                                                                     bool enabled,
                                                                     const ReflectionMaterialParameters* parameters);
PicaReflectionMaterialEligibility ClassifyPicaReflectionMaterialDraw(std::string_view text,
                                                                     const PicaReflectionMaterialDrawInfo& info,
                                                                     bool enabled,
                                                                     const ReflectionMaterialParameters* parameters);

struct PicaReflectionMaterialShaderVariant {
    std::string source;  // empty unless the eligibility is Calibrated or Profiled
    std::uint64_t key = 0;
    PicaReflectionMaterialEligibility eligibility = PicaReflectionMaterialEligibility::Unsupported;
};

PicaReflectionMaterialShaderVariant BuildPicaReflectionMaterialShaderVariant(
    std::string_view source, std::uint64_t key, const PicaReflectionMaterialDrawInfo& info, bool enabled,
    const ReflectionMaterialParameters* parameters);

}  // namespace Frelk::Wexor
