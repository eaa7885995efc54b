// The fixed-point simple and biquad filters of a voice (SourceFilters.h) and their state document.

#include "runtime/services/dsp/SourceFilters.h"

#include <exception>

#include "runtime/services/dsp/AudioMath.h"
#include "runtime/services/dsp/StateJson.h"
#include "runtime/guest/common/ErrorText.h"

namespace AudioCore::HLE {

namespace {

using WexorNativeGame::Fail;

// CaptureState writes this tag and RestoreState requires it, so changing the string makes every
// document saved under the old one fail to restore.
constexpr const char* kSchema = "vavare_source_filters_v1";

// Coefficients restored from a document may use all 32 bits, so products are wrapped too.
std::int32_t Product(std::int32_t coefficient, std::int16_t sample) {
    // The coefficient is widened first because a 32-bit by 16-bit product can exceed 32 bits, and
    // signed overflow would be undefined: 131072 * 16384 is 2147483648, one past the largest
    // 32-bit value.
    return Math::WrapS32(std::int64_t{coefficient} * sample);
}

}  // namespace

void SourceFilters::SimpleFilter::Reset() {
    *this = SimpleFilter{};
}

// Leaves y1 alone, so new coefficients take effect on the next sample while the feedback from
// earlier output carries on.
void SourceFilters::SimpleFilter::Configure(const SimpleFilterCoefficients& coefficients) {
    a1 = coefficients.a1;
    b0 = coefficients.b0;
}

// Computes (b0 * x0 + a1 * y1) >> 15 per channel, so 32768 stands for 1.0 and the feedback term is
// added, not subtracted. With b0 = a1 = 16384 and a constant input of 1000 from a cleared state,
// the outputs run 500, 750, 875.
StereoFrame16 SourceFilters::SimpleFilter::ProcessSample(const StereoFrame16& x0) {
    StereoFrame16 y0{};
    for (std::size_t channel = 0; channel < 2; ++channel) {
        const std::int32_t sum = Math::WrappingAdd(Product(b0, x0[channel]), Product(a1, y1[channel]));
        // After the shift the sum can still lie anywhere from -65536 to 65535, hence the clamp.
        // The shift rounds down, so a sum of -1 gives -1, not 0.
        y0[channel] = Math::ClampS16(sum >> 15);
    }
    // The feedback is the clamped output, not the wider sum.
    y1 = y0;
    return y0;
}

void SourceFilters::BiquadFilter::Reset() {
    *this = BiquadFilter{};
}

void SourceFilters::BiquadFilter::Configure(const BiquadFilterCoefficients& coefficients) {
    a1 = coefficients.a1;
    a2 = coefficients.a2;
    b0 = coefficients.b0;
    b1 = coefficients.b1;
    b2 = coefficients.b2;
}

// Here 16384 stands for 1.0. With b0 = b1 = 8192 and the rest zero, inputs 1000 and 3000 from a
// cleared state give 500 and then 2000.
StereoFrame16 SourceFilters::BiquadFilter::ProcessSample(const StereoFrame16& x0) {
    StereoFrame16 y0{};
    for (std::size_t channel = 0; channel < 2; ++channel) {
        // The order of these wrapping additions does not affect the total, and a partial sum that
        // overflows still ends up right if the full sum fits in 32 bits.
        std::int32_t sum = Product(b0, x0[channel]);
        sum = Math::WrappingAdd(sum, Product(b1, x1[channel]));
        sum = Math::WrappingAdd(sum, Product(b2, x2[channel]));
        sum = Math::WrappingAdd(sum, Product(a1, y1[channel]));
        sum = Math::WrappingAdd(sum, Product(a2, y2[channel]));
        y0[channel] = Math::ClampS16(sum >> 14);
    }
    // The older slot must be filled first; moving x0 into x1 before this would leave both holding
    // the newest input. The same holds for y2 and y1.
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
    return y0;
}

void SourceFilters::Reset() {
    simple_enabled = false;
    biquad_enabled = false;
    simple.Reset();
    biquad.Reset();
}

// Switching a filter off also discards its coefficients and history, so it needs Configure again
// once it is back on. A filter that stays on keeps both.
void SourceFilters::Enable(bool simple_on, bool biquad_on) {
    simple_enabled = simple_on;
    biquad_enabled = biquad_on;
    if (!simple_enabled) {
        simple.Reset();
    }
    if (!biquad_enabled) {
        biquad.Reset();
    }
}

// Works whether or not the filter is enabled, but coefficients set while it is off are lost at the
// next Enable that leaves it off.
void SourceFilters::Configure(const SimpleFilterCoefficients& coefficients) {
    simple.Configure(coefficients);
}

void SourceFilters::Configure(const BiquadFilterCoefficients& coefficients) {
    biquad.Configure(coefficients);
}

// The simple filter runs first, so with both on the biquad takes its already clamped output. With
// both off the frame is unchanged.
void SourceFilters::ProcessFrame(StereoBuffer16& frame) {
    if (simple_enabled) {
        FilterFrame(frame, simple);
    }
    if (biquad_enabled) {
        FilterFrame(frame, biquad);
    }
}

// The sample history is saved beside the coefficients because the next output depends on it.
nlohmann::json SourceFilters::CaptureState() const {
    using StateJson::StereoFrameToJson;
    nlohmann::json document = nlohmann::json::object();
    document["schema"] = kSchema;
    document["simple_enabled"] = simple_enabled;
    document["biquad_enabled"] = biquad_enabled;
    document["simple"] = {
        {"a1", simple.a1},
        {"b0", simple.b0},
        {"y1", StereoFrameToJson(simple.y1)},
    };
    document["biquad"] = {
        {"a1", biquad.a1},
        {"a2", biquad.a2},
        {"b0", biquad.b0},
        {"b1", biquad.b1},
        {"b2", biquad.b2},
        {"x1", StereoFrameToJson(biquad.x1)},
        {"x2", StereoFrameToJson(biquad.x2)},
        {"y1", StereoFrameToJson(biquad.y1)},
        {"y2", StereoFrameToJson(biquad.y2)},
    };
    return document;
}

bool SourceFilters::RestoreState(const nlohmann::json& document, std::string* error) {
    if (!StateJson::HasSchema(document, kSchema)) {
        Fail(error, "invalid source-filter state schema");
        return false;
    }
    try {
        using StateJson::Member;
        using StateJson::ReadInteger;
        using StateJson::ReadStereoFrame;
        // Everything is read into this copy and assigned only at the end, so a missing or
        // malformed member throws before the live filters are touched.
        SourceFilters restored;
        restored.simple_enabled = StateJson::ReadBool(Member(document, "simple_enabled"), "simple_enabled");
        restored.biquad_enabled = StateJson::ReadBool(Member(document, "biquad_enabled"), "biquad_enabled");

        const nlohmann::json& simple_doc = Member(document, "simple");
        restored.simple.a1 = ReadInteger<std::int32_t>(Member(simple_doc, "a1", "simple.a1"), "simple.a1");
        restored.simple.b0 = ReadInteger<std::int32_t>(Member(simple_doc, "b0", "simple.b0"), "simple.b0");
        restored.simple.y1 = ReadStereoFrame(Member(simple_doc, "y1", "simple.y1"), "simple.y1");

        const nlohmann::json& biquad_doc = Member(document, "biquad");
        restored.biquad.a1 = ReadInteger<std::int32_t>(Member(biquad_doc, "a1", "biquad.a1"), "biquad.a1");
        restored.biquad.a2 = ReadInteger<std::int32_t>(Member(biquad_doc, "a2", "biquad.a2"), "biquad.a2");
        restored.biquad.b0 = ReadInteger<std::int32_t>(Member(biquad_doc, "b0", "biquad.b0"), "biquad.b0");
        restored.biquad.b1 = ReadInteger<std::int32_t>(Member(biquad_doc, "b1", "biquad.b1"), "biquad.b1");
        restored.biquad.b2 = ReadInteger<std::int32_t>(Member(biquad_doc, "b2", "biquad.b2"), "biquad.b2");
        restored.biquad.x1 = ReadStereoFrame(Member(biquad_doc, "x1", "biquad.x1"), "biquad.x1");
        restored.biquad.x2 = ReadStereoFrame(Member(biquad_doc, "x2", "biquad.x2"), "biquad.x2");
        restored.biquad.y1 = ReadStereoFrame(Member(biquad_doc, "y1", "biquad.y1"), "biquad.y1");
        restored.biquad.y2 = ReadStereoFrame(Member(biquad_doc, "y2", "biquad.y2"), "biquad.y2");

        *this = restored;
        return true;
    } catch (const std::exception& e) {
        Fail(error, std::string("invalid source-filter state: ") + e.what());
    } catch (...) {
        Fail(error, "invalid source-filter state: unknown error");
    }
    return false;
}

}  // namespace AudioCore::HLE
