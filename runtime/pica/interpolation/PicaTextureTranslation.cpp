// Texture-scroll descriptions of the model program and their interpolation around the wrap period.

#include "runtime/pica/interpolation/PicaTextureTranslation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Frelk::RendererDuomar {

namespace {

// A default entry has uniform 255 and fails here, which is how empty slots are passed over.
bool Valid(const PicaTextureTranslation& entry, std::size_t uniforms) {
    return entry.uniform <= 95 && entry.uniform < uniforms && entry.component <= 3 && entry.coordinate <= 2 &&
           entry.mode < 16;
}

bool Refers(const PicaTextureTranslation& entry, std::size_t uniforms, std::uint8_t uniform, std::uint8_t component) {
    return Valid(entry, uniforms) && entry.uniform == uniform && entry.component == component;
}

double Period(std::uint8_t wrap) {
    return wrap == 2 ? 2.0 : 1.0;
}

// The scroll step the paired values say, and the period, of one (uniform, component); nothing when the
// two descriptions disagree anywhere they refer to it, or when neither does.
struct Scroll {
    double step = 0.0;
    double period = 0.0;
};

// Compares the two frames slot by slot, so a texture unit must describe the same component in
// both. Two units may share a coordinate set and so name one component twice; they must then agree
// on the step.
std::optional<Scroll> DescribedScroll(const PicaTextureTranslations& previous, const PicaTextureTranslations& current,
                                      std::size_t uniforms, std::uint8_t uniform, std::uint8_t component) {
    std::optional<Scroll> scroll;
    for (std::size_t j = 0; j < current.size(); ++j) {
        const bool before = Refers(previous[j], uniforms, uniform, component);
        const bool after = Refers(current[j], uniforms, uniform, component);
        if (!before && !after) {
            continue;
        }
        if (before != after) {
            return std::nullopt;
        }
        const PicaTextureTranslation& p = previous[j];
        const PicaTextureTranslation& c = current[j];
        // Clamped textures have wrap 0 and no period to go around, so they end here and keep the
        // value already in the output.
        if (p.coordinate != c.coordinate || p.mode != c.mode || p.wrap != c.wrap || c.wrap == 0 || c.wrap > 2 ||
            p.sign != c.sign || std::fabs(c.sign) != 1.0f || !std::isfinite(p.value) || !std::isfinite(c.value)) {
            return std::nullopt;
        }
        // Dividing by the sign yields the change of the row's z for both axes. If z goes from 0.25
        // to 0.5, the T value 1 - z goes from 0.75 to 0.5, and -0.25 / -1 gives +0.25.
        const double step = (c.value - p.value) / c.sign;
        if (!std::isfinite(step) || (scroll && scroll->step != step)) {
            return std::nullopt;
        }
        // With a repeating and a mirrored unit on one component the longer period, 2, wins, as it
        // is a whole number of periods for both.
        scroll = Scroll{step, std::max(scroll ? scroll->period : 0.0, Period(c.wrap))};
    }
    return scroll;
}

}  // namespace

void InterpolatePicaTextureTranslations(std::span<const std::array<float, 4>> previous,
                                        std::span<const std::array<float, 4>> current,
                                        const PicaTextureTranslations& previousDescription,
                                        const PicaTextureTranslations& currentDescription,
                                        std::span<std::array<float, 4>> output, float t) {
    // At 0 and 1, and for NaN, the output keeps what the caller put there.
    if (!(t > 0.0f && t < 1.0f) || previous.size() != current.size() || output.size() < previous.size()) {
        return;
    }
    const std::size_t uniforms = current.size();
    std::array<bool, 6> handled{};
    for (std::size_t i = 0; i < currentDescription.size(); ++i) {
        const PicaTextureTranslation& entry = currentDescription[i];
        if (!Valid(entry, uniforms) || handled[i]) {
            continue;
        }
        // Marks every slot naming this component, so a shared one is worked out once, even when it
        // is then left alone.
        for (std::size_t j = i; j < currentDescription.size(); ++j) {
            handled[j] = handled[j] || Refers(currentDescription[j], uniforms, entry.uniform, entry.component);
        }
        const auto scroll =
            DescribedScroll(previousDescription, currentDescription, uniforms, entry.uniform, entry.component);
        if (!scroll) {
            continue;
        }
        const double a = previous[entry.uniform][entry.component];
        const double b = current[entry.uniform][entry.component];
        // The texture moves by the change of both z and w, so whether it wrapped has to be judged
        // on their sum.
        const double total = scroll->step + (b - a);
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(total)) {
            continue;
        }
        // fmod keeps the sign of its first argument, so both sides need folding into half a
        // period. A w going from 0.95 to 0.05 with step 0 totals -0.9 and folds to +0.1.
        double wrapped = std::fmod(total, scroll->period);
        if (wrapped > scroll->period / 2.0) {
            wrapped -= scroll->period;
        } else if (wrapped < -scroll->period / 2.0) {
            wrapped += scroll->period;
        }
        // Equality means no wrap took place, and the blend already in the output stands.
        if (wrapped == total) {
            continue;
        }
        // The factor reduces to wrapped minus the step, because z contributes the step itself. In
        // the example above, t of 0.5 gives 0.95 + 0.05 = 1.0, where a plain blend would give 0.5.
        const double value = a + static_cast<double>(t) * (b - a + wrapped - total);
        if (std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max()) {
            output[entry.uniform][entry.component] = static_cast<float>(value);
        }
    }
}

}  // namespace Frelk::RendererDuomar

namespace WexorNativeGame {

namespace {

bool AllFinite(const std::array<float, 4>& vector) {
    return std::isfinite(vector[0]) && std::isfinite(vector[1]) && std::isfinite(vector[2]) && std::isfinite(vector[3]);
}

bool Bool(std::uint32_t bits, unsigned index) {
    return (bits >> index & 1u) != 0;
}

// Wrap modes 2 (repeat) and 3 (mirrored repeat) have periods; clamping has none.
std::uint8_t WrapOf(std::uint8_t mode) {
    return mode == 3 ? 2 : mode == 2 ? 1 : 0;
}

// The model program's scroll layout: its selector vectors in place and no procedural or geometry stage.
bool ScrollLayoutHolds(std::span<const std::array<float, 4>> f, std::uint32_t boolBits,
                       const WexorPicaDecodedDrawState& decoded, std::uint32_t fragmentFlags) {
    // The size test comes first because the later reads reach up to row 95.
    if (f.size() < 96 || !Bool(boolBits, 1) || Bool(fragmentFlags, 10) || decoded.uses_geometry_shader ||
        f[93] != std::array<float, 4>{0.0f, 1.0f, 2.0f, 3.0f}) {
        return false;
    }
    // Disabled units are ignored; an enabled one of another type rules out the whole draw.
    for (const WexorPicaTextureState& unit : decoded.textures) {
        if (unit.enabled && unit.type != WexorPicaTextureType::Plain2D) {
            return false;
        }
    }
    const float mode = f[89][3];
    return mode == 0.0f || mode == 1.0f || mode == 2.0f;
}

}  // namespace

Frelk::RendererDuomar::PicaTextureTranslations DescribeWexorTextureTranslations(
    const std::array<std::uint8_t, 3>& translatable, std::span<const std::array<float, 4>> f, std::uint32_t boolBits,
    const WexorPicaDecodedDrawState& decoded, std::uint32_t fragmentFlags) {
    Frelk::RendererDuomar::PicaTextureTranslations entries{};
    if (!ScrollLayoutHolds(f, boolBits, decoded, fragmentFlags)) {
        return entries;
    }
    // First row of each coordinate set: this row's w scrolls S and the next row's w scrolls T.
    constexpr std::array<std::uint8_t, 3> kRows = {10, 14, 17};
    for (std::size_t k = 0; k < 3; ++k) {
        const WexorPicaTextureState& unit = decoded.textures[k];
        if (!unit.enabled) {
            continue;
        }
        // Unit 2 can read coordinate set 1; its entries then repeat the rows of unit 1 if that is
        // enabled as well. Flags, rows and selectors all go by the set, while wrap modes go by the
        // unit.
        const std::size_t s = k == 2 && decoded.texture2_uses_coordinate1 ? 1 : k;
        if (translatable[s] == 0) {
            continue;
        }
        // Modes 0 and 1 must also pass these tests on rows 92 and 95; mode 2 skips them.
        if (f[89][3] != 2.0f) {
            const float count = f[92][s];
            if (f[95][0] != 3.0f || f[95][1] != 4.0f || !std::isfinite(count) || count == 3.0f || count == 4.0f) {
                continue;
            }
        }
        const float selector = f[89][s];
        // Only exact 0, 1 or 2 pass, so the cast is well defined and the index stays within row 91
        // and bits 6 to 8.
        if (selector != 0.0f && selector != 1.0f && selector != 2.0f) {
            continue;
        }
        const auto m = static_cast<unsigned>(selector);
        if (!Bool(boolBits, 6 + m) || !std::isfinite(f[91][m])) {
            continue;
        }
        const std::uint8_t r = kRows[s];
        // Recording the selector lets DescribedScroll notice a change between frames: 0 becoming 1
        // turns mode 3 into 4, and the scroll is left uncorrected.
        const auto mode = static_cast<std::uint8_t>(m + 3);
        // The axes are independent: a non-finite row drops its own entry and leaves the other.
        if (AllFinite(f[r])) {
            entries[2 * k] = {r, 3, static_cast<std::uint8_t>(s), mode, WrapOf(unit.wrap_s), 1.0f, f[r][2]};
        }
        if (AllFinite(f[r + 1])) {
            entries[2 * k + 1] = {static_cast<std::uint8_t>(r + 1),
                                  3,
                                  static_cast<std::uint8_t>(s),
                                  mode,
                                  WrapOf(unit.wrap_t),
                                  -1.0f,
                                  1.0 - static_cast<double>(f[r + 1][2])};
        }
    }
    return entries;
}

}  // namespace WexorNativeGame
