/*
 * Pairs enumerator numbers with their stored spellings as compile-time arrays, which convert to
 * the spans that `SettingsNameOf`, `SettingsValueOf` and `SettingsTableHolds` search. Documents
 * hold the names, so an enumerator can be renumbered if its entry changes with it, while a changed
 * spelling makes older documents unreadable unless the old one stays as a later entry. Each array
 * states its length: one entry too many fails to compile, and a length left too large pads the
 * table with value 0 and an empty name.
 */
#pragma once
// The name table of every graphics settings enumeration, the single source of the strings the
// "Graphics" block uses for them. The values are the enumerators' numbers; tables list them in
// value order, so the first entry is always value 0.
#include <array>

#include "frelk/wexor/settings/json/SettingsNameTable.h"

namespace Frelk::Wexor {

// Top level of the record.
inline constexpr std::array<SettingsNameEntry, 4> kPresetNames{{
    {0, "Authentic"},
    {1, "Enhanced"},
    {2, "Toon"},
    {3, "Custom"},
}};
inline constexpr std::array<SettingsNameEntry, 3> kWindowNames{{
    {0, "Windowed"},
    {1, "Borderless"},
    {2, "ExclusiveFullscreen"},
}};
// Lookup is byte for byte: "FXAA" reads as 1, but "fxaa" gives no value.
inline constexpr std::array<SettingsNameEntry, 6> kAaNames{{
    {0, "Off"},
    {1, "FXAA"},
    {2, "SMAA1x"},
    {3, "MSAA"},
    {4, "TAA"},
    {5, "Upscaler"},
}};
// There is no "Off" here, so a stray value such as 9 is written as "NIS", a real provider.
inline constexpr std::array<SettingsNameEntry, 4> kUpscalerProviderNames{{
    {0, "NIS"},
    {1, "FSR"},
    {2, "XeSS"},
    {3, "DLSS"},
}};
inline constexpr std::array<SettingsNameEntry, 6> kUpscalerQualityNames{{
    {0, "Native"},
    {1, "UltraQuality"},
    {2, "Quality"},
    {3, "Balanced"},
    {4, "Performance"},
    {5, "UltraPerformance"},
}};
inline constexpr std::array<SettingsNameEntry, 3> kDlssModelNames{{
    {0, "Default"},
    {1, "Transformer"},
    {2, "CNN"},
}};
// "Fixed60" is the older name of value 1: still read, never written.
inline constexpr std::array<SettingsNameEntry, 5> kFrameRateNames{{
    {0, "Original30"},
    {1, "Interpolated2x"},
    {2, "Interpolated3x"},
    {3, "Uncapped"},
    {1, "Fixed60"},
}};

// Effects.
inline constexpr std::array<SettingsNameEntry, 4> kSurfaceLightingNames{{
    {0, "Native"},
    {1, "PerPixel"},
    {2, "PerPixelPBR"},
    {3, "NativePBR"},
}};
inline constexpr std::array<SettingsNameEntry, 2> kDirectionalShadowNames{{
    {0, "Off"},
    {1, "VirtualShadowMaps"},
}};
inline constexpr std::array<SettingsNameEntry, 2> kPointShadowNames{{
    {0, "Off"},
    {1, "CubeMaps"},
}};
// "Off" must stay first: a stray 7 is then written as "Off" and cannot turn an effect on.
inline constexpr std::array<SettingsNameEntry, 3> kGlobalIlluminationNames{{
    {0, "Off"},
    {1, "BrixelizerGI"},
    {2, "ScreenSpaceGI"},
}};
// Value 0 is "Half", so a stray byte is written as the finer of the two resolutions.
inline constexpr std::array<SettingsNameEntry, 2> kGlobalIlluminationResolutionNames{{
    {0, "Half"},
    {1, "Quarter"},
}};
inline constexpr std::array<SettingsNameEntry, 4> kAoNames{{
    {0, "Off"},
    {1, "GTAO"},
    {2, "CACAO"},
    {3, "MXAO"},
}};
inline constexpr std::array<SettingsNameEntry, 4> kMxaoMethodNames{{
    {0, "GroundTruth"},
    {1, "SolidAngle"},
    {2, "VisibilityBitmask"},
    {3, "VisibilityBitmaskSolidAngle"},
}};
inline constexpr std::array<SettingsNameEntry, 3> kMxaoNormalNames{{
    {0, "Depth"},
    {1, "Renderer"},
    {2, "Geometry"},
}};
inline constexpr std::array<SettingsNameEntry, 4> kAoReliefNames{{
    {0, "Off"},
    {1, "Subtle"},
    {2, "Medium"},
    {3, "Strong"},
}};
inline constexpr std::array<SettingsNameEntry, 3> kReflectionNames{{
    {0, "Off"},
    {1, "HiZ"},
    {2, "FidelityFXSSSR"},
}};
inline constexpr std::array<SettingsNameEntry, 3> kToonNames{{
    {0, "Off"},
    {1, "PostProcessPreview"},
    {2, "PicaMaterial"},
}};
// "Custom" is 3 here and in `kPresetNames`, 4 in `kGrassQualityNames` and 1 in
// `kGrassMaskModeNames`, so a name only has meaning with its own table.
inline constexpr std::array<SettingsNameEntry, 4> kMaterialProfileNames{{
    {0, "Water"},
    {1, "Metal"},
    {2, "Polished"},
    {3, "Custom"},
}};

// Interactive grass and its texture rules.
inline constexpr std::array<SettingsNameEntry, 5> kGrassQualityNames{{
    {0, "Off"},
    {1, "Low"},
    {2, "Medium"},
    {3, "High"},
    {4, "Custom"},
}};
inline constexpr std::array<SettingsNameEntry, 5> kGrassChannelNames{{
    {0, "Red"},
    {1, "Green"},
    {2, "Blue"},
    {3, "Alpha"},
    {4, "Luminance"},
}};
inline constexpr std::array<SettingsNameEntry, 4> kGrassWrapNames{{
    {0, "Material"},
    {1, "Clamp"},
    {2, "Repeat"},
    {3, "Mirror"},
}};
// "Off" is 2 here, not 0: a stray 5 is written as "Automatic" and does not read back as "Off".
inline constexpr std::array<SettingsNameEntry, 3> kGrassMaskModeNames{{
    {0, "Automatic"},
    {1, "Custom"},
    {2, "Off"},
}};

}  // namespace Frelk::Wexor
