/*
 * Writes one line of text to stderr for each draw passed in whose frame lies within bounds taken
 * from two environment variables. TraceOutlineDraw reads the bounds, tests the frame and only then
 * formats, so a frame outside them costs no formatting. Parsing and formatting are separate
 * functions that touch neither the environment nor stderr.
 */
#include "frelk/wexor/scene/PicaOutlineDrawTrace.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace Frelk::Wexor {

namespace {

// Changes the bound only when the whole text is a decimal number that fits 64 bits. "120" sets
// 120, while "120x", "-1", an empty or a null text leave the default in place.
void ParseBound(const char* text, std::uint64_t& bound) {
    if (text == nullptr || *text == '\0') {
        return;
    }
    const char* end = text + std::strlen(text);
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error == std::errc() && stop == end) {
        bound = value;
    }
}

}  // namespace

PicaOutlineTraceBounds ParsePicaOutlineTraceBounds(const char* first, const char* last) {
    PicaOutlineTraceBounds bounds;
    ParseBound(first, bounds.first);
    ParseBound(last, bounds.last);
    return bounds;
}

std::string FormatPicaOutlineDrawLine(std::uint64_t frame, const RendererDuomar::PicaDrawView& d, bool perspective,
                                      bool guide) {
    char line[512];
    const int length = std::snprintf(
        line, sizeof(line),
        "OUTLINE_DRAW frame=%llu id=%llu target=%08x/%08x domain=%u layer=%u depth=%u/%u/%u blend=%u/%u/%u "
        "alpha=%u/%u/%u rgb=%u perspective=%u guide=%u vertices=%u viewport=%.1f,%.1f,%.1f,%.1f "
        "scissor=%u,%u,%u,%u shader=%llx\n",
        static_cast<unsigned long long>(frame), static_cast<unsigned long long>(d.drawId), d.colorPhysicalAddress,
        d.depthPhysicalAddress, unsigned{d.domain}, unsigned{d.layer}, d.depthTestEnabled ? 1u : 0u,
        d.depthWriteEnabled ? 1u : 0u, unsigned{d.depthCompare}, d.blendEnabled ? 1u : 0u, unsigned{d.blendSourceColor},
        unsigned{d.blendDestinationColor}, d.alphaTestEnabled ? 1u : 0u, unsigned{d.alphaTestFunction},
        unsigned{d.alphaTestReference}, unsigned{d.colorWriteMask}, perspective ? 1u : 0u, guide ? 1u : 0u,
        d.vertexCount, static_cast<double>(d.viewportCornerX), static_cast<double>(d.viewportCornerY),
        static_cast<double>(d.viewportWidth), static_cast<double>(d.viewportHeight), unsigned{d.scissorX1},
        unsigned{d.scissorY1}, unsigned{d.scissorX2}, unsigned{d.scissorY2},
        static_cast<unsigned long long>(d.fragmentShaderKey));
    // snprintf returns the length the full text would have, so a result of 600 is cut to the 511
    // characters held in the buffer, losing the newline. A negative result gives an empty string.
    return std::string(line, length > 0 ? std::min<std::size_t>(length, sizeof(line) - 1) : 0);
}

void TraceOutlineDraw(std::uint64_t frame, const RendererDuomar::PicaDrawView& draw, bool perspective, bool guide) {
    // Being static, the bounds are read once, at the first call; later changes to the environment
    // have no effect.
    static const PicaOutlineTraceBounds bounds = ParsePicaOutlineTraceBounds(
        std::getenv("KESTROWE_OUTLINE_TRACE_FIRST"), std::getenv("KESTROWE_OUTLINE_TRACE_LAST"));
    if (!bounds.Covers(frame)) {
        return;
    }
    const std::string line = FormatPicaOutlineDrawLine(frame, draw, perspective, guide);
    std::fputs(line.c_str(), stderr);
}

}  // namespace Frelk::Wexor
