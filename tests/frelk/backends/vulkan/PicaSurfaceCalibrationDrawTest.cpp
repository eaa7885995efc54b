// The surface-calibration trace's look at one draw: the first reason that applies, in order, for a draw
// built for each reason from one that passes them all; the class line and the detailed row as printed;
// which draws keep a row; and the settings text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/PicaSurfaceCalibrationDraw.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace {

using namespace Frelk::RendererDuomar;

// Tests how one draw is classified, printed and kept by the surface calibration trace. A fixture
// owns the uniform bytes, scene lights, lighting block and settings of a draw that passes the
// checks up to the last reason, and tests change a little of it before asking for the class or the
// row. The view and the inputs are rebuilt from that storage on each request, so changes made in
// between are seen. The later tests feed such draws to a trace and format settings on their own.
// Float registers start at this byte offset, 16 bytes each, after the boolean word.
constexpr std::size_t kFloatOffset = 80;

// A scene draw of the opaque world whose every check passes up to the last reason ("no-sky-light"): valid
// surface and transform hooks, native lighting enabled with no light active, a surface lighting block
// without calibration weight, one scene directional that is not the sky, the plain surface path.
struct DrawCase {
    // Zero-filled room for 96 float registers: 80 + 96 * 16 = 1616 bytes, so register 95 is the
    // last one that fits.
    std::vector<std::uint8_t> vertex = std::vector<std::uint8_t>(kFloatOffset + 96 * 16);
    // Zero-filled too, and long enough for the furthest write in these tests, the four bytes at
    // 2112 + 5 * 16 = 2192.
    std::vector<std::uint8_t> fragment = std::vector<std::uint8_t>(2224);
    std::shared_ptr<PicaSceneDirectionalLights> scene = std::make_shared<PicaSceneDirectionalLights>();
    PicaSurfaceLightingUniforms block{};
    // When false, the inputs carry a null block, which stands for a lighting block that could not
    // be built.
    bool hasBlock = true;
    std::vector<PicaTextureView> textures;
    PicaDrawView view;
    PicaSurfaceCalibrationDrawInputs inputs;
    PicaSurfaceCalibrationSettings settings;

    DrawCase() {
        view.drawId = 41;
        view.domain = 1;
        view.layer = 1;
        view.vertexCount = 300;
        PicaVertexSurfaceLayout& s = view.temporalVertexProgram.hook_layout.surface;
        s.normal_temporary = 0;
        // This is a bit index into the boolean word: the value 0b010 set below has bit 1 on, which
        // gives vertexLit=1.
        s.tint_boolean_uniform = 1;  // native lighting
        s.tint_first_uniform = 2;    // material diffuse
        s.tint_second_uniform = 3;   // material ambient
        // Bit 2 of the same word is clear in 0b010, so the row prints tintEnabled=0 while native
        // lighting stays on.
        s.inner_boolean_uniform = 2;
        s.inner_input = 4;
        // Register and component: register 5 holds 0.75 in component 1, and the row prints it as
        // tintScale=0.75.
        s.inner_scale = {5, 1};
        // Component 0 of register 6 holds the 1 that a light direction's w is compared with.
        s.light_selector = {6, 0};
        // First register of each of the three lights, three registers apart. The direction sits in
        // the first and the diffuse colour in the next, so light 0 uses registers 10 and 11.
        s.light_rows = {10, 13, 16};
        view.temporalVertexProgram.hook_layout.transform = PicaVertexTransformLayout{1, 20, 4, 24, 3, 27, 3, 0, 1};
        SetBooleans(0b010);
        SetRegister(2, {1.0f, 1.0f, 1.0f, 1.0f});
        SetRegister(3, {0.5f, 0.5f, 0.5f, 1.0f});
        SetRegister(5, {0.0f, 0.75f, 0.0f, 0.0f});
        SetRegister(6, {1.0f, 0.0f, 0.0f, 0.0f});  // a light is active when its direction's w is 1
        // Diffuse colour of light 0. Its direction in register 10 stays zero, so w is 0, the light
        // is inactive and the class says native=ambient-only.
        SetRegister(11, {1.0f, 1.0f, 1.0f, 0.0f});
        scene->count = 1;
        scene->lights[0].sourceIdentity = 7;
        scene->lights[0].directionTowardSource = {0.0f, 1.0f, 0.0f};
        scene->lights[0].color = {1.0f, 0.5f, 0.25f};
        scene->continuityEpoch = 3;
        scene->shadowCasterIdentity = 9;
        view.lightBinding.hasWorldToView = true;
        inputs.features = kPicaSurfacePlainFeature;
        inputs.candidate = true;
        inputs.perspective = true;
        // Modes 0 and 3 are refused as native-mode, so the base case needs a mode that passes that
        // check.
        settings.lightingMode = 1;
    }

    void SetBooleans(std::uint32_t booleans) { std::memcpy(vertex.data(), &booleans, sizeof(booleans)); }
    void SetRegister(std::size_t index, std::array<float, 4> value) {
        // There is no bounds check: the index must stay below 96, and below the shortened size
        // once a test has resized the bytes.
        std::memcpy(vertex.data() + kFloatOffset + 16 * index, value.data(), sizeof(value));
    }

    // The view and inputs with their spans and pointers set to this case's storage.
    PicaDrawView View() {
        // The copy refers to this case's vectors, so it must not outlive the case or a resize of
        // them. Setting the spans here rather than in the constructor lets a test shrink the bytes
        // first and still get a matching view.
        PicaDrawView v = view;
        v.vertexUniformBytes = vertex;
        v.fragmentUniformBytes = fragment;
        v.lightBinding.sceneDirectionalLights = scene;
        v.textures = textures;
        return v;
    }
    PicaSurfaceCalibrationDrawInputs Inputs() {
        PicaSurfaceCalibrationDrawInputs i = inputs;
        // The pointer leads into this case, so the inputs are valid only as long as the case is.
        i.block = hasBlock ? &block : nullptr;
        return i;
    }
    PicaSurfaceCalibrationClass Classify() { return ClassifyPicaSurfaceCalibrationDraw(View(), Inputs(), settings); }
    // The row starts with the class line, so the draw is classified first and its line passed on.
    std::string Row() { return BuildPicaSurfaceCalibrationRow(View(), Inputs(), settings, Classify().line); }
};

TEST(PicaSurfaceCalibrationDraw, TheFirstReasonThatAppliesInOrder) {
    struct Row {
        const char* reason;
        bool admitted;
        std::function<void(DrawCase&)> change;
    };
    const std::vector<Row> rows = {
        {"admitted", true, [](DrawCase& c) { c.block.baked_reference_up[3] = 1.0f; }},
        {"admitted-nonwater-fragments", true,
         [](DrawCase& c) {
             // A fourth component of 1 is what gets the draw admitted; the base case leaves it at
             // 0 and ends at the last reason.
             c.block.baked_reference_up[3] = 1.0f;
             // On the plain path 3 still admits, under a separate reason, while 9 in a later case
             // counts as whole water and is refused.
             c.block.water_view_translation[3] = 3.0f;
         }},
        // The water value means nothing on the PBR-GGX path, so a whole-water value still admits.
        {"admitted", true,
         [](DrawCase& c) {
             c.inputs.features = kPicaSurfacePbrGgxFeature;
             c.block.baked_reference_up[3] = 1.0f;
             c.block.water_view_translation[3] = 8.0f;
         }},
        {"native-memory", false, [](DrawCase& c) { c.inputs.replaysNativeMemory = true; }},
        {"native-fidelity", false, [](DrawCase& c) { c.settings.nativeFidelity = true; }},
        {"native-mode", false, [](DrawCase& c) { c.settings.lightingMode = 0; }},
        {"native-mode", false, [](DrawCase& c) { c.settings.lightingMode = 3; }},
        {"domain-not-scene", false, [](DrawCase& c) { c.view.domain = 2; }},
        {"no-perspective", false, [](DrawCase& c) { c.inputs.perspective = false; }},
        {"pass-not-world", false, [](DrawCase& c) { c.view.layer = 3; }},
        {"fragment-operation", false, [](DrawCase& c) { c.view.fragmentOperationMode = 3; }},
        {"authored-appearance", false, [](DrawCase& c) { c.inputs.authoredAppearance = true; }},
        {"no-surface-hooks", false,
         [](DrawCase& c) { c.view.temporalVertexProgram.hook_layout.surface.light_rows[2] = 94; }},
        {"invalid-native-uniforms", false,
         [](DrawCase& c) {
             // A NaN in the material diffuse register is enough to make the native record invalid,
             // although the register itself is present.
             c.SetRegister(2, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f});
         }},
        {"no-transform-hooks", false,
         [](DrawCase& c) { c.view.temporalVertexProgram.hook_layout.transform.operation = 0; }},
        {"uniform-builder-rejected", false, [](DrawCase& c) { c.hasBlock = false; }},
        {"no-view-or-builder-rejected", false,
         [](DrawCase& c) {
             // The missing block alone gives uniform-builder-rejected; taking the world-to-view
             // matrix away as well changes the reason.
             c.hasBlock = false;
             c.view.lightBinding.hasWorldToView = false;
         }},
        {"isolated-lighting", false, [](DrawCase& c) { c.inputs.isolated = true; }},
        {"native-fragment-lighting", false, [](DrawCase& c) { c.view.fragmentFeatures.lightingEnabled = true; }},
        {"direct-native-response", false,
         [](DrawCase& c) {
             // Register 10 is the direction of light 0, and its w of 1 now equals the selector in
             // register 6, so the light becomes active.
             c.SetRegister(10, {0.0f, -1.0f, 0.0f, 1.0f});
         }},
        {"no-scene-directionals", false, [](DrawCase& c) { c.scene->count = 0; }},
        {"water-native-appearance", false,
         [](DrawCase& c) {
             // With the sky light alone the reason would be uniform-not-admitted, as the next case
             // shows, so the water value is what changes the outcome here.
             c.scene->lights[0].skyLight = true;
             c.block.baked_reference_up[3] = 1.0f;  // a whole-water draw is not admitted
             c.block.water_view_translation[3] = 9.0f;
         }},
        {"uniform-not-admitted", false, [](DrawCase& c) { c.scene->lights[0].skyLight = true; }},
        {"shader-fallback", false,
         [](DrawCase& c) {
             // The sky light gets the draw past no-sky-light; with no path feature set, the reason
             // is then the fallback rather than uniform-not-admitted.
             c.scene->lights[0].skyLight = true;
             c.inputs.features = 0;
         }},
        {"no-sky-light", false, [](DrawCase&) {}},
        // The second slot's sky flag counts only when the count reaches it.
        {"no-sky-light", false, [](DrawCase& c) { c.scene->lights[1].skyLight = true; }},
    };
    for (const Row& row : rows) {
        // Each case gets its own draw, so changes to the bytes or to the shared scene lights do
        // not add up.
        DrawCase c;
        row.change(c);
        const PicaSurfaceCalibrationClass got = c.Classify();
        EXPECT_EQ(got.reason, row.reason) << row.reason;
        EXPECT_EQ(got.admitted, row.admitted) << row.reason;
    }
    DrawCase absent;
    // A null pointer must end in the same reason as a scene whose count is 0.
    absent.scene.reset();
    EXPECT_EQ(absent.Classify().reason, "no-scene-directionals") << "no scene directionals at all";
}

TEST(PicaSurfaceCalibrationDraw, TheClassLineNamesEveryPartAndUnknownValues) {
    DrawCase base;
    EXPECT_EQ(base.Classify().line,
              "domain=scene pass=opaque-world replay=presentation native=ambient-only vertexLit=1 fragmentLit=0 "
              "path=plain candidate=1 uniforms=1 calibrationUniform=0 admitted=0 reason=no-sky-light");

    DrawCase odd;
    odd.view.domain = 9;
    odd.view.layer = 5;
    // With both path bits set the line names PBR-GGX, so that bit takes precedence over the plain
    // one.
    odd.inputs.features = kPicaSurfacePbrGgxFeature | kPicaSurfacePlainFeature;
    // The unknown domain would be a reason of its own, but native memory is tested earlier and
    // wins.
    odd.inputs.replaysNativeMemory = true;
    odd.SetBooleans(0);
    EXPECT_EQ(odd.Classify().line,
              "domain=unknown pass=unknown replay=native-memory native=unlit vertexLit=0 fragmentLit=0 "
              "path=PBR-GGX candidate=1 uniforms=1 calibrationUniform=0 admitted=0 reason=native-memory");

    // Fewer than 4 uniform bytes: no booleans, no native record, no vertex lighting bit.
    DrawCase shortBytes;
    // Two bytes cannot hold the four-byte boolean word. Unknown flags print as -1, to keep them
    // apart from a real 0.
    shortBytes.vertex.resize(2);
    EXPECT_EQ(shortBytes.Classify().line,
              "domain=scene pass=opaque-world replay=presentation native=unknown vertexLit=-1 fragmentLit=0 "
              "path=plain candidate=1 uniforms=1 calibrationUniform=0 admitted=0 reason=invalid-native-uniforms");
    const std::string row = shortBytes.Row();
    // The word prints as 0 here too, so booleansKnown=0 is what tells an absent word from one with
    // no bit set.
    EXPECT_NE(row.find(" booleans=0 booleansKnown=0 "), std::string::npos) << row;
    EXPECT_NE(row.find(" tintEnabled=-1 "), std::string::npos) << row;
    EXPECT_EQ(row.find("tintScale="), std::string::npos) << "no float registers";
    EXPECT_EQ(row.find("nativeDirectSlotMask="), std::string::npos) << "no native group";
}

// The format is left at its default, which the row prints as unknown before the size.
PicaTextureView Texture(std::uint8_t unit, std::uint16_t width, std::uint16_t height) {
    PicaTextureView texture;
    texture.unit = unit;
    texture.width = width;
    texture.height = height;
    return texture;
}

TEST(PicaSurfaceCalibrationDraw, TheDetailedRowAsPrinted) {
    DrawCase c;
    c.view.vertexShaderKey = 0xabc;
    c.view.fragmentShaderKey = 0x1f;
    // Keys, addresses and the namespace print in hexadecimal: 255 becomes ff, 16 becomes 10 and 10
    // becomes a. Counts and the actor identity stay decimal, so 12 prints as 12.
    c.view.geometryIdentity = 255;
    c.view.sourcePc = 0x100000;
    c.view.nativeValue = 16;
    c.view.colorPhysicalAddress = 0x18000000;
    c.view.namespaceId = 10;
    c.view.framebufferWidth = 400;
    c.view.framebufferHeight = 240;
    c.view.provenance = 2;
    c.view.nativeActorGeometry = true;
    c.view.nativeActorIdentity = 12;
    c.view.depthWriteEnabled = true;
    c.view.fragmentFeatures.lightingLayout.light_count = 2;
    // The units are 0 and 2 on purpose: the row names a texture by its unit, not by its place in
    // the list, so the second one prints as texture2.
    c.textures = {Texture(0, 64, 32), Texture(2, 8, 8)};
    const std::array<float, 4> ambient{0.25f, 0.5f, 1.0f, 0.0f};
    // These bytes come back as fragmentGlobalAmbient=[0.25,0.5,1,0].
    std::memcpy(c.fragment.data() + 2080, ambient.data(), sizeof(ambient));
    // Stage 5 replaces with texture 0 (source 3): the other stages read nothing that reaches it.
    const std::uint32_t source = 3;
    // Source 3 appears as bit 3 of the mask, 1 << 3 = 8, hence tevColorSources=8.
    std::memcpy(c.fragment.data() + 2112 + 5 * 16, &source, sizeof(source));
    c.block.control = {1, 0, 1, 0};
    c.block.baked_reference_key = {0.0f, 0.0f, 1.0f, 0.0f};
    // The block's own direction and colour print as sceneDirection0 and sceneRadiance0, apart from
    // sourceDirection0 and sourceColor0, which come from the scene lights.
    c.block.scene_directions[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    c.block.scene_directional_colors[0] = {1.0f, 0.5f, 0.25f, 0.0f};
    c.block.rim = {0.1f, 0.2f, 0.3f, 0.4f};
    // Comparing the whole text also pins the order and spacing of the fields. The zero light
    // directions print as -0 in x, y and z because those components are negated, while w keeps its
    // sign.
    EXPECT_EQ(c.Row(),
              "domain=scene pass=opaque-world replay=presentation native=ambient-only vertexLit=1 fragmentLit=0 "
              "path=plain candidate=1 uniforms=1 calibrationUniform=0 admitted=0 reason=no-sky-light"
              " program=specialized submission=41 elements=300 indexed=0 indexBytes=0"
              " geometry=ff vertexProgram=abc fragmentProgram=1f sourcePc=100000 nativeValue=10 target=18000000"
              " targetNamespace=a targetSize=400x240 provenance=2 actor=1 actorIdentity=12 isolated=0 perspective=1"
              " blend=0 alphaTest=0 depthWrite=1 fog=0 viewKnown=1 waterBypass=none fragmentLightCount=2"
              " booleans=2 booleansKnown=1 sceneCount=1 skyMask=0 tevKnown=1 tevColorSources=8"
              " texture0=unknown:64x32 texture2=unknown:8x8 nativePrimarySource=native-ambient-times-tint"
              " diffuseUniform=2 ambientUniform=3 tintInput=4 tintEnabled=0 tintScale=0.75"
              " nativeDirectSlotMask=0 nativeMaterialDiffuse=[1,1,1,1] nativeMaterialAmbient=[0.5,0.5,0.5,1]"
              " nativeResolvedAmbient=[0,0,0,0] nativeDirection0=[-0,-0,-0,0] nativeDiffuse0=[1,1,1,0]"
              " nativeDirection1=[-0,-0,-0,0] nativeDiffuse1=[0,0,0,0] nativeDirection2=[-0,-0,-0,0]"
              " nativeDiffuse2=[0,0,0,0] fragmentGlobalAmbient=[0.25,0.5,1,0]"
              " profile=0 profileScope=0 preserve=0 keyDirection=authored keySource=native-static"
              " keyColorSource=scene-main sceneEpoch=3 shadowCaster=9 worldUp=[0,1,0] source0=7 sourceSky0=0"
              " sourceDirection0=[0,1,0] sourceColor0=[1,0.5,0.25]"
              " control=[1,0,1,0] referenceUp=[0,0,0,0] referenceKey=[0,0,1,0] resolvedAmbient=[0,0,0,0]"
              " environmentParameters=[0,0,0,0] environmentAmbient=[0,0,0,0] profileDirection0=[0,0,0,0]"
              " profileRadiance0=[0,0,0,0] profileDirection1=[0,0,0,0] profileRadiance1=[0,0,0,0]"
              " sceneDirection0=[0,1,0,0] sceneRadiance0=[1,0.5,0.25,0] giSources=[0,0,0,0] rim=[0.1,0.2,0.3,0.4]");

    // Without a tint scale register inside the bytes, without scene lights and without a block, those
    // groups drop out; the profile keys the colour when the key direction is authored.
    DrawCase bare;
    bare.view.temporalVertexProgram.hook_layout.surface.inner_scale = {95, 3};
    // 80 + 16 * 20 bytes hold registers 0 to 19. Register 95 would start at byte 1600 and is out
    // of reach, while the three lights, in registers 10 to 18, still fit.
    bare.vertex.resize(kFloatOffset + 16 * 20);
    bare.scene.reset();
    bare.hasBlock = false;
    // In the row above, without a profile, the same authored direction gave
    // keySource=native-static and keyColorSource=scene-main.
    bare.settings.profile = true;
    const std::string row = bare.Row();
    EXPECT_EQ(row.find("tintScale="), std::string::npos) << row;
    EXPECT_EQ(row.find("sceneEpoch="), std::string::npos) << row;
    EXPECT_EQ(row.find("control="), std::string::npos) << row;
    EXPECT_NE(row.find(" profile=1 profileScope=0 preserve=0 keyDirection=authored keySource=profile"
                       " keyColorSource=authored"),
              std::string::npos)
        << row;
}

TEST(PicaSurfaceCalibrationDraw, RowsGoToTheLargestSceneDrawsOfAPresentedFrame) {
    PicaSurfaceCalibrationTrace trace;
    trace.enabled = true;
    trace.BeginFrame(120);
    DrawCase c;
    // Counts rise, so once the rows are full each new draw is larger than those kept and must push
    // out the smallest.
    for (std::uint32_t count = 1; count <= 30; ++count) {
        c.view.vertexCount = count;
        TracePicaSurfaceCalibrationDraw(trace, c.View(), c.Inputs(), c.settings);
    }
    DrawCase ui;
    ui.view.domain = 2;
    // Larger than any scene draw here, so it would come first if its domain did not keep it out of
    // the rows.
    ui.view.vertexCount = 1000;
    TracePicaSurfaceCalibrationDraw(trace, ui.View(), ui.Inputs(), ui.settings);
    // Of the 30 scene draws the 24 largest remain, sorted downwards from 30 to 7; the interface
    // draw still counts in the total of 31.
    ASSERT_EQ(trace.rows.size(), 24u);
    EXPECT_EQ(trace.rows.front().key, 30u);
    EXPECT_EQ(trace.rows.back().key, 7u);
    EXPECT_EQ(trace.draws, 31u);
    ASSERT_EQ(trace.classes.size(), 2u);
    EXPECT_EQ(trace.classes.at(ui.Classify().line), (PicaSurfaceCalibrationTrace::CountValue{1, 1000}));
    // The class line does not contain the element count, so all 30 draws share one entry: 30 draws
    // and 1 + 2 + ... + 30 = 465 elements.
    EXPECT_EQ(trace.classes.at(c.Classify().line), (PicaSurfaceCalibrationTrace::CountValue{30, 465}));

    PicaSurfaceCalibrationTrace replay;
    replay.enabled = true;
    replay.BeginFrame(1);
    c.inputs.replaysNativeMemory = true;
    c.block.baked_reference_up[3] = 1.0f;  // admitted, and still no row in a replayed frame
    TracePicaSurfaceCalibrationDraw(replay, c.View(), c.Inputs(), c.settings);
    EXPECT_TRUE(replay.rows.empty());
    // The draw is still counted; a replay loses its row, not its place in the totals.
    EXPECT_EQ(replay.draws, 1u);

    PicaSurfaceCalibrationTrace idle;
    idle.enabled = true;
    // Frame 2 is not a traced one, unlike 120 and 1 above, so the draw below leaves no count and
    // no class even though the trace is enabled.
    idle.BeginFrame(2);
    TracePicaSurfaceCalibrationDraw(idle, c.View(), c.Inputs(), c.settings);
    EXPECT_EQ(idle.draws, 0u);
    EXPECT_TRUE(idle.classes.empty());
}

TEST(PicaSurfaceCalibrationDraw, TheSettingsText) {
    PicaSurfaceCalibrationSettings s;
    // A number without a name prints as unknown instead of failing; 2, used further down, prints
    // as PerPixelPBR.
    s.lightingMode = 7;
    s.keyDirection = 2;
    s.profile = true;
    s.profileScope = 5;
    s.nativeDirectGain = 1.5f;
    s.ao = 1;
    s.aoStrength = 0.5f;
    // Floats print in short form, 0.9 rather than the longer decimal value of the stored float.
    // Fields not set here print as 0, which also pins their defaults.
    s.keyTint = {1.0f, 0.9f, 0.8f};
    EXPECT_EQ(FormatPicaSurfaceCalibrationSettings(s),
              "mode=unknown fidelity=0 profile=1 profileScope=5 preserve=0 nativeDirectGain=1.5 nativeLocalGain=0"
              " nativeAmbientGain=0 ambientIntensity=0 keyIntensity=0 keyDirection=scene-ambient ao=1 aoStrength=0.5"
              " gi=0 reflections=0 grass=0 fogStrength=0 keyTint=[1,0.9,0.8] ambientColor=[0,0,0]");
    s.lightingMode = 2;
    // One past scene-ambient, the value 2 used above, and already without a name.
    s.keyDirection = 3;
    const std::string text = FormatPicaSurfaceCalibrationSettings(s);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the mode.
    EXPECT_EQ(text.rfind("mode=PerPixelPBR ", 0), 0u) << text;
    EXPECT_NE(text.find(" keyDirection=unknown "), std::string::npos) << text;
}

}  // namespace
