#pragma once
// The icon font the GUI merges into its interface font: FontAwesome 4.7 as TrueType data carried in the
// binary (from Debian's fonts-font-awesome), glyphs U+F000 to U+F2E0.
#include <cstddef>

namespace Vuri {

extern const unsigned char IconFont[];
extern const std::size_t IconFontSize;

inline constexpr unsigned short kIconGlyphFirst = 0xF000;
inline constexpr unsigned short kIconGlyphLast = 0xF2E0;

}  // namespace Vuri
