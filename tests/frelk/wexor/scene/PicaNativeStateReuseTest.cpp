// A scene frame finds a draw's decoded native states again by its uniform hashes across draws and frames;
// what it records must always be what the decoders give for that draw, also when only an input outside
// the blocks changed (the feature view, the hook layout's validity, the previous uniforms' presence).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/scene/PicaNativeVertexState.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "tests/frelk/wexor/scene/support/SceneDrawFixture.h"

namespace {

using namespace Frelk::RendererDuomar;
using namespace Frelk::Wexor;
using Frelk::Wexor::SceneTest::SceneDrawFixture;

void PutRegister(std::vector<std::uint8_t>& block, std::size_t reg, std::array<float, 4> v) {
    std::memcpy(block.data() + 80 + 16 * reg, v.data(), sizeof(v));
}

// Camera, model, one vertex light, fragment lighting with two lights and fog: every decoder has work.
void MakeLitFoggedDraw(SceneDrawFixture& fixture) {
    PicaVertexShaderHookLayout& hooks = fixture.desc.vertexHookLayout;
    hooks.flags = kPicaVertexHookTransform | kPicaVertexHookViewVector;
    hooks.transform = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    PutRegister(fixture.vertexUniforms, 0, {1.2f, 0.0f, 0.1f, 0.0f});
    PutRegister(fixture.vertexUniforms, 1, {0.0f, 1.6f, 0.2f, 0.0f});
    PutRegister(fixture.vertexUniforms, 2, {0.0f, 0.0f, -0.5f, -2.0f});
    PutRegister(fixture.vertexUniforms, 3, {0.0f, 0.0f, -1.0f, 0.0f});
    for (std::size_t row = 0; row < 3; ++row) {
        PutRegister(fixture.vertexUniforms, 4 + row,
                    {row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f, 2.0f});
        PutRegister(fixture.vertexUniforms, 7 + row,
                    {row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f, 0.0f});
    }
    fixture.vertexUniforms[1] = 0x02;  // boolean 9
    PutRegister(fixture.vertexUniforms, 80, {0.0f, -2.0f, 0.0f, 0.0f});
    PutRegister(fixture.vertexUniforms, 81, {0.5f, 0.4f, 0.3f, 0.0f});
    for (std::size_t offset = 116; offset + 4 <= 2096; offset += 4) {
        const float value = 0.25f + static_cast<float>(offset % 7) * 0.1f;
        std::memcpy(fixture.fragmentUniforms.data() + offset, &value, sizeof(value));
    }
    fixture.previousVertexUniforms = fixture.vertexUniforms;
    PutRegister(fixture.previousVertexUniforms, 4, {1.0f, 0.0f, 0.0f, 2.5f});
    PicaFragmentFeatureView& features = fixture.desc.resolvedMaterialState.fragmentFeatures;
    features.schema = 2;
    features.lightingEnabled = true;
    features.fogEnabled = true;
    features.fogMode = 5;
    features.lightingLayout.light_count = 2;
    features.lightingLayout.light_ids = {0, 5};
    fixture.Bind();
}

void ExpectDecodersOwnStates(const PicaResolvedDrawRecord& record, const PicaSceneDrawRecordDesc& desc,
                             const char* step) {
    SCOPED_TRACE(step);
    const PicaNativeDrawEnvironment environment = DecodePicaNativeDrawEnvironment(
        desc.vertexUniformBytes, desc.fragmentUniformBytes, desc.resolvedMaterialState.fragmentFeatures);
    const PicaNativeLightingState& lighting = record.nativeLighting;
    EXPECT_EQ(lighting.vertexLightingPresent, environment.lighting.vertexLightingPresent);
    EXPECT_EQ(lighting.vertexLightCount, environment.lighting.vertexLightCount);
    EXPECT_EQ(lighting.vertexLights[0].direction, environment.lighting.vertexLights[0].direction);
    EXPECT_EQ(lighting.vertexLights[0].color, environment.lighting.vertexLights[0].color);
    EXPECT_EQ(lighting.fragmentLightingPresent, environment.lighting.fragmentLightingPresent);
    EXPECT_EQ(lighting.fragmentLightingEnabled, environment.lighting.fragmentLightingEnabled);
    EXPECT_EQ(lighting.lightingLayout, environment.lighting.lightingLayout);
    EXPECT_EQ(lighting.globalAmbient, environment.lighting.globalAmbient);
    for (std::size_t light = 0; light < lighting.fragmentLights.size(); ++light) {
        EXPECT_EQ(lighting.fragmentLights[light].diffuse, environment.lighting.fragmentLights[light].diffuse);
        EXPECT_EQ(lighting.fragmentLights[light].present, environment.lighting.fragmentLights[light].present);
    }
    EXPECT_EQ(lighting.depthState.present, environment.lighting.depthState.present);
    EXPECT_EQ(lighting.depthState.depthScale, environment.lighting.depthState.depthScale);
    EXPECT_EQ(record.nativeFog.present, environment.fog.present);
    EXPECT_EQ(record.nativeFog.tableHash, environment.fog.tableHash);
    EXPECT_EQ(record.nativeFog.fogMode, environment.fog.fogMode);
    EXPECT_EQ(record.nativeFog.color, environment.fog.color);

    PicaNativeVertexState vertex;
    if (desc.vertexHookLayout.ValidFor(desc.vertexShaderSource)) {
        vertex = DecodePicaNativeVertexState(desc.vertexUniformBytes, desc.previousVertexUniformBytes,
                                             desc.hasPreviousVertexUniforms, desc.vertexHookLayout);
    }
    const PicaNativeVertexState& got = record.nativeVertexState;
    EXPECT_EQ(got.transformPresent, vertex.transformPresent);
    EXPECT_EQ(got.viewInverseValid, vertex.viewInverseValid);
    EXPECT_EQ(got.viewInverse, vertex.viewInverse);
    EXPECT_EQ(got.clipToWorld, vertex.clipToWorld);
    EXPECT_EQ(got.previousTransformPresent, vertex.previousTransformPresent);
    EXPECT_EQ(got.previousClipToWorld, vertex.previousClipToWorld);
    EXPECT_EQ(got.transformLayout, vertex.transformLayout);
}

TEST(PicaNativeStateReuse, RecordsHoldTheDecodersStatesWhateverChanged) {
    struct Step {
        const char* name;
        std::function<void(SceneDrawFixture&)> change;
    };
    const Step steps[] = {
        {"first", [](SceneDrawFixture&) {}},
        {"the same draw again", [](SceneDrawFixture&) {}},
        {"a moved model",
         [](SceneDrawFixture& f) {
             PutRegister(f.vertexUniforms, 4, {1.0f, 0.0f, 0.0f, 9.0f});
         }},
        {"fog switched off in the feature view",
         [](SceneDrawFixture& f) {
             f.desc.resolvedMaterialState.fragmentFeatures.fogEnabled = false;
             f.desc.resolvedMaterialState.fragmentFeatures.fogMode = 0;
         }},
        {"fog back on",
         [](SceneDrawFixture& f) {
             f.desc.resolvedMaterialState.fragmentFeatures.fogEnabled = true;
             f.desc.resolvedMaterialState.fragmentFeatures.fogMode = 5;
         }},
        {"one light fewer in the layout",
         [](SceneDrawFixture& f) { f.desc.resolvedMaterialState.fragmentFeatures.lightingLayout.light_count = 1; }},
        {"previous uniforms given",
         [](SceneDrawFixture& f) {
             f.desc.hasPreviousVertexUniforms = true;
             f.desc.previousVertexUniformRange = {8192, f.previousVertexUniforms.size()};
         }},
        {"previous uniforms changed",
         [](SceneDrawFixture& f) {
             PutRegister(f.previousVertexUniforms, 5, {0.0f, 1.0f, 0.0f, 4.0f});
         }},
        {"a hook layout no longer valid for the text",
         [](SceneDrawFixture& f) { f.desc.vertexHookLayout.source_size += 1; }},
        {"valid again", [](SceneDrawFixture& f) { f.desc.vertexHookLayout.source_size -= 1; }},
        {"a short fragment block", [](SceneDrawFixture& f) { f.fragmentUniforms.resize(1100); }},
    };
    PicaSceneFrame frame;
    SceneDrawFixture fixture(1);
    MakeLitFoggedDraw(fixture);
    std::uint64_t frameId = 1;
    for (const Step& step : steps) {
        step.change(fixture);
        fixture.Bind();
        // Twice in a frame and once more in the next: decoded, then found in the same and a later frame.
        for (int round = 0; round < 2; ++round) {
            frame.BeginFrame(0, frameId++);
            ASSERT_EQ(frame.Record(fixture.desc), PicaSceneRecordStatus::Recorded) << step.name;
            ASSERT_EQ(frame.Record(fixture.desc), PicaSceneRecordStatus::Recorded) << step.name;
            for (const PicaResolvedDrawRecord& record : frame.Draws()) {
                ExpectDecodersOwnStates(record, fixture.desc, step.name);
            }
        }
    }
    // After a reset nothing is found again, and the decoders' states are still what is recorded.
    frame.Reset();
    frame.BeginFrame(0, frameId);
    ASSERT_EQ(frame.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
    ExpectDecodersOwnStates(frame.Draws()[0], fixture.desc, "after reset");
}

// A program's layout is adopted from the first valid one given, after draws that gave none valid; each
// draw's vertex state is decoded exactly when the layout it gives is valid for its text, whether that
// layout is the program's, another one, or one the program refuses (the draw is then not recorded). Over
// unchanged blocks, draws whose layouts are all invalid have equal decoder inputs, so only the first of
// them is decoded; so is the first with the valid layout.
TEST(PicaNativeStateReuse, TheVertexStateFollowsTheGivenLayoutsValidity) {
    const PicaSceneRecordStatus recorded = PicaSceneRecordStatus::Recorded;
    struct Step {
        const char* name;
        std::function<void(PicaVertexShaderHookLayout&, const PicaVertexShaderHookLayout&)> change;
        PicaSceneRecordStatus status;
        std::uint64_t decoded;
    };
    using Layout = PicaVertexShaderHookLayout;
    const Step steps[] = {
        {"no layout at all", [](Layout& l, const Layout&) { l = {}; }, recorded, 1},
        {"a layout without its tag",
         [](Layout& l, const Layout& adopted) {
             l = adopted;
             l.tag = 0;
         },
         recorded, 0},
        {"the layout, adopted", [](Layout& l, const Layout& adopted) { l = adopted; }, recorded, 1},
        {"the adopted layout again", [](Layout&, const Layout&) {}, recorded, 0},
        {"a layout for a longer text", [](Layout& l, const Layout&) { l.source_size += 1; }, recorded, 0},
        {"the adopted layout once more", [](Layout& l, const Layout& adopted) { l = adopted; }, recorded, 0},
        {"no layout again", [](Layout& l, const Layout&) { l = {}; }, recorded, 0},
        {"another valid layout",
         [](Layout& l, const Layout& adopted) {
             l = adopted;
             l.transform.model_first_uniform = 20;
         },
         PicaSceneRecordStatus::ShaderConflict, 0},
        {"the adopted layout at last", [](Layout& l, const Layout& adopted) { l = adopted; }, recorded, 0},
    };
    PicaSceneFrame frame;
    SceneDrawFixture fixture(1);
    MakeLitFoggedDraw(fixture);
    const PicaVertexShaderHookLayout adopted = fixture.desc.vertexHookLayout;
    ASSERT_TRUE(adopted.ValidFor(fixture.vertexSource));
    ASSERT_FALSE(PicaVertexShaderHookLayout{}.ValidFor(fixture.vertexSource));
    std::uint64_t frameId = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(fixture.desc.vertexHookLayout, adopted);
        fixture.Bind();
        const std::uint64_t before = frame.Stats().nativeStatesDecoded;
        // In a new frame, then found by the slot's hint in the next one.
        for (int round = 0; round < 2; ++round) {
            frame.BeginFrame(0, frameId++);
            ASSERT_EQ(frame.Record(fixture.desc), step.status);
            ASSERT_EQ(frame.Draws().size(), step.status == recorded ? 1u : 0u);
            if (step.status == recorded) {
                ExpectDecodersOwnStates(frame.Draws()[0], fixture.desc, step.name);
                EXPECT_EQ(frame.Draws()[0].nativeVertexState.transformPresent,
                          fixture.desc.vertexHookLayout.ValidFor(fixture.vertexSource));
            }
        }
        EXPECT_EQ(frame.Stats().nativeStatesDecoded - before, step.decoded);
    }
}

// The kept layout's scales decide a match of equal bytes: a draw whose lighting layout holds a scale that
// is not a number equals no kept copy of itself and is decoded at every record, as the member-wise
// comparison has it; the same draw with numbers is decoded once. Each layout differs from the previous
// case's only in that one scale.
TEST(PicaNativeStateReuse, ALayoutWithAScaleThatIsNotANumberIsDecodedEveryTime) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float scale;
        std::size_t lut;
        std::uint64_t decodedPerRecord;
    } cases[] = {{1.0f, 0, 0}, {nan, 0, 1}, {2.0f, 6, 0}, {nan, 6, 1}, {-0.0f, 3, 0}};
    PicaSceneFrame frame;
    SceneDrawFixture fixture(1);
    MakeLitFoggedDraw(fixture);
    std::uint64_t frameId = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lut);
        SCOPED_TRACE(c.scale);
        fixture.desc.resolvedMaterialState.fragmentFeatures.lightingLayout.luts[c.lut].scale = c.scale;
        fixture.Bind();
        frame.BeginFrame(0, frameId++);
        ASSERT_EQ(frame.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
        const std::uint64_t first = frame.Stats().nativeStatesDecoded;
        // Found by the slot's hint in the next frames and by the table in the same frame.
        for (int round = 0; round < 3; ++round) {
            frame.BeginFrame(0, frameId++);
            ASSERT_EQ(frame.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
            ASSERT_EQ(frame.Record(fixture.desc), PicaSceneRecordStatus::Recorded);
        }
        EXPECT_EQ(frame.Stats().nativeStatesDecoded - first, 6 * c.decodedPerRecord);
        fixture.desc.resolvedMaterialState.fragmentFeatures.lightingLayout.luts[c.lut].scale = 1.0f;
    }
}

// Five programs over the same uniform blocks, as a model's materials share their camera and lights: each
// program's hook layout is its own (its text's length, and for two of them another model matrix), so the
// decoded states are the program's. Drawn in random order over several frames, every record still holds
// the decoders' states, and each program is decoded once: no program's entry replaces another's.
TEST(PicaNativeStateReuse, ProgramsSharingTheirBlocksKeepTheirOwnEntries) {
    constexpr std::size_t kPrograms = 5;
    std::vector<std::unique_ptr<SceneDrawFixture>> programs;
    for (std::size_t p = 0; p < kPrograms; ++p) {
        auto& fixture = programs.emplace_back(std::make_unique<SceneDrawFixture>(1));
        MakeLitFoggedDraw(*fixture);
        fixture->vertexSource += "// program " + std::string(p, '+') + "\n";
        PicaVertexShaderHookLayout& hooks = fixture->desc.vertexHookLayout;
        hooks.source_size = fixture->vertexSource.size();
        hooks.main_end = fixture->vertexSource.size() - 2;
        if (p % 2 == 1) {
            hooks.transform.model_first_uniform = 20;
        }
        fixture->desc.vertexShaderKey = 300 + p;
        fixture->Bind();
        ASSERT_TRUE(fixture->desc.vertexHookLayout.ValidFor(fixture->vertexSource));
    }
    std::mt19937 random(199);
    PicaSceneFrame frame;
    for (std::uint64_t f = 1; f <= 4; ++f) {
        frame.BeginFrame(0, f);
        std::vector<std::size_t> chosen;
        for (int d = 0; d < 40; ++d) {
            chosen.push_back(f == 1 && d < static_cast<int>(kPrograms) ? static_cast<std::size_t>(d)
                                                                       : random() % kPrograms);
            ASSERT_EQ(frame.Record(programs[chosen.back()]->desc), PicaSceneRecordStatus::Recorded);
        }
        for (std::size_t d = 0; d < chosen.size(); ++d) {
            ExpectDecodersOwnStates(frame.Draws()[d], programs[chosen[d]]->desc, "random program");
        }
    }
    EXPECT_EQ(frame.Stats().nativeStatesDecoded, kPrograms);
}

// Two programs over the same blocks whose layouts differ only in where the view and model matrices are: the
// state cache files both under one key, so each replaces the other's entry in place, and a slot's hint then
// names an entry that now holds the other program's inputs. One description is refilled for either program,
// as the draw path does. Whatever order the programs are drawn in, in the same slots or not, every record
// holds the decoders' states for its own program.
TEST(PicaNativeStateReuse, ProgramsWhoseEntriesReplaceEachOtherKeepTheirOwnStates) {
    SceneDrawFixture fixture(1);
    MakeLitFoggedDraw(fixture);
    struct Program {
        std::uint64_t key;
        PicaVertexShaderHookLayout layout;
    };
    std::array<Program, 2> programs{{{fixture.desc.vertexShaderKey, fixture.desc.vertexHookLayout},
                                     {fixture.desc.vertexShaderKey + 1, fixture.desc.vertexHookLayout}}};
    std::swap(programs[1].layout.transform.view_first_uniform, programs[1].layout.transform.model_first_uniform);
    const auto describe = [&](int p) -> const PicaSceneDrawRecordDesc& {
        fixture.desc.vertexShaderKey = programs[p].key;
        fixture.desc.vertexHookLayout = programs[p].layout;
        return fixture.Bind();
    };
    // The two layouts decode different views, so a record holding the other program's states shows.
    const auto viewInverse = [&](int p) {
        const PicaSceneDrawRecordDesc& desc = describe(p);
        EXPECT_TRUE(desc.vertexHookLayout.ValidFor(desc.vertexShaderSource));
        return DecodePicaNativeVertexState(desc.vertexUniformBytes, desc.previousVertexUniformBytes,
                                           desc.hasPreviousVertexUniforms, desc.vertexHookLayout)
            .viewInverse;
    };
    ASSERT_NE(viewInverse(0), viewInverse(1));

    const struct {
        const char* name;
        std::vector<std::vector<int>> frames;  // per frame, the program of each slot
    } cases[] = {
        {"both in every frame", {{0, 1}, {0, 1}, {0, 1}}},
        {"both, swapped every frame", {{0, 1}, {1, 0}, {0, 1}, {1, 0}}},
        {"one slot, the programs in turn", {{0}, {1}, {0}, {0}, {1}}},
        {"one program twice, then the other", {{0, 0}, {1, 1}, {0, 1, 0}, {1, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PicaSceneFrame frame;
        std::uint64_t frameId = 1;
        for (const std::vector<int>& slots : c.frames) {
            frame.BeginFrame(0, frameId++);
            for (const int p : slots) {
                ASSERT_EQ(frame.Record(describe(p)), PicaSceneRecordStatus::Recorded);
            }
            for (std::size_t d = 0; d < slots.size(); ++d) {
                ExpectDecodersOwnStates(frame.Draws()[d], describe(slots[d]), c.name);
            }
        }
    }
}

}  // namespace
