// The fuzz driver of FontCoverageFuzzDriver.h.

#include "tests/game/ui/support/FontCoverageFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <unordered_set>

#include "game/ui/render/NativeFontCoverage.h"
#include "tests/game/ui/support/VglTestFont.h"

namespace font_coverage_fuzz {

std::vector<std::uint8_t> JoinFontCoverageInput(const std::vector<std::uint8_t>& native,
                                                const std::vector<std::uint8_t>& hd) {
    // The prefix holds only the low 16 bits of the size, so a native file must stay below 65536
    // bytes for the driver to split the input where it was joined.
    std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(native.size()),
                                       static_cast<std::uint8_t>(native.size() >> 8)};
    input.insert(input.end(), native.begin(), native.end());
    input.insert(input.end(), hd.begin(), hd.end());
    return input;
}

// The whole check runs inside the try block, so an exception from the loader comes back as a
// description like any other broken property.
std::string RunFontCoverageFuzzInput(const std::uint8_t* data, std::size_t size) {
    try {
        // Too short for the length prefix: there is nothing to load, which counts as a pass.
        if (size < 2) {
            return "";
        }
        // The stated length is clamped to the bytes present. For 05 00 followed by three bytes,
        // the native part takes all three and the HD part is empty, so any prefix gives two spans
        // inside the input.
        const std::size_t nativeSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
        const std::span<const std::uint8_t> native(data + 2, nativeSize);
        const std::span<const std::uint8_t> hd(data + 2 + nativeSize, size - 2 - nativeSize);

        // Load a known good pair first, cells of 8 and 16, so a refusal below has a state to
        // preserve: scale 2 and two glyphs, as 'B' and 'C' share one.
        WexorNativeGame::NativeFontCoverage coverage;
        if (!coverage.Load(wexor::test::WriteVgl(wexor::test::TinyVglFont(8)),
                           wexor::test::WriteVgl(wexor::test::TinyVglFont(16)), nullptr)) {
            return "the earlier pair did not load";
        }
        std::string error;
        if (!coverage.Load(native, hd, &error)) {
            static const std::unordered_set<std::string> kMessages = {
                "invalid or unsupported VGL coverage", "nonuniform VGL coverage density",
                "missing native VGL character", "ambiguous native VGL glyph alias"};
            // The messages are matched exactly, so rewording one in the loader means changing this
            // set as well.
            if (!kMessages.contains(error)) {
                return "a refusal gave an unknown message: " + error;
            }
            if (coverage.scale != 2 || coverage.glyphs.size() != 2) {
                return "a refusal changed the earlier coverage";
            }
            return "";
        }
        // Starting from std::size_t keeps the product out of int arithmetic, where large cells and
        // scales could overflow.
        const std::size_t glyphBytes =
            std::size_t{coverage.native_cell_width} * coverage.scale * coverage.native_cell_height * coverage.scale;
        std::unordered_set<const std::vector<std::uint8_t>*> distinct;
        std::size_t expanded = 0;
        for (const auto& [offset, glyph] : coverage.glyphs) {
            if (glyph == nullptr || glyph->size() != glyphBytes) {
                return "an HD glyph is not the scaled cell size";
            }
            // Several offsets may point at the same glyph vector; counting by pointer adds its
            // bytes once.
            if (distinct.insert(glyph.get()).second) {
                expanded += glyph->size();
            }
        }
        // Two 4-bit pixels share a file byte and expand to one byte each, hence the factor of two.
        if (coverage.scale == 0 || expanded > 2 * hd.size()) {
            return "the coverage holds more than its HD file expands to";
        }
    } catch (const std::exception& exception) {
        return std::string("an exception escaped: ") + exception.what();
    } catch (...) {
        return "an exception escaped";
    }
    return "";
}

}  // namespace font_coverage_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
// The entry aborts on a broken property because libFuzzer records a crash as a finding; a normal
// return means the input passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = font_coverage_fuzz::RunFontCoverageFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "font coverage fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
