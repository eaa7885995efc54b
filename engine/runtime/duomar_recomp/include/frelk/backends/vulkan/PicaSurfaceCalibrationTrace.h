#pragma once
// The surface-calibration trace's per-frame store: when the switch is on, frame 1 and every 120th frame
// are traced, and each native PICA draw of a traced frame is counted under its class line (draws and
// element counts); the scene draws with the most elements keep a detailed row. At the end of the traced
// frame the store gives its block of lines: a summary with the renderer's settings, one line per class in
// ascending order and one line per kept row, largest first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Frelk::RendererDuomar {

struct PicaSurfaceCalibrationTrace {
    struct CountValue {
        std::uint32_t draws = 0;
        std::uint64_t elements = 0;  // sum of the draws' element counts

        bool operator==(const CountValue&) const = default;
    };

    struct Row {
        std::uint32_t key = 0;  // the draw's element count
        std::string line;

        bool operator==(const Row&) const = default;
    };

    static constexpr std::uint64_t kPeriod = 120;
    static constexpr std::size_t kRowLimit = 24;
    static constexpr std::string_view kPrefix = "KESTROWE_SURFACE_CALIBRATION frame=";

    bool enabled = false;  // "KESTROWE_SURFACE_CALIBRATION_TRACE" is "1"
    bool active = false;   // this frame is traced
    std::uint64_t frame = 0;
    std::uint32_t draws = 0;  // draws classified in the traced frame
    std::map<std::string, CountValue> classes;
    std::vector<Row> rows;  // key descending, equal keys in arrival order, at most kRowLimit

    // At the renderer's frame start, after the frame number moved on.
    void BeginFrame(std::uint64_t frameNumber) {
        if (!enabled) {
            return;
        }
        frame = frameNumber;
        active = frameNumber == 1 || frameNumber % kPeriod == 0;
        if (active) {
            classes.clear();
            rows.clear();
            draws = 0;
        }
    }

    void Count(const std::string& classLine, std::uint64_t elements) {
        if (!active) {
            return;
        }
        CountValue& value = classes[classLine];
        ++value.draws;
        value.elements += elements;
        ++draws;
    }

    // Whether a row with this key would be kept, so that a caller builds the long text only then.
    bool WouldKeep(std::uint32_t key) const { return rows.size() < kRowLimit || key > rows.back().key; }

    void Keep(std::uint32_t key, std::string line);

    // The frame's block, or empty when the frame is not traced; ends the traced frame.
    std::string FinishFrame(std::string_view settings);
};

// Appends " name=[a,b,c]" with default float formatting.
void Vector(std::ostream& out, std::string_view name, const std::array<float, 3>& values);
void Vector(std::ostream& out, std::string_view name, const std::array<float, 4>& values);

}  // namespace Frelk::RendererDuomar
