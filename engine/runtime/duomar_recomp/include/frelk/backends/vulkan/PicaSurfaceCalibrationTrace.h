#pragma once
// The surface-calibration trace's per-frame store: when the switch is on, frame 1 and every 120th frame
// are traced, and each native PICA draw of a traced frame is counted under its class line (draws and
// element counts). The class lines of recorded draws, the detailed rows and the frame's output block are
// the trace's own work and are not part of this store yet; the draw path counts what it already knows
// (the projected-shadow skip) so that those counts are there when the output is.
#include <cstdint>
#include <map>
#include <string>

namespace Frelk::RendererDuomar {

struct PicaSurfaceCalibrationTrace {
    struct CountValue {
        std::uint32_t draws = 0;
        std::uint64_t elements = 0;  // sum of the draws' element counts

        bool operator==(const CountValue&) const = default;
    };

    static constexpr std::uint64_t kPeriod = 120;

    bool enabled = false;  // "KESTROWE_SURFACE_CALIBRATION_TRACE" is "1"
    bool active = false;   // this frame is traced
    std::uint64_t frame = 0;
    std::uint32_t draws = 0;  // draws classified in the traced frame
    std::map<std::string, CountValue> classes;

    // At the renderer's frame start, after the frame number moved on.
    void BeginFrame(std::uint64_t frameNumber) {
        if (!enabled) {
            return;
        }
        frame = frameNumber;
        active = frameNumber == 1 || frameNumber % kPeriod == 0;
        if (active) {
            classes.clear();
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
};

}  // namespace Frelk::RendererDuomar
