#pragma once
// A window's presented pixels as the X server holds them: the window found by its size (and a part of its
// name) in the tree `xwininfo` prints, captured with `xwd` and read from the XWD file it writes (ZPixmap,
// 24 or 32 bits per pixel, either byte order). Both tools come from x11-utils and x11-apps.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "tests/app/bootstrap/support/DrawFixtureImage.h"

namespace bootstrap_test {

// The id ("0x…") of the first window of `display` whose size is width × height and whose name contains
// `name_part` (any name when empty).
std::optional<std::string> FindXWindow(const std::string& display, std::uint32_t width, std::uint32_t height,
                                       const std::string& name_part, std::string* error);

// The window's pixels through `xwd`, written to `scratch` first; alpha is 255.
std::optional<RgbaImage> CaptureXWindow(const std::string& display, const std::string& window_id,
                                        const std::filesystem::path& scratch, std::string* error);

// An XWD file's image; nothing (and the reason) for a file it cannot read.
std::optional<RgbaImage> ReadXwdImage(std::span<const std::uint8_t> file, std::string* error);

}  // namespace bootstrap_test
