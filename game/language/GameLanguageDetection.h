#pragma once

// Finds the complete languages of a RomFS image: those whose menu folder holds both menu graphics
// ("hud_all00.qtex" and "menu_file_select_parts00.qtex", not empty) and that have texts in a message
// table (a ".qm" file). Only the level-3 metadata and the message tables' headers are read: every read
// lies inside the RomFS and is at most 16 MiB, and every range is checked in 64 bits without overflow
// before it is used. Every failure throws std::runtime_error with a fixed message.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "game/language/GameLanguage.h"

namespace WexorNativeGame {

// The RomFS starts `romfsOffset` bytes into the image and is `romfsSize` bytes long (0: to the end of the
// file). Languages come in table order, one per code.
std::vector<GameLanguage> DetectGameLanguages(const std::filesystem::path& image, unsigned long long romfsOffset,
                                              unsigned long long romfsSize);

}  // namespace WexorNativeGame
