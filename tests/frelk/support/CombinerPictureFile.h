#pragma once
// The picture one backend drew for a combiner case, handed to another backend's test in a separate process
// (two rendering backends cannot share one process's engine context): "<folder>/<case>.rgba" holds the width
// and height as two little-endian 32-bit words, then RGBA8 pixels, rows from the top.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace wexor::test::combiner {

// The folder a drawing test writes its combiner pictures into, when the comparing test names one.
inline constexpr const char* kCombinerPictureFolderVariable = "WEXOR_TEST_COMBINER_PICTURES";

struct CombinerPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top

    const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

inline std::filesystem::path CombinerPicturePath(const std::filesystem::path& folder, std::size_t index) {
    return folder / (std::to_string(index) + ".rgba");
}

// Written to a temporary name and renamed, so a reader never sees half a picture. False when it cannot be.
inline bool WriteCombinerPicture(const std::filesystem::path& folder, std::size_t index,
                                 const CombinerPicture& picture) {
    const std::filesystem::path path = CombinerPicturePath(folder, index);
    const std::filesystem::path temporary = path.string() + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::uint32_t word : {picture.width, picture.height}) {
            for (int shift = 0; shift < 32; shift += 8) {
                out.put(static_cast<char>((word >> shift) & 0xFFu));
            }
        }
        out.write(reinterpret_cast<const char*>(picture.rgba.data()),
                  static_cast<std::streamsize>(picture.rgba.size()));
        if (!out.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// Nothing when the file is missing, short, or its pixel count disagrees with its size words.
inline std::optional<CombinerPicture> ReadCombinerPicture(const std::filesystem::path& folder, std::size_t index) {
    std::ifstream in(CombinerPicturePath(folder, index), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 8) {
        return std::nullopt;
    }
    CombinerPicture picture;
    for (int shift = 0; shift < 32; shift += 8) {
        picture.width |= static_cast<std::uint32_t>(bytes[shift / 8]) << shift;
        picture.height |= static_cast<std::uint32_t>(bytes[4 + shift / 8]) << shift;
    }
    if (bytes.size() - 8 != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        return std::nullopt;
    }
    picture.rgba.assign(bytes.begin() + 8, bytes.end());
    return picture;
}

}  // namespace wexor::test::combiner
