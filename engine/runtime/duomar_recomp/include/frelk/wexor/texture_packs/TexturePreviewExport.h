#pragma once
// A developer's look at the decoded textures the grass and catalog tools see: with
// WEXOR_TEXTURE_PREVIEW_DIRECTORY naming a folder, each image is written there once as an uncompressed
// 32-bit top-down BMP named "<16 lower-case hex digits of the hash>_<W>x<H>.bmp". Nothing is ever
// reported: an unset variable, bad pixels or a folder that cannot be written end the call quietly. A file
// is published by renaming a complete temporary, so an interrupted write leaves no file under the final
// name and a later export tries again.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Wexor::Renderer {

// The BMP bytes (54-byte header, then the rows in source order as B, G, R, A), exactly 54 + W x H x 4 of
// them; empty when a side is 0 or the span is not exactly W x H x 4 bytes.
std::vector<std::uint8_t> EncodeTexturePreviewBmp(std::uint16_t width, std::uint16_t height,
                                                  std::span<const std::uint8_t> rgba8);

// Encodes and writes the file, creating missing folders; true when it was written.
bool WriteTexturePreviewBmp(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height,
                            std::span<const std::uint8_t> rgba8);

// Writes the image into the preview folder unless the variable is unset or empty, the hash is 0 or
// something already exists under its name (the first image of a name wins).
void ExportTexturePreviewArtifact(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                                  std::span<const std::uint8_t> rgba8);

}  // namespace Wexor::Renderer
