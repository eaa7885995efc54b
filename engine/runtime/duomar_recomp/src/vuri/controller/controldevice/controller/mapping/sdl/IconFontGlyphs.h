#pragma once
// Glyphs of the GUI's icon font that gamepad input names use, as UTF-8 text.

namespace Vuri::IconFontGlyph {

inline constexpr const char* kArrowLeft = "\xef\x81\xa0";   // U+F060
inline constexpr const char* kArrowRight = "\xef\x81\xa1";  // U+F061
inline constexpr const char* kArrowUp = "\xef\x81\xa2";     // U+F062
inline constexpr const char* kArrowDown = "\xef\x81\xa3";   // U+F063
inline constexpr const char* kPlus = "\xef\x81\xa7";        // U+F067
inline constexpr const char* kMinus = "\xef\x81\xa8";       // U+F068
inline constexpr const char* kBars = "\xef\x83\x89";        // U+F0C9

}  // namespace Vuri::IconFontGlyph
