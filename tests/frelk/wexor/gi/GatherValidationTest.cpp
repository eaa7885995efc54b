// The gather's validators, each over a table in its order of tests, and the input declaration's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DepthCamera.h"
#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/reference/InputDeclaration.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
// Checks the validators of gather input, depth camera, gather settings and input declaration, then
// depth decoding and the radiance products. A validator returns the message of the first rule
// broken, or an empty text when it accepts. Each table row therefore edits a fresh copy of an
// accepted value and names the one message expected. Rows that break several rules at once pin
// which check comes first, so reordering checks in a validator can fail here even if each rule
// still holds.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with everything, so a check written as "refuse if below the minimum" would
// let it through. The NaN rows below hold the range checks to refusing it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An accepted camera: finite near plane, far plane beyond it and a map whose determinant is not 0.
// The camera rows and GoodInput both build on it, so it has to stay valid.
DepthCamera GoodCamera() {
    DepthCamera camera;
    camera.Encoding = DepthEncoding::Perspective;
    camera.Near = 0.1;
    camera.Far = 100.0;
    camera.Ax = 2.0;
    camera.By = 2.0;
    camera.Cx = -1.0;
    camera.Cy = -1.0;
    return camera;
}

// The viewport ends exactly at the buffer edges, 1 + 3 = 4 across and 1 + 2 = 3 down. That is
// still accepted, and moving it by a single texel is not.
GatherInput GoodInput() {
    GatherInput input;
    input.BufferWidth = 4;
    input.BufferHeight = 3;
    input.ViewportX = 1;
    input.ViewportY = 1;
    input.ViewportWidth = 3;
    input.ViewportHeight = 2;
    input.Camera = GoodCamera();
    // Arrays are sized by the buffers, not by the viewport: 4 x 3 = 12 texels, with one depth and
    // one class each and three radiance values, hence 36.
    input.Depth.assign(12, 0.5f);
    input.Classes.assign(12, 1);
    input.Radiance.assign(36, 0.0f);
    return input;
}

// One table line for any of the validated types. The label is printed on failure, since the loops
// do not stop at the first bad row.
template <typename Record>
struct Row {
    const char* name;
    // Edits the good value in place; a row that does nothing checks that the starting value is
    // accepted.
    std::function<void(Record&)> change;
    // The complete expected text, not a fragment; an empty text means the value must be accepted.
    const char* message;
};

TEST(GatherValidation, InputsInTheirOrder) {
    // The first failing row also has an empty viewport and no depth, yet must report the buffers.
    // In the wrapping row, 0xFFFFFFFF + 2 is 1 in 32 bits, which would pass as inside a height of
    // 3, so the bounds check must not add in 32 bits. Shading normals are optional: the good input
    // has none, but a wrong count is refused.
    const std::vector<Row<GatherInput>> rows = {
        {"good", [](GatherInput&) {}, ""},
        {"0 x 5 buffers before anything else",
         [](GatherInput& i) { i.BufferWidth = 0, i.BufferHeight = 5, i.ViewportWidth = 0, i.Depth.clear(); },
         "empty buffers"},
        {"empty viewport", [](GatherInput& i) { i.ViewportHeight = 0; }, "empty viewport"},
        {"viewport beyond the buffers", [](GatherInput& i) { i.ViewportX = 2; }, "viewport outside the buffers"},
        {"viewport offset that wraps 32 bits", [](GatherInput& i) { i.ViewportY = 0xFFFFFFFFu; },
         "viewport outside the buffers"},
        {"short depth", [](GatherInput& i) { i.Depth.pop_back(); }, "buffer sizes do not match the declared extent"},
        {"radiance of one value a texel", [](GatherInput& i) { i.Radiance.resize(12); },
         "buffer sizes do not match the declared extent"},
        {"face normals declared, none given",
         [](GatherInput& i) { i.NormalSource = GeometricNormalSource::RendererFaceNormals; },
         "renderer face normals declared but not provided"},
        {"face normals given",
         [](GatherInput& i) {
             // Three floats for each of the 12 texels. The preceding row declares the same source
             // without the array and is refused, so the two must be set together.
             i.NormalSource = GeometricNormalSource::RendererFaceNormals, i.FaceNormals.assign(36, 0.0f);
         },
         ""},
        {"shading normals of another size", [](GatherInput& i) { i.ShadingNormals.assign(3, 0.0f); },
         "shading normals do not match the declared extent"},
        {"the camera last", [](GatherInput& i) { i.Camera.Encoding = DepthEncoding::Undeclared; },
         "depth encoding is undeclared"},
    };
    for (const auto& row : rows) {
        // Built anew for each row, so one row's damage cannot hide or cause the next row's
        // message.
        GatherInput input = GoodInput();
        row.change(input);
        // EXPECT_STREQ compares characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(ValidateGatherInput(input), row.message) << row.name;
    }
}

TEST(GatherValidation, CamerasInTheirOrder) {
    // Near must be greater than 0, which refuses -0 but accepts the smallest subnormal, 4.9e-324.
    // The infinity test on the far plane precedes the ordering test, so -infinity gets the
    // infinite-plane message even with reversed perspective. The singular row has determinant 0 x
    // 1 - 1 x 0 = 0; in the last row 1e300 x 1e300 overflows to infinity, which is refused the
    // same way.
    const std::vector<Row<DepthCamera>> rows = {
        {"good", [](DepthCamera&) {}, ""},
        {"undeclared encoding before a bad near plane",
         [](DepthCamera& c) { c.Encoding = DepthEncoding::Undeclared, c.Near = -1.0; }, "depth encoding is undeclared"},
        {"near 0", [](DepthCamera& c) { c.Near = 0.0; }, "near plane must be finite and positive"},
        {"near -0", [](DepthCamera& c) { c.Near = -0.0; }, "near plane must be finite and positive"},
        {"near NaN", [](DepthCamera& c) { c.Near = kNaN; }, "near plane must be finite and positive"},
        {"near infinite", [](DepthCamera& c) { c.Near = kInf; }, "near plane must be finite and positive"},
        {"near subnormal", [](DepthCamera& c) { c.Near = 4.9e-324; }, ""},
        {"infinite far, perspective", [](DepthCamera& c) { c.Far = kInf; },
         "an infinite far plane needs reversed perspective depth"},
        {"infinite far, reversed perspective",
         [](DepthCamera& c) { c.Far = kInf, c.Encoding = DepthEncoding::ReversedPerspective; }, ""},
        {"-infinite far, reversed perspective",
         [](DepthCamera& c) { c.Far = -kInf, c.Encoding = DepthEncoding::ReversedPerspective; },
         "an infinite far plane needs reversed perspective depth"},
        {"NaN far", [](DepthCamera& c) { c.Far = kNaN; }, "far plane must lie beyond the near plane"},
        {"far at near", [](DepthCamera& c) { c.Far = c.Near; }, "far plane must lie beyond the near plane"},
        {"singular map", [](DepthCamera& c) { c.Ax = 0.0, c.Bx = 1.0, c.Ay = 0.0, c.By = 1.0; },
         "UV to ray map is singular"},
        {"infinite determinant", [](DepthCamera& c) { c.Ax = 1e300, c.By = 1e300; }, "UV to ray map is singular"},
    };
    for (const auto& row : rows) {
        DepthCamera camera = GoodCamera();
        row.change(camera);
        EXPECT_STREQ(ValidateDepthCamera(camera), row.message) << row.name;
    }
}

TEST(GatherValidation, SettingsInTheirOrder) {
    // Several rules apply only when their feature is in use: candidates, exponent and jitter
    // matter on radial schedules, the footprint level with acceleration, tile and cycle with the
    // stratified rotation. The own-surface cosine is checked even with shading normals off.
    // Thickness accepts -0, which is not below 0, while radius refuses 0. Tile log2 4 and cycles 0
    // and 65 are refused here, although MakeGatherShaderParams clamps such values instead of
    // failing.
    const std::vector<Row<GatherSettings>> rows = {
        {"defaults", [](GatherSettings&) {}, ""},
        {"radius 0", [](GatherSettings& s) { s.Radius = 0.0; }, "radius R must be finite and positive"},
        {"radius infinite", [](GatherSettings& s) { s.Radius = kInf; }, "radius R must be finite and positive"},
        {"thickness -0", [](GatherSettings& s) { s.Thickness = -0.0; }, ""},
        {"thickness NaN", [](GatherSettings& s) { s.Thickness = kNaN; }, "thickness must be finite and non-negative"},
        {"no sections", [](GatherSettings& s) { s.Sections = 0; }, "at least one section"},
        {"256 sectors", [](GatherSettings& s) { s.Sectors = 256; }, ""},
        {"257 sectors", [](GatherSettings& s) { s.Sectors = 257; }, "sector count outside [1, 256]"},
        {"no sectors", [](GatherSettings& s) { s.Sectors = 0; }, "sector count outside [1, 256]"},
        {"rotation 1", [](GatherSettings& s) { s.Rotation = 1.0; }, "rotation outside [0, 1)"},
        {"rotation NaN", [](GatherSettings& s) { s.Rotation = kNaN; }, "rotation outside [0, 1)"},
        {"EveryTexel with 0 candidates", [](GatherSettings& s) { s.Candidates = 0; }, ""},
        {"EveryTexel with a NaN exponent", [](GatherSettings& s) { s.RadialExponent = kNaN; }, ""},
        {"radial with 0 candidates", [](GatherSettings& s) { s.Schedule = RadialSchedule::Radial, s.Candidates = 0; },
         "radial schedule needs candidates"},
        {"radial exponent NaN", [](GatherSettings& s) { s.Schedule = RadialSchedule::Radial, s.RadialExponent = kNaN; },
         "radial exponent must be >= 1"},
        {"radial jitter 1", [](GatherSettings& s) { s.Schedule = RadialSchedule::M4Radial, s.RadialJitter = 1.0; },
         "radial jitter outside [0, 1)"},
        {"EveryTexel with the cache", [](GatherSettings& s) { s.Cache = CacheMode::Mean; },
         "hierarchy and cache act on radial schedules (EveryTexel is the reference)"},
        {"unknown schedule with the hierarchy",
         [](GatherSettings& s) { s.Schedule = static_cast<RadialSchedule>(7), s.HierarchyFootprint = true; }, ""},
        {"M4 radial with 257", [](GatherSettings& s) { s.Schedule = RadialSchedule::M4Radial, s.Candidates = 257; },
         "M4 radial schedules take at most 256 candidates per side"},
        {"radial with 257", [](GatherSettings& s) { s.Schedule = RadialSchedule::Radial, s.Candidates = 257; }, ""},
        {"radial with 257 and the hierarchy",
         [](GatherSettings& s) {
             // The row before accepts 257 candidates on the plain radial schedule. Turning the
             // hierarchy on brings in the limit of 256, and the message speaks of M4 although the
             // schedule is Radial.
             s.Schedule = RadialSchedule::Radial, s.Candidates = 257, s.HierarchyFootprint = true;
         },
         "M4 radial schedules take at most 256 candidates per side"},
        {"footprint level 8",
         [](GatherSettings& s) { s.Schedule = RadialSchedule::Radial, s.Cache = CacheMode::Sh, s.FootprintLevel = 8; },
         "hierarchy footprint level outside [1, 7]"},
        {"footprint level 8 without acceleration", [](GatherSettings& s) { s.FootprintLevel = 8; }, ""},
        {"spacing NaN",
         [](GatherSettings& s) {
             // Both the radial schedule and the hierarchy are set so that the spacing scale is in
             // use; NaN then has to fail the range [0.5, 4].
             s.Schedule = RadialSchedule::Radial, s.HierarchyFootprint = true, s.SpacingScale = kNaN;
         },
         "hierarchy spacing scale outside [0.5, 4]"},
        {"negative angular tolerance", [](GatherSettings& s) { s.SelfToleranceAngular = -1e-9; },
         "negative self tolerance"},
        {"NaN depth tolerance", [](GatherSettings& s) { s.SelfToleranceDepth = kNaN; }, "negative self tolerance"},
        {"chord 0.5", [](GatherSettings& s) { s.ChordEpsilon = 0.5; }, "chord epsilon outside [0, 0.5)"},
        {"own-surface cosine -1.5, shading normals off", [](GatherSettings& s) { s.OwnSurfaceCosine = -1.5; },
         "own-surface cosine outside [-1, 1]"},
        {"hard edge NaN", [](GatherSettings& s) { s.HardEdgeRatio = kNaN; }, "hard-edge ratio outside [0, 1]"},
        {"stratified tile 4",
         [](GatherSettings& s) { s.Sequence.Kind = RotationKind::Stratified, s.Sequence.TileLog2 = 4; },
         "rotation tile larger than 8 x 8"},
        {"stratified cycle 65",
         [](GatherSettings& s) { s.Sequence.Kind = RotationKind::Stratified, s.Sequence.Cycle = 65; },
         "rotation cycle outside [1, 64]"},
        {"stratified cycle 0",
         [](GatherSettings& s) { s.Sequence.Kind = RotationKind::Stratified, s.Sequence.Cycle = 0; },
         "rotation cycle outside [1, 64]"},
        {"fixed kind with tile 5", [](GatherSettings& s) { s.Sequence.TileLog2 = 5; }, ""},
    };
    for (const auto& row : rows) {
        // Default settings are themselves the good value, as the first row confirms, so a default
        // moved out of range would disturb the other rows as well.
        GatherSettings settings;
        row.change(settings);
        EXPECT_STREQ(ValidateGatherSettings(settings), row.message) << row.name;
    }
}

// One camera is changed step by step, so the order of the lines matters: the far plane stays 100
// until it becomes infinite, and the encoding carries over until the next assignment.
TEST(GatherValidation, DepthDecodesByEncoding) {
    DepthCamera camera = GoodCamera();  // near 0.1, far 100
    EXPECT_DOUBLE_EQ(DecodeViewDepth(0.0, camera), 0.1);
    // The far end is allowed an absolute error of 1e-10, while EXPECT_DOUBLE_EQ at the near end
    // allows only four units in the last place.
    EXPECT_NEAR(DecodeViewDepth(1.0, camera), 100.0, 1e-10);
    camera.Encoding = DepthEncoding::ReversedPerspective;
    EXPECT_DOUBLE_EQ(DecodeViewDepth(1.0, camera), 0.1);
    EXPECT_NEAR(DecodeViewDepth(0.0, camera), 100.0, 1e-10);
    camera.Encoding = DepthEncoding::Linear;
    // Halfway along the 99.9 between the planes: 0.1 + 49.95 = 50.05.
    EXPECT_DOUBLE_EQ(DecodeViewDepth(0.5, camera), 0.1 + 0.5 * 99.9);
    camera.Encoding = DepthEncoding::ReversedLinear;
    // Reversed linear depth counts back from the far plane: 100 - 24.975 = 75.025.
    EXPECT_DOUBLE_EQ(DecodeViewDepth(0.25, camera), 100.0 - 0.25 * 99.9);
    camera.Encoding = DepthEncoding::Undeclared;
    // NaN is unequal to itself, so only isnan can confirm it. An undeclared encoding yields no
    // usable depth rather than a guess.
    EXPECT_TRUE(std::isnan(DecodeViewDepth(0.5, camera)));
    camera.Far = kInf;
    camera.Encoding = DepthEncoding::ReversedPerspective;
    EXPECT_EQ(DecodeViewDepth(0.0, camera), kInf);
    // With the far plane at infinity, reversed perspective reduces to near / depth: 0.1 / 0.5 =
    // 0.2, and depth 0 gives infinity.
    EXPECT_DOUBLE_EQ(DecodeViewDepth(0.5, camera), 0.2);
    // The other encodings take an infinite far plane as 0.
    camera.Encoding = DepthEncoding::Linear;
    // 0.1 - 0.05 = 0.05, in front of the near plane. ValidateDepthCamera refuses an infinite far
    // plane with this encoding, so this pins the decoder's result for a camera that did not pass
    // validation.
    EXPECT_DOUBLE_EQ(DecodeViewDepth(0.5, camera), 0.1 + 0.5 * (0.0 - 0.1));
    camera.Encoding = DepthEncoding::Perspective;
    EXPECT_EQ(DecodeViewDepth(0.5, camera), 0.0);
}

TEST(InputDeclaration, MessagesInTheirOrder) {
    InputDeclaration good;
    // In the fields set to 1 here, 0 stands for undeclared. The normal space is stricter: it must
    // be kViewSpaceNormals, and another non-zero value such as 2 is refused.
    good.depthEncoding = 1, good.viewForwardAxis = 1, good.geometricNormalSpace = kViewSpaceNormals;
    good.motionDirection = 1, good.motionUnits = 1, good.jitterInMotion = 1;
    good.radianceProfile = kCalibratedHdr, good.sourceEncoding = kLinearSource, good.sourceIsOutgoingRadiance = true;
    good.receiverAlbedoEncoding = 1, good.exposurePolicy = 1, good.skyDistinguishable = true;
    good.unavailableDistinguishable = true;
    EXPECT_EQ(ValidateInputDeclaration(good), "");
    EXPECT_TRUE(IsCalibratedRadiance(good));
    // The calibrated non-linear row also clears the exposure policy and the sky flag but expects
    // the linearity message, which places that rule ahead of both. The first row does the same for
    // depth before axis.
    const std::vector<Row<InputDeclaration>> rows = {
        {"depth", [](InputDeclaration& d) { d.depthEncoding = 0, d.viewForwardAxis = 0; },
         "depth encoding is undeclared"},
        {"axis", [](InputDeclaration& d) { d.viewForwardAxis = 0; }, "view forward axis is undeclared"},
        {"normals in another space", [](InputDeclaration& d) { d.geometricNormalSpace = 2; },
         "the geometric normal must be declared in view space, the space of the reconstructed positions"},
        {"motion direction", [](InputDeclaration& d) { d.motionDirection = 0; }, "motion direction is undeclared"},
        {"motion units", [](InputDeclaration& d) { d.motionUnits = 0; }, "motion units are undeclared"},
        {"jitter", [](InputDeclaration& d) { d.jitterInMotion = 0; }, "jitter in motion is undeclared"},
        {"profile", [](InputDeclaration& d) { d.radianceProfile = 0; }, "radiance profile is undeclared"},
        {"encoding", [](InputDeclaration& d) { d.sourceEncoding = 0; }, "source encoding is undeclared"},
        {"calibrated non-linear before later undeclared fields",
         [](InputDeclaration& d) { d.sourceEncoding = 2, d.exposurePolicy = 0, d.skyDistinguishable = false; },
         "a calibrated HDR source must be linear"},
        {"irradiance", [](InputDeclaration& d) { d.sourceIsOutgoingRadiance = false; },
         "the source must be outgoing radiance: convert irradiance first"},
        {"albedo", [](InputDeclaration& d) { d.receiverAlbedoEncoding = 0; }, "receiver albedo encoding is undeclared"},
        {"exposure", [](InputDeclaration& d) { d.exposurePolicy = 0; }, "exposure policy is undeclared"},
        {"sky", [](InputDeclaration& d) { d.skyDistinguishable = false; }, "sky must be distinguishable from geometry"},
        {"unavailable", [](InputDeclaration& d) { d.unavailableDistinguishable = false; },
         "unavailable pixels must be distinguishable"},
    };
    for (const auto& row : rows) {
        InputDeclaration declaration = good;
        row.change(declaration);
        EXPECT_EQ(ValidateInputDeclaration(declaration), row.message) << row.name;
        // A refused declaration never counts as calibrated, even in rows such as the sky one,
        // where the profile and encoding are still calibrated and linear.
        EXPECT_FALSE(IsCalibratedRadiance(declaration)) << row.name;
    }
    InputDeclaration display = good;
    // Linearity is demanded only of the calibrated HDR profile. Profile 2 with encoding 2 is
    // therefore accepted, yet its radiance is not calibrated: passing validation alone does not
    // answer that question.
    display.radianceProfile = 2, display.sourceEncoding = 2;
    EXPECT_EQ(ValidateInputDeclaration(display), "");
    EXPECT_FALSE(IsCalibratedRadiance(display));
}

TEST(InputDeclaration, RadianceConversions) {
    // Irradiance times albedo over pi, per channel: pi x 0.5 / pi = 0.5 in red and 2 x 1 / pi in
    // green.
    const Rgb source = SourceRadianceFromIrradiance({std::numbers::pi, 2.0, 0.0}, {0.5, 1.0, 1.0});
    EXPECT_DOUBLE_EQ(source.r, 0.5);
    EXPECT_DOUBLE_EQ(source.g, 2.0 / std::numbers::pi);
    // Channel by channel, 0.5 x 4 = 2 and 2 x 0.25 = 0.5. These products are exact in binary, so
    // plain equality is enough.
    const Rgb product = ComposeIndirect({0.5, 2, 3}, {4, 0.25, 1});
    EXPECT_EQ(product.r, 2.0);
    EXPECT_EQ(product.g, 0.5);
    // The first three terms light one channel each, so losing one leaves that channel 1 short.
    // Every channel then gains 0.5 x 2 = 1 and a product of its own: 3 x 2 = 6 in red, 1 x 5 = 5
    // in green and 1 x 0 = 0 in blue.
    NativeCompositionTerms terms{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 2, 2}, {3, 1, 1}, {2, 5, 0}, 0.5};
    const Rgb composed = ComposeNative(terms);
    EXPECT_EQ(composed.r, 1 + 1 + 6.0);
    EXPECT_EQ(composed.g, 1 + 1 + 5.0);
    EXPECT_EQ(composed.b, 1 + 1 + 0.0);
}

}  // namespace
