/*
 * Turns captured global illumination buffers into files on disk, driven by one
 * BrixelizerGiDumpState. The state comes from two environment variables, and an unset or empty
 * directory means no state and so no dump. The writer later takes the filled state with the mapped
 * staging memory and saves one binary file per accepted part, plus a JSON text describing them.
 * Part names pass the same check in the JSON and in the file loop, so the description does not
 * list a part whose name the writer refuses.
 */
#include "frelk/wexor/passes/BrixelizerGiDump.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Frelk::Wexor {

namespace {

// The name becomes part of both a file name and a JSON key, so dots, slashes and upper case are
// refused: "depth_0" passes, "a/b" does not.
bool OwnPartName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// Nine significant digits are enough to read back the same float for a finite value, and the
// longest such text fits easily in 32 bytes.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

template <std::size_t N>
std::string Numbers(const std::array<float, N>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < N; ++i) {
        text += (i == 0 ? "" : ", ") + Number(values[i]);
    }
    return text + "]";
}

// Part names are the pass's own (checked above); descriptions are its own fixed texts, escaped anyway so
// the document always parses.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::optional<BrixelizerGiDumpState> ParseBrixelizerGiDump(const char* directory, const char* frame) {
    if (directory == nullptr || *directory == '\0') {
        return std::nullopt;
    }
    BrixelizerGiDumpState state;
    state.directory = directory;
    if (frame != nullptr) {
        const char* end = frame + std::strlen(frame);
        std::uint64_t value = 0;
        const auto [last, error] = std::from_chars(frame, end, value, 10);
        // The whole text must be a decimal number that fits 64 bits. "12x", "-1", an empty text or
        // an overflow leaves targetFrame at its default, and the dump stays enabled.
        if (error == std::errc{} && last == end && last != frame) {
            state.targetFrame = value;
        }
    }
    return state;
}

std::optional<BrixelizerGiDumpState> BrixelizerGiDumpFromEnvironment() {
    std::optional<BrixelizerGiDumpState> state = ParseBrixelizerGiDump(
        std::getenv("WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP"), std::getenv("WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP_FRAME"));
    if (state) {
        std::fprintf(stderr, "KESTROWE_GLOBAL_ILLUMINATION developer dump=%s frame=%llu\n", state->directory.c_str(),
                     static_cast<unsigned long long>(state->targetFrame));
    }
    return state;
}

std::string BrixelizerGiDumpDescription(const BrixelizerGiDumpState& state) {
    std::string parts;
    for (const BrixelizerGiDumpPart& part : state.parts) {
        if (OwnPartName(part.name)) {
            parts += (parts.empty() ? "" : ", ") + Quoted(part.name) + ": " + Quoted(part.description);
        }
    }
    std::string text = "{\n";
    text += "  \"frame\": " + std::to_string(state.capturedFrame) + ",\n";
    text += "  \"extent\": [" + std::to_string(state.width) + ", " + std::to_string(state.height) + "],\n";
    text += "  \"parts\": {" + parts + "},\n";
    text += "  \"normal_encoding\": \"world normal * 0.5 + 0.5 (from the normal guide)\",\n";
    text += std::string("  \"resolution\": \"") +
            (state.resolution == GlobalIlluminationResolution::Quarter ? "Quarter" : "Half") + "\",\n";
    text += "  \"environment\": " + Numbers(state.environment) + ",\n";
    text += "  \"source_weights\": " + Numbers(state.sourceWeights) + ",\n";
    text += "  \"world_from_view_column_major\": " + Numbers(state.worldFromViewColumnMajor) + "\n";
    return text + "}\n";
}

// Returns true when the folder exists, staging is not null, and each part and the JSON were
// written. One bad part does not stop the others, so a false result can still leave usable files
// behind.
bool WriteBrixelizerGiDump(const BrixelizerGiDumpState& state, const std::uint8_t* staging) {
    namespace fs = std::filesystem;
    const fs::path folder = state.directory;
    std::error_code error;
    fs::create_directories(folder, error);
    const bool ready = !error && staging != nullptr;
    bool written = ready;
    for (const BrixelizerGiDumpPart& part : state.parts) {
        // The offset is compared first so that the subtraction cannot wrap, and offset plus bytes
        // is not formed because it could. With 100 staging bytes, offset 90 and 20 bytes, 20
        // exceeds the remaining 10 and the part is skipped.
        const bool inside = part.offset <= state.stagingBytes && part.bytes <= state.stagingBytes - part.offset;
        if (!ready || !OwnPartName(part.name) || !inside) {
            written = false;
            continue;
        }
        std::ofstream out(folder / ("brix_" + part.name + ".bin"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(staging + part.offset), static_cast<std::streamsize>(part.bytes));
        // The flush stands left of the && so it still runs after an earlier failure. A failed open
        // or write also shows up here, as the stream stays in its failed state.
        written = static_cast<bool>(out.flush()) && written;
    }
    // The JSON needs just the folder, so it is written even when staging is null, though the
    // result is then false.
    if (!error) {
        std::ofstream json(folder / "brix_dump.json", std::ios::trunc);
        json << BrixelizerGiDumpDescription(state);
        written = static_cast<bool>(json.flush()) && written;
    }
    std::fprintf(stderr, "KESTROWE_GLOBAL_ILLUMINATION dump frame=%llu extent=%ux%u written=%d dir=%s\n",
                 static_cast<unsigned long long>(state.capturedFrame), state.width, state.height, written ? 1 : 0,
                 state.directory.c_str());
    return written;
}

}  // namespace Frelk::Wexor
