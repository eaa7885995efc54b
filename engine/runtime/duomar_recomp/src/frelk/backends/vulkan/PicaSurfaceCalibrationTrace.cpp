// The surface-calibration trace's rows and output block.
#include "frelk/backends/vulkan/PicaSurfaceCalibrationTrace.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace Frelk::RendererDuomar {

namespace {

// Starts with a space, so calls can be chained: the name "rim" with 1, 0.5 and 0 gives "
// rim=[1,0.5,0]".
template <std::size_t N>
void WriteVector(std::ostream& out, std::string_view name, const std::array<float, N>& values) {
    out << ' ' << name << "=[";
    for (std::size_t i = 0; i < N; ++i) {
        if (i != 0) {
            out << ',';
        }
        out << values[i];
    }
    out << ']';
}

}  // namespace

// Rows stay sorted from the largest key down, which the search below depends on. Adding key 50 to
// 90, 50, 20 gives 90, 50, 50, 20 with the new row third.
void PicaSurfaceCalibrationTrace::Keep(std::uint32_t key, std::string line) {
    if (!active || !WouldKeep(key)) {
        return;
    }
    // After every row whose key is at least this one, so that equal keys keep their arrival order.
    const auto at = std::upper_bound(rows.begin(), rows.end(), key,
                                     [](std::uint32_t value, const Row& row) { return value > row.key; });
    rows.insert(at, Row{key, std::move(line)});
    // The insertion can exceed the limit by one, so dropping the last row is enough. Among equal
    // smallest keys, the latest arrival goes.
    if (rows.size() > kRowLimit) {
        rows.pop_back();
    }
}

// Turns the trace off before formatting, so a second call returns an empty string and later Keep
// calls are ignored.
std::string PicaSurfaceCalibrationTrace::FinishFrame(std::string_view settings) {
    if (!active) {
        return {};
    }
    active = false;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << kPrefix << frame << " kind=summary draws=" << draws << " largest=" << rows.size() << " period=" << kPeriod
        << ' ' << settings << '\n';
    for (const auto& [line, value] : classes) {
        out << kPrefix << frame << " kind=class " << line << " draws=" << value.draws << " elements=" << value.elements
            << '\n';
    }
    // Ranks count from 1 and follow the stored order, largest key first.
    std::size_t rank = 1;
    for (const Row& row : rows) {
        out << kPrefix << frame << " kind=draw rank=" << rank++ << ' ' << row.line << '\n';
    }
    return out.str();
}

// Only arrays of three and four floats are offered to callers; the template stays private to this
// file.
void Vector(std::ostream& out, std::string_view name, const std::array<float, 3>& values) {
    WriteVector(out, name, values);
}

void Vector(std::ostream& out, std::string_view name, const std::array<float, 4>& values) {
    WriteVector(out, name, values);
}

}  // namespace Frelk::RendererDuomar
