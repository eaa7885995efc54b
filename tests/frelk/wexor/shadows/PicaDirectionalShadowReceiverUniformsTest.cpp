// The directional shadow receiver block: the CPU record against glslangValidator's std140 reflection of
// the receiver declarations, and the packing of a history (clamps, the older layout only when blended, the
// receiver-space matrices as CPU products), the surface mask and the binding's modes and uploads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "frelk/wexor/shadows/PicaDirectionalShadowReceiverUniforms.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"

namespace {

using namespace Frelk::RendererDuomar;
using Block = PicaDirectionalShadowReceiverUniforms;
using Layout = PicaVirtualShadowLayoutUniforms;
using Matrix = std::array<float, 16>;

// Matrices here are column-major: elements 12 to 14 hold the translation, as LayoutWithLevels and
// the contact matrix use them.
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The reference for comparing an unused second layout byte by byte, so that one stray level or
// page entry is enough to fail.
const Block kZeroBlock{};

// blockSize stays -1 until the block's own line is found, so a block missing from the reflection
// cannot pass the size check by accident.
struct Reflection {
    std::map<std::string, int> offsets;
    int blockSize = -1;
};

// Compiles the shader with the external validator and reads offsets and size out of its text
// report. False means the tool could not be started or rejected the source; output then holds
// whatever it printed, for the failure message.
bool Reflect(const std::string& source, Reflection& reflection, std::string& output) {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's source.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wexor_receiver_block_" + std::to_string(getpid()) + ".frag");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the validator opens it.
    std::ofstream(path) << source;
    // Reflecting all block variables lists members the small shader never reads. The error stream
    // is joined to standard output because popen captures only the latter, and the compiled module
    // is thrown away.
    const std::string command = std::string(WEXOR_GLSLANG_VALIDATOR_PATH) +
                                " -V --target-env vulkan1.1 -q --reflect-all-block-variables -S frag \"" +
                                path.string() + "\" -o /dev/null 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, read);
    // pclose waits for the validator to exit, so the source is removed only when it is no longer
    // needed, and before the status check so that a failed run leaves no file behind.
    const int status = pclose(pipe);
    std::filesystem::remove(path);
    if (status != 0) return false;
    std::istringstream lines(output);
    std::string line;
    // Member lines begin with the block name and a dot, while the block's own line has the name
    // alone. That is how the two branches below tell offsets from the size.
    const std::string prefix = "PicaVirtualShadowReceiver.";
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        const std::size_t offset = line.find("offset ");
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        if (offset != std::string::npos && name.starts_with(prefix)) {
            // The 7 skips the length of "offset ", and stoi stops at the first character that is
            // not a digit. Dropping the prefix leaves keys in the form CpuOffsets uses, such as
            // "layouts[1].levels".
            reflection.offsets[name.substr(prefix.size())] = std::stoi(line.substr(offset + 7));
        } else if (name == "PicaVirtualShadowReceiver" && line.find("size ") != std::string::npos) {
            reflection.blockSize = std::stoi(line.substr(line.find("size ") + 5));
        }
    }
    return true;
}

// The keys must be spelled as the reflection prints them after the block name, since the test
// looks them up by string. A new member of the block needs an entry here to have its offset
// checked.
std::map<std::string, int> CpuOffsets() {
    std::map<std::string, int> offsets;
    offsets["shadow_state"] = offsetof(Block, shadow_state);
    offsets["receiver"] = offsetof(Block, receiver);
    offsets["extent"] = offsetof(Block, extent);
    offsets["dissolve"] = offsetof(Block, dissolve);
    offsets["contact_projection"] = offsetof(Block, contact_projection);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string layout = "layouts[" + std::to_string(i) + "].";
        // The element's start is worked out by hand, which also checks the array stride:
        // layouts[1] only lines up if sizeof(Layout) equals the shader's stride.
        const std::size_t base = offsetof(Block, layouts) + i * sizeof(Layout);
        offsets[layout + "input_to_light"] = int(base + offsetof(Layout, input_to_light));
        offsets[layout + "camera_light"] = int(base + offsetof(Layout, camera_light));
        offsets[layout + "levels"] = int(base + offsetof(Layout, levels));
        offsets[layout + "page_table"] = int(base + offsetof(Layout, page_table));
    }
    return offsets;
}

TEST(PicaDirectionalShadowReceiverUniforms, TheCpuRecordMatchesTheDeclarationsStd140Layout) {
    // The declarations are no complete shader, so a minimal one is wrapped around them. Calling
    // the visibility function from main makes the validator compile them in use.
    const std::string source = "#version 450\nlayout(location=0) in vec3 pica_view;\nlayout(location=9) in vec3 n;\n" +
                               std::string(Frelk::Wexor::PicaDirectionalShadowLightingDeclarations()) +
                               "layout(location=0) out vec4 pica_output;\n"
                               "void main() { pica_output = vec4(wexor_directional_shadow_visibility(n), 1.0); }\n";
    Reflection reflection;
    std::string output;
    ASSERT_TRUE(Reflect(source, reflection, output)) << output;
    // The offsets alone would miss a difference behind the last listed member, such as trailing
    // padding; the total size catches it.
    EXPECT_EQ(reflection.blockSize, static_cast<int>(sizeof(Block))) << output;
    // The loop runs from the CPU side: each listed member must exist in the shader at the same
    // offset. The output is attached because a missing name usually means a renamed member.
    for (const auto& [name, offset] : CpuOffsets()) {
        ASSERT_TRUE(reflection.offsets.contains(name)) << name << "\n" << output;
        EXPECT_EQ(reflection.offsets.at(name), offset) << name;
    }
    // Four 16-byte members and a 64-byte matrix take 128 bytes. One layout of 2800 brings that to
    // 2928 and two to 5728, so the short form ends before the second layout.
    EXPECT_EQ(kPicaSurfaceShadowReceiverBindingBytes, 5728u);
    EXPECT_EQ(kPicaSurfaceShadowReceiverBindingShortBytes, 2928u);
}

// Builds a layout whose fields all differ from zero where the packing reads them. The translation
// tells the displayed layout from the older one.
VirtualShadowLayout LayoutWithLevels(std::uint32_t levels, float translation) {
    VirtualShadowLayout layout;
    layout.lightMatrix = kIdentity;
    layout.lightMatrix[12] = translation;
    layout.lightDirection = {0.0f, -1.0f, 0.0f};
    layout.focusXy = {3.0f, 4.0f};
    layout.focusDepth = 0.5f;
    layout.levelCount = levels;
    layout.resolution = 2048;
    layout.maximumDistance = 300.0f;
    // All levels are filled, also those past the count, so that a packer copying beyond levelCount
    // shows up as nonzero data.
    for (std::uint32_t i = 0; i < kVirtualShadowMaxLevels; ++i) {
        // Level i starts at (i - 4, 2) and its size doubles each time: level 2 gives -2, 2 and 64
        // * 4 = 256, the values the packing test expects.
        layout.levels[i] = {static_cast<std::int32_t>(i) - 4, 2, 64.0f * float(1u << i), 0};
    }
    return layout;
}

// A baseline that was rendered (frameId is not 0), lies inside all clamp limits and has no older
// layout. Tests change single fields from here.
PicaDirectionalShadowHistoryState History() {
    PicaDirectionalShadowHistoryState history;
    history.displayedLayout = LayoutWithLevels(3, 1.0f);
    // A single entry that differs from its neighbours shows whether the table keeps its order when
    // packed.
    history.pageTable[5] = 7;
    // Two layouts of 2048 side by side make 4096 texels across, and the displayed one sits in the
    // second column. The packed 1/4096 and the column offset 2048 come from these two values.
    history.layoutsAcross = 2;
    history.displayedColumn = 1;
    history.lightDirection = {0.0f, 1.0f, 0.0f};
    history.frameId = 9;
    history.strength = 0.75f;
    history.bias = 0.002f;
    history.pcfRadius = 1;
    history.normalBias = 1.5f;
    return history;
}

// A view-to-world matrix: a rotation about y by 90 degrees and a translation.
Matrix ViewToWorld() {
    // View x becomes world -z and view z becomes world x, so the view point (1, 0, 0) lands at (5,
    // 6, 6). The matrix is not symmetric, so a transposed or wrongly ordered product gives a
    // different result.
    return {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};
}

TEST(PicaDirectionalShadowReceiverUniforms, PackingFillsTheTableAndClampsItsValues) {
    PicaDirectionalShadowHistoryState history = History();
    const Block plain = PackPicaDirectionalShadowReceiverUniforms(ViewToWorld(), history);
    // Without an older layout: only shadows on, and the displayed layout weighs fully.
    EXPECT_EQ(plain.extent, (std::array<std::uint32_t, 4>{2048, 2048, 1, 1}));
    // In order: the displayed layout's weight, one texel of a layout, the displayed column's
    // offset 1 * 2048, and the older column's offset, 0 here. Powers of two are exact in float, so
    // plain equality works.
    EXPECT_EQ(plain.dissolve, (std::array<float, 4>{1.0f, 1.0f / 2048.0f, 2048.0f, 0.0f}));
    // Strength, 1 / (2 * 2048) for the full width, the maximum distance and the depth bias.
    EXPECT_EQ(plain.shadow_state, (std::array<float, 4>{0.75f, 1.0f / 4096.0f, 300.0f, 0.002f}));
    // Normal bias, the contact flag and, in the last element, the light mask. This form has no
    // mask to pack, so that stays 0 for the binding to fill.
    EXPECT_EQ(plain.receiver, (std::array<float, 4>{1.5f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(plain.contact_projection, Matrix{});
    EXPECT_EQ(plain.layouts[0].input_to_light,
              Frelk::Wexor::MultiplyDirectionalShadowMatrices(history.displayedLayout.lightMatrix, ViewToWorld()));
    // The focus point, its depth and the level count, which travels as a float in the fourth
    // element.
    EXPECT_EQ(plain.layouts[0].camera_light, (std::array<float, 4>{3.0f, 4.0f, 0.5f, 3.0f}));
    EXPECT_EQ(plain.layouts[0].levels[2], (std::array<float, 4>{-2.0f, 2.0f, 256.0f, 0.0f}));
    EXPECT_EQ(plain.layouts[0].levels[3], (std::array<float, 4>{}));  // past the count
    EXPECT_EQ(plain.layouts[0].page_table[5], 7u);
    EXPECT_EQ(std::memcmp(&plain.layouts[1], &kZeroBlock.layouts[1], sizeof(Layout)), 0);

    // Out-of-range values: strength 7 gives 4, PCF radius 3 filters with 2, a negative bias is 0, the
    // normal bias stops at 10; a contact shadow brings its matrix into the receiver's space.
    history.strength = 7.0f;
    history.pcfRadius = 3;
    history.bias = -1.0f;
    history.normalBias = 12.0f;
    history.contactValid = true;
    history.contactMatrix = kIdentity;
    // The shift along y makes the contact matrix differ from both the identity and the light
    // matrix, so packing the wrong one cannot pass.
    history.contactMatrix[13] = 2.0f;
    const Block clamped = PackPicaDirectionalShadowReceiverUniforms(ViewToWorld(), history);
    EXPECT_EQ(clamped.shadow_state[0], 4.0f);
    EXPECT_EQ(clamped.extent[2], 2u);
    EXPECT_EQ(clamped.shadow_state[3], 0.0f);
    EXPECT_EQ(clamped.receiver[0], 10.0f);
    EXPECT_EQ(clamped.receiver[1], 1.0f);
    EXPECT_EQ(clamped.contact_projection,
              Frelk::Wexor::MultiplyDirectionalShadowMatrices(history.contactMatrix, ViewToWorld()));

    // An older layout is blended only below full weight and with levels of its own.
    auto older = std::make_shared<PicaDirectionalShadowOlderLayout>();
    older->layout = LayoutWithLevels(2, -3.0f);
    // With all bits set, the entry survives only if the table is copied as integers; a trip
    // through float would change it.
    older->pageTable[1] = 0xFFFFFFFFu;
    older->column = 0;
    history.olderLayout = older;
    history.weight = 1.0f;
    // Flag 1 alone means shadows are on. At weight 1 the displayed layout covers everything, so
    // the older one is left out although it has levels.
    EXPECT_EQ(PackPicaDirectionalShadowReceiverUniforms(ViewToWorld(), history).extent[3], 1u);
    history.weight = 0.25f;
    const Block blended = PackPicaDirectionalShadowReceiverUniforms(ViewToWorld(), history);
    // 3 = 1 (shadows on) + 2 (older layout blended).
    EXPECT_EQ(blended.extent[3], 3u);
    EXPECT_EQ(blended.dissolve[0], 0.25f);
    // The older layout sits in column 0, so its offset is 0 * 2048; the displayed column's offset
    // stays in the element before it.
    EXPECT_EQ(blended.dissolve[3], 0.0f);
    EXPECT_EQ(blended.layouts[1].camera_light[3], 2.0f);
    EXPECT_EQ(blended.layouts[1].page_table[1], 0xFFFFFFFFu);
    EXPECT_EQ(blended.layouts[1].input_to_light,
              Frelk::Wexor::MultiplyDirectionalShadowMatrices(older->layout.lightMatrix, ViewToWorld()));
    // A default older layout has no levels. The weight is still 0.25, so here the missing levels
    // alone switch blending off.
    auto empty = std::make_shared<PicaDirectionalShadowOlderLayout>();
    history.olderLayout = empty;
    EXPECT_EQ(PackPicaDirectionalShadowReceiverUniforms(ViewToWorld(), history).extent[3], 1u);

    // The in-place form leaves the binding's mask alone and clears an older layout a reused block held.
    Block reused = blended;
    // The block starts out full of the blended state, and the 5 stands for a mask set earlier.
    // Packing must overwrite the former and keep the latter.
    reused.receiver[3] = 5.0f;
    history.olderLayout = nullptr;
    PackPicaDirectionalShadowReceiverUniforms(ViewToWorld(), history, reused);
    EXPECT_EQ(reused.receiver[3], 5.0f);
    EXPECT_EQ(std::memcmp(&reused.layouts[1], &kZeroBlock.layouts[1], sizeof(Layout)), 0);
}

// A view-space direction whose world direction (through ViewToWorld) is `world`.
std::array<float, 3> ViewDirection(const std::array<float, 3>& world) {
    // The rotation's inverse is its transpose.
    const Matrix m = ViewToWorld();
    // Each component is the dot product of one matrix column with the world direction: world (1,
    // 0, 0) gives view (0, 0, 1). This holds only while ViewToWorld has no scale or shear; its
    // translation plays no part for directions.
    return {m[0] * world[0] + m[1] * world[1] + m[2] * world[2], m[4] * world[0] + m[5] * world[1] + m[6] * world[2],
            m[8] * world[0] + m[9] * world[1] + m[10] * world[2]};
}

// Angles are measured from +y, the direction of the shadow light below, so the argument is the
// angle between light and shadow.
std::array<float, 3> Tilted(double degrees) {
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    return {static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians)), 0.0f};
}

TEST(PicaDirectionalShadowReceiverUniforms, TheMaskTakesLitDirectionalLightsAlongTheShadowLight) {
    const std::array<float, 3> shadow{0.0f, 2.0f, 0.0f};  // any length
    // Each light is given as direction, slot, lit and local. The expected bit is 1 << slot and
    // does not depend on the light's place in the list: slot 8 alone gives 0x100.
    const struct {
        const char* name;
        PicaSurfaceShadowLight light;
        std::uint16_t mask;
    } cases[] = {
        {"native light 0", {ViewDirection({0, 1, 0}), 0, 1, 0}, 0x1},
        {"2.5 degrees off", {ViewDirection(Tilted(2.5)), 8, 1, 0}, 0x100},
        {"3 degrees off", {ViewDirection(Tilted(3.0)), 8, 1, 0}, 0},
        {"fill light", {ViewDirection({0, 1, 0}), 9, 1, 0}, 0x200},
        {"scene light 11", {ViewDirection({0, 5, 0}), 11, 1, 0}, 0x800},
        {"slot past 11", {ViewDirection({0, 1, 0}), 12, 1, 0}, 0},
        {"unlit", {ViewDirection({0, 1, 0}), 2, 0, 0}, 0},
        {"local", {ViewDirection({0, 1, 0}), 2, 1, 1}, 0},
        {"no direction", {{0, 0, 0}, 2, 1, 0}, 0},
        {"not finite", {{NAN, 1, 0}, 2, 1, 0}, 0},
    };
    // The limit is a cosine of 0.999, about 2.56 degrees: 2.5 degrees gives 0.99905 and passes, 3
    // degrees gives 0.99863 and fails.
    for (const auto& c : cases) {
        EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask(std::span(&c.light, 1), ViewToWorld(), shadow), c.mask)
            << c.name;
    }
    const PicaSurfaceShadowLight both[] = {{ViewDirection({0, 1, 0}), 0, 1, 0}, {ViewDirection({0, 1, 0}), 10, 1, 0}};
    // The matching lights' bits are combined: slot 0 gives 0x1 and slot 10 gives 0x400.
    EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask(both, ViewToWorld(), shadow), 0x401);
    // The squared length 0.00000025 is under the 0.000001 limit, so the shadow direction counts as
    // missing even though it points exactly along the lights.
    EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask(both, ViewToWorld(), {0.0f, 0.0005f, 0.0f}), 0);
    EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask(both, ViewToWorld(), {0.0f, INFINITY, 0.0f}), 0);
    EXPECT_EQ(ResolvePicaSurfaceDirectionalShadowMask({}, ViewToWorld(), shadow), 0);
}

// The byte form every receiving draw uploads is the struct form's object representation, whatever the
// history holds and whatever the bytes held before.
TEST(PicaDirectionalShadowReceiverUniforms, TheByteFormMatchesTheStructForm) {
    const auto older = std::make_shared<PicaDirectionalShadowOlderLayout>();
    older->layout = LayoutWithLevels(2, -3.0f);
    older->pageTable[1] = 0xFFFFFFFFu;
    // The last entry shows that the whole page table is written, not just its beginning.
    older->pageTable[older->pageTable.size() - 1] = 41;
    older->column = 3;
    const auto levelless = std::make_shared<PicaDirectionalShadowOlderLayout>();
    // The cases cover each way the second layout can be used or left empty, with the level count
    // from 1 up to the maximum.
    const struct {
        const char* name;
        std::shared_ptr<PicaDirectionalShadowOlderLayout> older;
        float weight;
        bool contact;
        std::uint32_t levels;
    } cases[] = {
        {"displayed only", nullptr, 1.0f, false, 3},
        {"blended", older, 0.25f, false, 3},
        {"blended with contact", older, 0.5f, true, kVirtualShadowMaxLevels},
        {"older at full weight", older, 1.0f, true, 1},
        {"older without levels", levelless, 0.5f, false, 3},
    };
    for (const auto& c : cases) {
        PicaDirectionalShadowHistoryState history = History();
        history.displayedLayout.levelCount = c.levels;
        history.pageTable[history.pageTable.size() - 1] = 99;
        history.olderLayout = c.older;
        history.weight = c.weight;
        history.contactValid = c.contact;
        // The matrix is set even where contactValid is false, so a form that copies it without
        // looking at the flag would differ from the other.
        history.contactMatrix = ViewToWorld();
        Block expected = PackPicaDirectionalShadowReceiverUniforms(ViewToWorld(), history);
        // The byte form takes the mask as an argument while the struct form leaves it 0, so it is
        // put in by hand. 1025 is 1024 + 1, slots 10 and 0, and exact in float.
        expected.receiver[3] = 1025.0f;
        // The buffer is longer than the block and filled with a nonzero pattern: the call has to
        // resize it and write every byte, including those that should be zero.
        std::vector<std::uint8_t> bytes(7000, 0xAB);
        PackPicaDirectionalShadowReceiverBytes(ViewToWorld(), history, 1025.0f, bytes);
        // This must stop the test on a mismatch, because the comparison below reads sizeof(Block)
        // bytes from the buffer.
        ASSERT_EQ(bytes.size(), sizeof(Block)) << c.name;
        EXPECT_EQ(std::memcmp(bytes.data(), &expected, sizeof(Block)), 0) << c.name;
    }
}

// The mask as first written: every light through the double-precision transform and the exact cosine.
std::uint16_t PlainMask(std::span<const PicaSurfaceShadowLight> lights, const Matrix& viewToWorld,
                        const std::array<float, 3>& shadow) {
    const float shadowLength2 = shadow[0] * shadow[0] + shadow[1] * shadow[1] + shadow[2] * shadow[2];
    // Infinite or NaN components make the squared length non-finite, so one test covers them; the
    // lower limit keeps the later division away from zero.
    if (!std::isfinite(shadowLength2) || shadowLength2 <= 1e-6f) return 0;
    const float shadowLength = std::sqrt(shadowLength2);
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < lights.size() && i < kPicaSurfaceShadowReceiverLightLimit; ++i) {
        const PicaSurfaceShadowLight& light = lights[i];
        // Only the lowest bit of local marks a local light. The slot check also keeps the shift
        // below within the 16 bits of the mask.
        if (light.lit == 0 || (light.local & 1u) != 0 || light.slot >= kPicaSurfaceShadowReceiverLightLimit) continue;
        const auto world = Frelk::Wexor::TransformPicaLightDirectionToWorld(light.direction, viewToWorld);
        const float length2 = world[0] * world[0] + world[1] * world[1] + world[2] * world[2];
        if (!std::isfinite(length2) || length2 <= 1e-6f) continue;
        // Dividing by both lengths means neither vector has to be normalised first.
        const float cosine =
            (world[0] * shadow[0] + world[1] * shadow[1] + world[2] * shadow[2]) / (std::sqrt(length2) * shadowLength);
        if (cosine >= 0.999f) mask = static_cast<std::uint16_t>(mask | (1u << light.slot));
    }
    return mask;
}

// The mask rules most lights out with a float estimate before the exact test; over rotations, scales,
// shears, nearly singular and broken matrices, and lights at the threshold, degenerate or not finite, it
// must give the plain computation's mask bit for bit.
TEST(PicaDirectionalShadowReceiverUniforms, TheFastMaskAgreesWithThePlainComputation) {
    // A fixed seed repeats the same generator sequence on each run, so the kind and draw number in
    // a failure message can be found again.
    std::mt19937 random(240);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * 3.14159265358979323846);
    // Draws again until the squared length is at least 0.01, so the vector is never shorter than
    // about 0.1 and can be normalised without trouble.
    auto randomDirection = [&] {
        std::array<float, 3> d{};
        do
            d = {unit(random), unit(random), unit(random)};
        while (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 0.01f);
        return d;
    };
    auto rotation = [&] {
        // Columns of an orthonormal frame from two random directions (Gram-Schmidt in double).
        const auto a = randomDirection();
        const auto b0 = randomDirection();
        std::array<double, 3> x{a[0], a[1], a[2]}, y{b0[0], b0[1], b0[2]};
        const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (double& v : x)
            v /= xl;
        // Taking away y's part along x leaves it perpendicular to x. This needs x to be of unit
        // length already, so the order of the steps matters.
        const double d = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
        for (int i = 0; i < 3; ++i)
            y[i] -= d * x[i];
        const double yl = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
        for (double& v : y)
            v /= yl;
        // The cross product of two perpendicular unit vectors is itself a unit vector, so z needs
        // no normalising.
        const std::array<double, 3> z{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
        Matrix m{};
        for (int r = 0; r < 3; ++r) {
            m[r] = static_cast<float>(x[r]);
            m[4 + r] = static_cast<float>(y[r]);
            m[8 + r] = static_cast<float>(z[r]);
        }
        // Large translations that must have no influence, since the lights are directions.
        m[12] = 1000.0f * unit(random);
        m[13] = 1000.0f * unit(random);
        m[14] = 1000.0f * unit(random);
        m[15] = 1.0f;
        return m;
    };
    // A view direction whose world direction (through the matrix's inverse, solved in double) lies
    // `degrees` from the shadow direction.
    auto viewNear = [&](const Matrix& m, const std::array<float, 3>& shadow, double degrees) {
        std::array<double, 3> s{shadow[0], shadow[1], shadow[2]};
        const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        for (double& v : s)
            v /= sl;
        const auto r = randomDirection();
        // The cross product with a random vector gives some direction perpendicular to the shadow.
        // Its length is divided out below, where it is mixed with s as cos(t) * s + sin(t) * p.
        std::array<double, 3> p{s[1] * r[2] - s[2] * r[1], s[2] * r[0] - s[0] * r[2], s[0] * r[1] - s[1] * r[0]};
        const double pl = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double t = degrees * 3.14159265358979323846 / 180.0;
        std::array<double, 3> w{};
        for (int i = 0; i < 3; ++i)
            w[i] = std::cos(t) * s[i] + std::sin(t) * p[i] / pl;
        Matrix inverse{};
        // A matrix without an inverse gives the zero direction, which then serves as one more
        // degenerate light.
        if (!Frelk::Wexor::InvertDirectionalShadowMatrix(m, inverse)) return std::array<float, 3>{};
        std::array<float, 3> v{};
        // Only the upper 3x3 part is applied, column by column; a direction takes no translation.
        for (int row = 0; row < 3; ++row)
            v[row] = static_cast<float>(inverse[row] * w[0] + inverse[4 + row] * w[1] + inverse[8 + row] * w[2]);
        return v;
    };
    std::size_t masked = 0, nearThreshold = 0, draws = 0;
    // Eight kinds of 1500 draws make 12000. Kinds 0 and 7 have no case of their own and keep the
    // plain rotation.
    for (int kind = 0; kind < 8; ++kind) {
        for (int n = 0; n < 1500; ++n, ++draws) {
            Matrix m = rotation();
            // The factors run from 1/4096 to 4096. They are drawn for all kinds, also those that
            // do not use them.
            const float sx = std::exp2(12.0f * unit(random)), sy = std::exp2(12.0f * unit(random));
            switch (kind) {
                case 1:  // uniform scale
                    // Elements 0 to 10 cover the three axis columns and stop short of the
                    // translation.
                    for (int i = 0; i < 11; ++i)
                        m[i] *= sx;
                    break;
                case 2:  // non-uniform scale
                    for (int r = 0; r < 3; ++r)
                        m[r] *= sx, m[4 + r] *= sy;
                    break;
                case 3:  // shear
                    for (int r = 0; r < 3; ++r)
                        m[8 + r] += 3.0f * unit(random) * m[r];
                    break;
                case 4:  // nearly singular: one column almost a copy of another
                    // The second column is the first one scaled by 1 plus or minus at most 0.0001
                    // per element, so the two are almost parallel and the inverse is very
                    // sensitive to rounding.
                    for (int r = 0; r < 3; ++r)
                        m[4 + r] = m[r] * (1.0f + 1e-4f * unit(random));
                    break;
                case 5:  // one broken element
                    // Even draws get NaN and odd ones infinity, at any of elements 0 to 10, the
                    // unused fourth row's included.
                    m[static_cast<std::size_t>(random() % 11)] = (n % 2 == 0) ? NAN : INFINITY;
                    break;
                case 6:  // huge
                    // 1e19 squared is 1e38, close to the largest float of about 3.4e38, so squared
                    // lengths overflow as soon as the direction is a little longer.
                    for (int i = 0; i < 11; ++i)
                        m[i] *= 1e19f;
                    break;
                default:
                    break;
            }
            const std::array<float, 3> shadow = randomDirection();
            std::array<PicaSurfaceShadowLight, kPicaSurfaceShadowReceiverLightLimit> lights{};
            for (std::size_t i = 0; i < lights.size(); ++i) {
                PicaSurfaceShadowLight& light = lights[i];
                // Slots 0 to 13 include two past the limit. Lights may also share a slot, and then
                // set the same bit.
                light.slot = static_cast<std::uint8_t>(random() % 14);
                // About one light in eight is unlit, and on the next line about one in eight is
                // local; either must be ignored whatever its direction.
                light.lit = random() % 8 != 0;
                light.local = random() % 8 == 0;
                // Out of ten: three lights within 0.01 degrees of the threshold, two between 2.8
                // and 3.8 degrees, three random ones, one zero and one not finite.
                const unsigned pick = random() % 10;
                if (pick < 5) {
                    // Around the threshold (2.56 degrees) and the estimate's bound (3.6 degrees).
                    const double degrees = pick < 3 ? 2.56 + 0.01 * unit(random) : 3.3 + 0.5 * unit(random);
                    light.direction = viewNear(m, shadow, degrees);
                    ++nearThreshold;
                } else if (pick < 8) {
                    light.direction = randomDirection();
                    // The lengths run from 2^-40 to 2^40, so some directions fall under the
                    // minimum length and others lie far above it.
                    const float scale = std::exp2(40.0f * unit(random));
                    for (float& c : light.direction)
                        c *= scale;
                } else if (pick == 8) {
                    light.direction = {0.0f, 0.0f, 0.0f};
                } else {
                    light.direction = {NAN, 1.0f, INFINITY};
                }
            }
            // Between one and all twelve lights are passed, so the mask is tested with lists of
            // different lengths.
            const std::size_t count = 1 + random() % lights.size();
            const auto span = std::span<const PicaSurfaceShadowLight>(lights).first(count);
            const std::uint16_t plain = PlainMask(span, m, shadow);
            ASSERT_EQ(ResolvePicaSurfaceDirectionalShadowMask(span, m, shadow), plain)
                << "kind " << kind << " draw " << n;
            // Counts draws, not lights: one is added when at least one bit is set.
            masked += plain != 0;
        }
    }
    // The inputs reach both sides of the threshold.
    EXPECT_GT(masked, draws / 4);
    // Half of the twelve lights are aimed at the boundary, about six per draw, so more than four
    // per draw leaves room for chance.
    EXPECT_GT(nearThreshold, draws * 4);
}

TEST(PicaDirectionalShadowReceiverUniforms, TheBindingsModeFollowsTheHistoryAndTheMask) {
    // Only the second light lies along the history's light direction, +y. It sits in slot 8, so
    // the mask is 1 << 8, whatever its index in the list.
    const PicaSurfaceShadowLight lights[] = {{ViewDirection({1, 0, 0}), 0, 1, 0}, {ViewDirection({0, 1, 0}), 8, 1, 0}};
    PicaDirectionalShadowHistoryState history = History();
    PicaSurfaceShadowReceiverRequest request;
    request.viewToWorld = ViewToWorld();
    request.lights = lights;

    const auto none = BuildPicaSurfaceShadowReceiverBinding(request);  // no history
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->mode, 0u);
    EXPECT_TRUE(none->bytes.empty());  // a zero block
    // The request keeps a pointer, so each later change to history is seen by the next call
    // without setting the request again.
    request.history = &history;
    // A history can exist without a rendered frame. It is treated like no history at all: mode 0.
    history.frameId = 0;  // never rendered
    EXPECT_EQ(BuildPicaSurfaceShadowReceiverBinding(request)->mode, 0u);
    history.frameId = 9;

    const auto shadowed = BuildPicaSurfaceShadowReceiverBinding(request);
    EXPECT_EQ(shadowed->mode, 4u);
    EXPECT_EQ(shadowed->flags, 1u);
    // The upload is cut to the part before the second layout, although bytes holds the whole
    // block, as the size check below shows.
    EXPECT_EQ(shadowed->UploadBytes(), kPicaSurfaceShadowReceiverBindingShortBytes);
    Block block;
    ASSERT_EQ(shadowed->bytes.size(), sizeof(block));
    std::memcpy(&block, shadowed->bytes.data(), sizeof(block));
    EXPECT_EQ(block.receiver[3], 256.0f);  // the key light's bit
    EXPECT_EQ(block.extent[3], 1u);

    auto older = std::make_shared<PicaDirectionalShadowOlderLayout>();
    older->layout = LayoutWithLevels(1, 0.0f);
    history.olderLayout = older;
    // Both conditions for blending are now met, a weight below 1 and an older layout with a level,
    // so the upload grows to include the second layout.
    history.weight = 0.5f;
    const auto blended = BuildPicaSurfaceShadowReceiverBinding(request);
    EXPECT_EQ(blended->flags, 3u);
    EXPECT_EQ(blended->UploadBytes(), kPicaSurfaceShadowReceiverBindingBytes);

    // +z is perpendicular to both lights, so the mask is 0. Mode 3 thus means a usable history
    // with no light to shadow, as opposed to mode 0, where there is no history to use.
    history.lightDirection = {0.0f, 0.0f, 1.0f};  // no light along it
    const auto unshadowed = BuildPicaSurfaceShadowReceiverBinding(request);
    EXPECT_EQ(unshadowed->mode, 3u);
    EXPECT_EQ(unshadowed->flags, 0u);
    EXPECT_TRUE(unshadowed->bytes.empty());
}

}  // namespace
