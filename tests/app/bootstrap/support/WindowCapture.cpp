/*
 * Gets a window's pixels by running the X command line tools and decoding what they leave behind.
 * A caller first looks the window up by size and name, then passes the id it got to the capture,
 * which has `xwd` write a file and decodes that file's bytes. The decoder works on any byte span,
 * so it needs no display. Failures come back as nullopt, with the reason passed to Fail.
 */
#include "tests/app/bootstrap/support/WindowCapture.h"

#include <array>
#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <vector>

#include "runtime/guest/common/ErrorText.h"

namespace bootstrap_test {

namespace {

constexpr std::size_t kHeaderWords = 25;
constexpr std::size_t kColorEntryBytes = 12;

using WexorNativeGame::Fail;

// Collects the command's standard output only. Reading to end of file before pclose matters:
// closing the pipe early could cut off a command that is still writing.
std::optional<std::string> RunCommand(const std::string& command, std::string* error) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        Fail(error, "cannot run: " + command);
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        out.append(buffer, n);
    }
    // pclose gives the wait status, so a nonzero exit and a death by signal both land here, and
    // output already read is dropped.
    if (pclose(pipe) != 0) {
        Fail(error, "failed: " + command);
        return std::nullopt;
    }
    return out;
}

// The caller guarantees four readable bytes at `offset`. Header words are read most significant
// byte first, whatever the header's byte order field says; that field steers only the pixels.
std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
}

// The channel of `pixel` under `mask`, scaled to eight bits.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // An empty mask would make the shift 32 and the divisor 0 below.
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t value = (pixel & mask) >> shift;
    const std::uint32_t top = (1U << bits) - 1;
    // Adding half of `top` rounds to nearest. Under mask 0xF800 a value of 16 out of 31 gives
    // (4080 + 15) / 31 = 132; an eight-bit channel comes out unchanged.
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace

std::optional<std::string> FindXWindow(const std::string& display, std::uint32_t width, std::uint32_t height,
                                       const std::string& name_part, std::string* error) {
    const std::optional<std::string> tree = RunCommand("xwininfo -display '" + display + "' -root -tree", error);
    if (!tree) {
        return std::nullopt;
    }
    // Lines like:   0x200007 "name": ("class" "Class")  400x240+0+0  +0+0
    static const std::regex line(R"re(^\s*(0x[0-9a-fA-F]+) (?:"([^"]*)"|\(has no name\)).*?\s(\d+)x(\d+)[+-])re");
    std::istringstream in(*tree);
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        // Lines that describe no window, such as the tree's headings, do not match and are passed
        // over.
        if (!std::regex_search(text, match, line)) {
            continue;
        }
        // A window without a name leaves group 2 unmatched, so it can be chosen only when
        // `name_part` is empty.
        const std::string name = match[2].matched ? match[2].str() : "";
        if (std::stoul(match[3]) == width && std::stoul(match[4]) == height &&
            (name_part.empty() || name.find(name_part) != std::string::npos)) {
            return match[1].str();
        }
    }
    Fail(error, "no " + std::to_string(width) + "x" + std::to_string(height) + " window on " + display);
    return std::nullopt;
}

std::optional<RgbaImage> CaptureXWindow(const std::string& display, const std::string& window_id,
                                        const std::filesystem::path& scratch, std::string* error) {
    const std::filesystem::path file = scratch / ("capture-" + window_id + ".xwd");
    if (!RunCommand("xwd -display '" + display + "' -silent -id " + window_id + " -out '" + file.string() + "'",
                    error)) {
        return std::nullopt;
    }
    // A file that cannot be opened yields no bytes, which ReadXwdImage reports as shorter than its
    // header.
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadXwdImage(bytes, error);
}

std::optional<RgbaImage> ReadXwdImage(std::span<const std::uint8_t> file, std::string* error) {
    if (file.size() < kHeaderWords * 4) {
        Fail(error, "the XWD file is shorter than its header");
        return std::nullopt;
    }
    std::array<std::uint32_t, kHeaderWords> h{};
    for (std::size_t i = 0; i < kHeaderWords; ++i) {
        h[i] = BigEndian32(file, 4 * i);
    }
    const std::uint32_t header_size = h[0];
    const std::uint32_t version = h[1];
    const std::uint32_t format = h[2];
    const std::uint32_t width = h[4];
    const std::uint32_t height = h[5];
    const std::uint32_t byte_order = h[7];
    const std::uint32_t bits_per_pixel = h[11];
    const std::uint32_t bytes_per_line = h[12];
    const std::uint32_t masks[3] = {h[14], h[15], h[16]};
    const std::uint32_t colors = h[19];
    // The size limits also keep the 32-bit row arithmetic from wrapping: 16384 pixels of 4 bytes
    // are 65536. A line may be longer than its pixels, since rows can be padded.
    if (version != 7 || format != 2 || (bits_per_pixel != 24 && bits_per_pixel != 32) || width == 0 || height == 0 ||
        width > 16384 || height > 16384 || bytes_per_line < width * (bits_per_pixel / 8)) {
        Fail(error, "the XWD file is not a 24- or 32-bit ZPixmap of version 7");
        return std::nullopt;
    }
    // The pixels follow the header, whose stated size may exceed the 25 words read here, and the
    // colour entries, which are skipped. A header of 107 bytes with 256 entries puts them at 107 +
    // 3072 = 3179. The sum is 64-bit so that large header values cannot wrap past the size check.
    const std::uint64_t data = std::uint64_t{header_size} + std::uint64_t{colors} * kColorEntryBytes;
    if (header_size < kHeaderWords * 4 || data + std::uint64_t{bytes_per_line} * height > file.size()) {
        Fail(error, "the XWD file is shorter than its image");
        return std::nullopt;
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(std::size_t{width} * height * 4);
    const std::size_t step = bits_per_pixel / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = file.data() + data + std::size_t{bytes_per_line} * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + step * x;
            std::uint32_t pixel = 0;
            for (std::size_t b = 0; b < step; ++b) {
                // Bytes 11 22 33 00 (hex) become 0x00332211 when `byte_order` is 0 and 0x11223300
                // otherwise.
                pixel |= std::uint32_t{p[byte_order == 0 ? b : step - 1 - b]} << (8 * b);
            }
            std::uint8_t* out = image.At(x, y);
            for (int c = 0; c < 3; ++c) {
                out[c] = Channel(pixel, masks[c]);
            }
            out[3] = 255;
        }
    }
    return image;
}

}  // namespace bootstrap_test
