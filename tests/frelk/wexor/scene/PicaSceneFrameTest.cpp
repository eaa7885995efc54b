// The scene frame: which descriptions it refuses and in which order, what a record holds, the catalogs
// across frames, the accessors' edge cases and the statistics under their diagnostics keys.
#include "frelk/wexor/scene/PicaSceneFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "frelk/interfaces/NativeFrameTemporalSample.h"
#include "tests/frelk/wexor/scene/support/SceneDrawFixture.h"

namespace {

using namespace Frelk::RendererDuomar;
using Frelk::Wexor::PicaSceneFrame;
using Frelk::Wexor::PicaSceneFrameStatsEntries;
using Frelk::Wexor::PicaSceneRecordStatus;
using Frelk::Wexor::SceneTest::FakeImage;
using Frelk::Wexor::SceneTest::SceneDrawFixture;
using Status = PicaSceneRecordStatus;

// One row of the table below: `change` edits a freshly built fixture before its Bind, `expected`
// is the status Record must then return, and `name` is printed with a failed check, since the loop
// runs all rows in one test.
struct StatusCase {
    const char* name;
    std::function<void(SceneDrawFixture&)> change;
    Status expected;
};

TEST(PicaSceneFrameTest, RecordChecksInTheirOrder) {
    // Rows with one change show what a check refuses. The rows after the comment inside the table
    // break two rules at once, so their expected status tells which check runs first: sources
    // before vertex input, raster state before uniforms, uniforms before geometry, geometry before
    // textures.
    const StatusCase cases[] = {
        {"accepted as built", [](SceneDrawFixture&) {}, Status::Recorded},
        {"binding ends at the buffer's end",
         [](SceneDrawFixture& f) {
             // This row and the next differ only in the second value, 72 against 73. Together they
             // pin the bound to the byte: a binding that ends exactly at the buffer's end is
             // accepted, one byte more is refused.
             f.vertexBindings[0] = {0, 72, 4096, 32};
         },
         Status::Recorded},
        {"binding one byte further",
         [](SceneDrawFixture& f) {
             f.vertexBindings[0] = {0, 73, 4096, 32};
         },
         Status::InvalidGeometry},
        {"indices one element short", [](SceneDrawFixture& f) { f.desc.elementCount = 37; }, Status::InvalidGeometry},
        {"index offset past the buffer", [](SceneDrawFixture& f) { f.desc.indexOffset = 5000; },
         Status::InvalidGeometry},
        {"no vertex buffer", [](SceneDrawFixture& f) { f.desc.vertexBuffer = nullptr; }, Status::InvalidGeometry},
        {"zero stride", [](SceneDrawFixture& f) { f.vertexBindings[0].stride = 0; }, Status::InvalidGeometry},
        {"no elements", [](SceneDrawFixture& f) { f.desc.elementCount = 0; }, Status::InvalidGeometry},
        {"no bindings", [](SceneDrawFixture& f) { f.vertexBindings.clear(); }, Status::InvalidGeometry},
        {"two textures on one unit", [](SceneDrawFixture& f) { f.textures.push_back(f.textures[0]); },
         Status::InvalidTextureBinding},
        {"texture unit 3", [](SceneDrawFixture& f) { f.textures[0].unit = 3; }, Status::InvalidTextureBinding},
        {"texture without image", [](SceneDrawFixture& f) { f.textures[0].image = nullptr; },
         Status::InvalidTextureBinding},
        {"texture without mips", [](SceneDrawFixture& f) { f.textures[0].mipLevels = 0; },
         Status::InvalidTextureBinding},
        {"shadow texture not R32_UINT",
         [](SceneDrawFixture& f) {
             // The auxiliary texture starts as a copy of the fixture's accepted texture, so the
             // cleared r32Uint is the only thing left to refuse. An auxiliary texture reports the
             // same status as an ordinary one.
             f.desc.auxiliaryTexture = f.textures[0];
             f.desc.auxiliaryTexture.r32Uint = 0;
         },
         Status::InvalidTextureBinding},
        {"empty vertex source", [](SceneDrawFixture& f) { f.vertexSource.clear(); }, Status::EmptyShaderSource},
        {"empty effective fragment source", [](SceneDrawFixture& f) { f.effectiveFragmentSource.clear(); },
         Status::EmptyShaderSource},
        {"no packed attributes", [](SceneDrawFixture& f) { f.packedAttributes.clear(); }, Status::EmptyVertexInput},
        {"raster state not resolved", [](SceneDrawFixture& f) { f.desc.resolvedRasterState.kind = 0; },
         Status::NoResolvedRasterState},
        {"render target state not resolved", [](SceneDrawFixture& f) { f.desc.resolvedRenderTargetState.kind = 2; },
         Status::NoResolvedRenderTargetState},
        {"material state not resolved", [](SceneDrawFixture& f) { f.desc.resolvedMaterialState.kind = 0; },
         Status::NoResolvedMaterialState},
        {"zero-size vertex uniforms", [](SceneDrawFixture& f) { f.desc.vertexUniformRange.size = 0; },
         Status::InvalidUniformRange},
        {"no upload buffer", [](SceneDrawFixture& f) { f.desc.uniformBuffer = nullptr; }, Status::InvalidUniformRange},
        {"fragment uniforms past the buffer",
         [](SceneDrawFixture& f) {
             // The two values add up to 65000 + 6112 = 71112, which has to lie beyond the end of
             // the fixture's upload buffer for this row to hold. A larger buffer in the fixture
             // would need larger numbers here.
             f.desc.fragmentUniformRange = {65000, 6112};
         },
         Status::InvalidUniformRange},
        {"previous uniforms of another length",
         [](SceneDrawFixture& f) {
             // The range announces 1616 bytes while the list holds 1600, so the two disagree by
             // 16. The flag is set as well, because the row is about a draw that claims to have
             // previous uniforms.
             f.desc.hasPreviousVertexUniforms = true;
             f.desc.previousVertexUniformRange = {8192, 1616};
             f.previousVertexUniforms.assign(1600, 0);
         },
         Status::InvalidUniformRange},
        // Earlier checks win over later ones.
        {"empty source before empty vertex input",
         [](SceneDrawFixture& f) {
             // Both a shader text and the packed bindings are empty here. Getting
             // EmptyShaderSource rather than EmptyVertexInput shows that the texts are looked at
             // first.
             f.fragmentSource.clear();
             f.packedBindings.clear();
         },
         Status::EmptyShaderSource},
        {"raster tag before uniforms",
         [](SceneDrawFixture& f) {
             f.desc.resolvedRasterState.kind = 0;
             f.desc.uniformBuffer = nullptr;
         },
         Status::NoResolvedRasterState},
        {"uniforms before geometry",
         [](SceneDrawFixture& f) {
             f.desc.uniformBuffer = nullptr;
             f.desc.vertexBuffer = nullptr;
         },
         Status::InvalidUniformRange},
        {"geometry before textures",
         [](SceneDrawFixture& f) {
             // With no elements and a texture on unit 7, either check could refuse the draw. The
             // geometry status shows that the textures are not reached.
             f.desc.elementCount = 0;
             f.textures[0].unit = 7;
         },
         Status::InvalidGeometry},
    };
    for (const StatusCase& c : cases) {
        // The fixture and the frame are both new for each row, so no change leaks into the next
        // row and the counters can be compared with plain 0 and 1.
        SceneDrawFixture fixture;
        c.change(fixture);
        PicaSceneFrame frame;
        frame.BeginFrame(0, 1);
        // Bind runs after the change. The tests call it whenever a list, a text or the uniform
        // bytes of the fixture were edited, and pass desc directly when only members of desc were.
        EXPECT_EQ(frame.Record(fixture.Bind()), c.expected) << c.name;
        const bool recorded = c.expected == Status::Recorded;
        // A refusal has to be complete: no record, no vertex binding left in the stream, and one
        // more rejected draw. A binding appended before a later check failed would show up in the
        // stream's count.
        EXPECT_EQ(frame.Draws().size(), recorded ? 1u : 0u) << c.name;
        EXPECT_EQ(frame.Stats().rejectedDraws, recorded ? 0u : 1u) << c.name;
        EXPECT_EQ(frame.ResolvedDrawStream().vertexBindingCount, recorded ? 1u : 0u) << c.name;
    }
}

TEST(PicaSceneFrameTest, InactiveFrameRefusesAndCounts) {
    SceneDrawFixture fixture;
    PicaSceneFrame frame;
    EXPECT_FALSE(frame.Active());
    // The description itself is acceptable, as the Recorded result after BeginFrame shows. The
    // refusal comes from the missing frame alone, and it is counted although no frame has begun.
    EXPECT_EQ(frame.Record(fixture.desc), Status::NoActiveFrame);
    EXPECT_EQ(frame.Stats().rejectedDraws, 1u);
    frame.BeginFrame(1, 7);
    EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded);
    frame.Reset();
    // Reset ends the frame as well as clearing it, so a new BeginFrame is needed before the next
    // Record.
    EXPECT_EQ(frame.Record(fixture.desc), Status::NoActiveFrame);
}

TEST(PicaSceneFrameTest, RecordCarriesTheDescriptionProgramsAndHashes) {
    SceneDrawFixture fixture(5);
    // One uniform byte is given its own value, so the vertex hash compared further down belongs to
    // bytes this test has set.
    fixture.vertexUniforms[0] = 0x42;
    // The second texture copies the first and changes unit, bound byte and image. Unit 1 is left
    // without a binding between units 0 and 2, which lets the test tell a slot chosen by unit from
    // one chosen by list position.
    PicaSceneTextureBinding second = fixture.textures[0];
    second.unit = 2;
    second.bound = 1;
    second.image = FakeImage(0x5000);
    fixture.textures.push_back(second);
    PicaSceneFrame frame;
    frame.BeginFrame(1, 9);
    ASSERT_EQ(frame.Record(fixture.Bind()), Status::Recorded);
    const PicaResolvedDrawRecord& record = frame.Draws()[0];
    EXPECT_EQ(record.drawId, 5u);
    EXPECT_EQ(record.canonicalVertexProgram->source, fixture.vertexSource);
    EXPECT_EQ(record.canonicalVertexProgram->stage, PicaSceneShaderStage::Vertex);
    EXPECT_EQ(record.effectiveFragmentProgram->identity, 14u);
    EXPECT_EQ(record.effectiveFragmentProgram->stage, PicaSceneShaderStage::Fragment);
    EXPECT_TRUE(record.canonicalVertexProgram->VertexHooksAvailable());
    EXPECT_FALSE(record.effectiveVertexProgram->VertexHooksAvailable());  // given no layout
    ASSERT_NE(record.vertexLayout, nullptr);
    EXPECT_EQ(record.vertexLayout->attributes, fixture.packedAttributes);
    EXPECT_EQ(record.vertexUniformHash, Frelk::Wexor::HashPicaUniformBytes(fixture.vertexUniforms));
    EXPECT_EQ(record.fragmentUniformHash, Frelk::Wexor::HashPicaUniformBytes(fixture.fragmentUniforms));
    // The draw is given no previous uniforms, and the hash then stays 0 instead of being the hash
    // of an empty block.
    EXPECT_EQ(record.previousVertexUniformHash, 0u);
    // Bit n stands for unit n: units 0 and 2 give 1 + 4 = 5, binary 101. The slots agree with it,
    // with the second image in slot 2 and a null image in slot 1.
    EXPECT_EQ(record.boundTextureMask, 0b101);
    EXPECT_EQ(record.textureSlots[2].image, FakeImage(0x5000));
    EXPECT_EQ(record.textureSlots[1].image, nullptr);
    EXPECT_EQ(record.auxiliaryTexture.image, nullptr);
    EXPECT_EQ(frame.Stats().boundTextures, 2u);
    // The fixture's hook layout has no transform capability: no decoded camera.
    EXPECT_FALSE(record.nativeVertexState.transformLayoutValid);
    EXPECT_TRUE(record.nativeLighting.vertexLightingPresent);
    EXPECT_EQ(frame.VertexBindings(record).size(), 1u);
}

// A recorded draw counts each of its texture bindings whose bound byte is set, in whatever units and order,
// and fills each unit's slot with that unit's binding or an empty one; a refused draw counts none.
TEST(PicaSceneFrameTest, BoundTexturesAndSlotsFollowTheBindings) {
    // The two members that vary between the cases. Everything else of a texture is taken from the
    // fixture's own one, apart from the image.
    struct Binding {
        std::uint8_t unit;
        std::uint8_t bound;
    };
    // The cases share one frame, so their order matters for the running total. The expected bound
    // count goes 0, 1, 1, 3, 4 over the recorded cases and stays 4 through the two refused ones.
    const struct {
        const char* name;
        std::vector<Binding> bindings;
        Status status;
    } cases[] = {
        {"none", {}, Status::Recorded},
        {"unit 0 bound", {{0, 1}}, Status::Recorded},
        {"unit 1 not bound", {{1, 0}}, Status::Recorded},
        {"units 2, 0 and 1, one not bound", {{2, 1}, {0, 0}, {1, 1}}, Status::Recorded},
        {"a bound byte other than 1", {{1, 7}, {2, 0}}, Status::Recorded},
        {"unit 0 twice", {{0, 1}, {0, 1}}, Status::InvalidTextureBinding},
        {"unit 3", {{1, 1}, {3, 1}}, Status::InvalidTextureBinding},
    };
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    std::uint32_t expectedBound = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneDrawFixture fixture;
        // This has to be a copy and not a reference, because the list it comes from is cleared on
        // the next line.
        const PicaSceneTextureBinding model = fixture.textures[0];
        fixture.textures.clear();
        std::uint8_t mask = 0;
        for (const Binding& binding : c.bindings) {
            PicaSceneTextureBinding texture = model;
            texture.unit = binding.unit;
            texture.bound = binding.bound;
            // The images are told apart by list position: 0x7000, 0x7100, 0x7200. A slot filled
            // from the wrong binding would then hold a visibly different image.
            texture.image = FakeImage(0x7000 + 0x100 * fixture.textures.size());
            fixture.textures.push_back(texture);
            // The `& 7` keeps the shifted bit within the eight bits of the mask. A unit such as 3
            // sets a bit that is never compared, because that case is refused and leaves the loop
            // body early.
            mask = static_cast<std::uint8_t>(mask | (1u << (binding.unit & 7)));
        }
        const std::size_t before = frame.Draws().size();
        ASSERT_EQ(frame.Record(fixture.Bind()), c.status);
        // In the unit 3 case an acceptable bound texture on unit 1 comes first. The unchanged
        // total shows that nothing is counted until the whole list has passed.
        if (c.status != Status::Recorded) {
            EXPECT_EQ(frame.Draws().size(), before);
            EXPECT_EQ(frame.Stats().boundTextures, expectedBound);
            continue;
        }
        for (const Binding& binding : c.bindings) {
            // Any non-zero byte counts as one texture. A bound byte of 7 adds 1 to the total, not
            // 7.
            expectedBound += binding.bound != 0 ? 1u : 0u;
        }
        EXPECT_EQ(frame.Stats().boundTextures, expectedBound);
        const PicaResolvedDrawRecord& record = frame.Draws().back();
        // The mask tells which units have a binding, whatever their bound bytes say. For units 2,
        // 0 and 1 it is 7 although only two of them are bound, and for unit 1 not bound it is 2
        // while the total stays the same.
        EXPECT_EQ(record.boundTextureMask, mask);
        for (std::uint8_t unit = 0; unit < 3; ++unit) {
            // The binding is looked up by unit because the list need not be sorted. With units 2,
            // 0 and 1, slot 0 must hold the second texture of the list, image 0x7100.
            const auto texture = std::find_if(fixture.textures.begin(), fixture.textures.end(),
                                              [&](const PicaSceneTextureBinding& t) { return t.unit == unit; });
            const PicaSceneTextureBinding& slot = record.textureSlots[unit];
            if (texture == fixture.textures.end()) {
                EXPECT_EQ(slot.image, nullptr) << int{unit};
                EXPECT_EQ(slot.bound, 0) << int{unit};
            } else {
                EXPECT_EQ(slot.image, texture->image) << int{unit};
                // The byte is kept as it was given, so a 7 comes back as 7 and is not turned into
                // 1.
                EXPECT_EQ(slot.bound, texture->bound) << int{unit};
                EXPECT_EQ(slot.unit, unit);
            }
        }
    }
}

TEST(PicaSceneFrameTest, ShaderConflictsAreRefusedAndCounted) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    SceneDrawFixture first;
    // This draw fills the catalogs and has its vertex layout adopted. The refusals below are
    // measured against what it left there.
    ASSERT_EQ(frame.Record(first.desc), Status::Recorded);
    SceneDrawFixture otherText(2);
    otherText.vertexSource += "// another text under the same key\n";
    // The layout is cleared because it was made for the shorter text. The conflict then rests on
    // the text alone: the same key, but other characters.
    otherText.desc.vertexHookLayout = {};
    EXPECT_EQ(frame.Record(otherText.Bind()), Status::ShaderConflict);
    EXPECT_EQ(frame.Stats().rejectedDraws, 1u);
    EXPECT_EQ(frame.Draws().size(), 1u);
    // A complete source identity that does not name the text.
    SceneDrawFixture wrongIdentity(3);
    // The text stays the fixture's own and the key is changed, so this is not a case of two texts
    // under one key. The refusal comes from the given identity, which does not match the text.
    wrongIdentity.desc.fragmentShaderKey = 99;
    wrongIdentity.desc.fragmentSourceIdentity = {1, 2, 3};
    EXPECT_EQ(frame.Record(wrongIdentity.desc), Status::ShaderConflict);
    EXPECT_EQ(frame.Stats().rejectedDraws, 2u);
    // A vertex hook layout valid for the text but other than the adopted one.
    SceneDrawFixture otherLayout(4);
    // The first draw's layout was adopted for this program, and an adopted layout is not replaced.
    // A shift of one in main_begin is enough to make the draw conflict.
    otherLayout.desc.vertexHookLayout.main_begin += 1;
    EXPECT_EQ(frame.Record(otherLayout.desc), Status::ShaderConflict);
    EXPECT_EQ(frame.Stats().rejectedDraws, 3u);
}

TEST(PicaSceneFrameTest, LayoutsAreAdoptedOnlyWhenValidForTheText) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    SceneDrawFixture withoutLayout;
    withoutLayout.desc.vertexHookLayout.source_size += 1;  // recorded for another text
    // A layout that does not belong to the text is left out, but the draw is still recorded. Only
    // a contradiction with an adopted layout refuses a draw.
    ASSERT_EQ(frame.Record(withoutLayout.desc), Status::Recorded);
    const PicaSceneShaderProgram* program = frame.Draws()[0].canonicalVertexProgram;
    // Tag 0 means that the program holds no layout. The vertex program also has none for the
    // fragment stage.
    EXPECT_EQ(program->vertexHookLayout.tag, 0u);
    EXPECT_EQ(program->fragmentHookLayout.tag, 0u);
    EXPECT_FALSE(program->VertexHooksAvailable());
    // The same program, now given a layout valid for its text: adopted, and the program is the same one.
    SceneDrawFixture withLayout(2);
    ASSERT_EQ(frame.Record(withLayout.desc), Status::Recorded);
    EXPECT_EQ(frame.Draws()[1].canonicalVertexProgram, program);
    // `program` was taken before the second draw. Seeing the layout through it shows that adoption
    // changes the catalog's entry in place, so pointers in earlier records see it too.
    EXPECT_TRUE(program->VertexHooksAvailable());
}

// A fragment layout usable for the fixture's fragment text.
PicaShaderHookLayout FragmentLayout(const std::string& text) {
    // The helper sets no tag, yet a layout adopted from it is expected to show tag 10, so the tag
    // has to come with the default layout.
    PicaShaderHookLayout layout;
    layout.source_length = text.size();
    // Each hook is a position in the text, indexed by its enum value. The text has to be longer
    // than the fixed position 10; with fewer than two characters, `text.size() - 2` would wrap to
    // a huge unsigned value.
    layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainDeclaration)] = 10;
    layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainBodyEnd)] = text.size() - 2;
    // The depth output must be an analysed kind for the layout to be usable. The test below puts
    // NotAnalysed in its place and the layout is no longer adopted.
    layout.outputs = {true, 1, 0, PicaFragmentDepthOutput::FixedFunction, false, false};
    return layout;
}

TEST(PicaSceneFrameTest, FragmentLayoutsFollowTheSameRules) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    SceneDrawFixture unusable;
    unusable.desc.fragmentHookLayout = FragmentLayout(unusable.fragmentSource);
    unusable.desc.fragmentHookLayout.outputs.depth_output = PicaFragmentDepthOutput::NotAnalysed;
    // As with a vertex layout, an unusable fragment layout does not refuse the draw. It only
    // leaves the program without one.
    ASSERT_EQ(frame.Record(unusable.desc), Status::Recorded);
    const PicaSceneShaderProgram* program = frame.Draws()[0].canonicalFragmentProgram;
    EXPECT_EQ(program->fragmentHookLayout.tag, 0u);
    SceneDrawFixture usable(2);
    usable.desc.fragmentHookLayout = FragmentLayout(usable.fragmentSource);
    ASSERT_EQ(frame.Record(usable.desc), Status::Recorded);
    // The pointer dates from the first draw, so the later usable layout was put into the existing
    // entry. Tag 10 marks a layout that is present, tag 0 an absent one.
    EXPECT_EQ(program->fragmentHookLayout.tag, 10u);
    EXPECT_EQ(program->fragmentHookLayout.outputs.output_mask, 1u);
    SceneDrawFixture contradicting(3);
    contradicting.desc.fragmentHookLayout = FragmentLayout(contradicting.fragmentSource);
    // The layout would be usable by itself but its features differ from those adopted with the
    // second draw, so it is a conflict and not a second adoption.
    contradicting.desc.fragmentHookLayout.features = 0x4;
    EXPECT_EQ(frame.Record(contradicting.desc), Status::ShaderConflict);
    // The effective programs are given no layout, whatever the draw's own.
    EXPECT_EQ(frame.Draws()[1].effectiveFragmentProgram->fragmentHookLayout.tag, 0u);
}

TEST(PicaSceneFrameTest, CatalogsSurviveBeginFrameButNotReset) {
    PicaSceneFrame frame;
    SceneDrawFixture fixture;
    frame.BeginFrame(0, 1);
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    const PicaSceneShaderProgram* program = frame.Draws()[0].canonicalVertexProgram;
    const PicaResolvedVertexLayout* layout = frame.Draws()[0].vertexLayout;
    // One draw brings four programs, canonical and effective for each of the two stages, and one
    // vertex layout.
    EXPECT_EQ(frame.Stats().shaderCatalogEntries, 4u);
    EXPECT_EQ(frame.Stats().vertexLayoutCatalogEntries, 1u);

    // BeginFrame drops the records but keeps the programs and layouts they point to. Recording the
    // same draw again must find the old entries, so both the addresses and the counts stay as they
    // were.
    frame.BeginFrame(1, 2);
    EXPECT_TRUE(frame.Draws().empty());
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    EXPECT_EQ(frame.Draws()[0].canonicalVertexProgram, program);
    EXPECT_EQ(frame.Draws()[0].vertexLayout, layout);
    EXPECT_EQ(frame.Stats().shaderCatalogEntries, 4u);
    EXPECT_EQ(frame.Stats().vertexLayoutCatalogEntries, 1u);

    // Reset empties the catalogs too. Pointers taken before it must not be followed afterwards,
    // and the test does not use `program` or `layout` again below this line.
    frame.Reset();
    EXPECT_FALSE(frame.Active());
    EXPECT_EQ(frame.FrameId(), 0u);
    EXPECT_EQ(frame.Stats().shaderCatalogEntries, 0u);
    EXPECT_EQ(frame.Stats().vertexLayoutCatalogEntries, 0u);
    frame.BeginFrame(0, 3);
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    // The count is 4 again and not 8, so the entries were made anew in empty catalogs.
    EXPECT_EQ(frame.Stats().shaderCatalogEntries, 4u);
    EXPECT_EQ(frame.Stats().vertexLayoutCatalogEntries, 1u);
    // Another layout is created beside the first one.
    SceneDrawFixture otherLayout(2);
    // One attribute's source offset is enough for a different layout. The program texts and keys
    // are unchanged, so only the layout catalog grows, from 1 to 2.
    otherLayout.packedAttributes[1].sourceOffset = 16;
    ASSERT_EQ(frame.Record(otherLayout.Bind()), Status::Recorded);
    EXPECT_EQ(frame.Stats().vertexLayoutCatalogEntries, 2u);
    EXPECT_NE(frame.Draws()[1].vertexLayout, frame.Draws()[0].vertexLayout);
}

// A draw whose layout equals the last draw's takes it without the catalog's hash: over random runs of three
// draws (each its own layout and four programs), every record holds the draw's own layout with the
// identity a fresh frame gives it and programs of the draw's own text, equal draws share one entry, and
// another text under a known key is still refused.
TEST(PicaSceneFrameTest, RepeatedLayoutsAndProgramsAgreeWithTheCatalogs) {
    // The seed is constant, and the generator's sequence is set by the C++ standard, so a failure
    // comes back on the next run with the same draws.
    std::mt19937 random(199);
    // The fixtures are held by pointer so that a growing vector does not move them. Each is bound
    // once in the loop and its desc is recorded many times later.
    std::vector<std::unique_ptr<SceneDrawFixture>> draws;
    for (std::uint32_t l = 0; l < 3; ++l) {
        auto& fixture = draws.emplace_back(std::make_unique<SceneDrawFixture>(1));
        // The last attribute's source offset becomes 0, 4 or 8, which makes the three layouts
        // differ in a single member.
        fixture->packedAttributes.back().sourceOffset = 4 * l;
        const std::string mark = "// draw " + std::to_string(l) + "\n";
        fixture->vertexSource += mark;
        fixture->fragmentSource += mark;
        fixture->effectiveVertexSource += mark;
        fixture->effectiveFragmentSource += mark;
        // The keys run without overlap: draw 0 has 100 to 103, draw 1 has 104 to 107 and draw 2
        // has 108 to 111. Two draws sharing a key would conflict, since their texts carry
        // different marks.
        fixture->desc.vertexShaderKey = 100 + 4 * l;
        fixture->desc.fragmentShaderKey = 101 + 4 * l;
        fixture->desc.effectiveVertexShaderKey = 102 + 4 * l;
        fixture->desc.effectiveFragmentShaderKey = 103 + 4 * l;
        fixture->Bind();
    }
    std::vector<std::uint64_t> identities;
    for (const auto& fixture : draws) {
        // A new frame for each draw has no last layout to compare with and nothing in its catalog.
        // The identity it gives is therefore the reference for the long-lived frame below.
        PicaSceneFrame fresh;
        fresh.BeginFrame(0, 1);
        ASSERT_EQ(fresh.Record(fixture->desc), Status::Recorded);
        identities.push_back(fresh.Draws()[0].vertexLayout->identity);
    }
    PicaSceneFrame frame;
    // The first record of each draw, copied (records do not outlive their frame).
    std::vector<std::optional<PicaResolvedDrawRecord>> firsts(draws.size());
    for (std::uint64_t f = 1; f <= 4; ++f) {
        frame.BeginFrame(0, f);
        std::vector<std::size_t> chosen;
        // The test `d == 0` comes first in the choice below, so chosen.back() is not read while
        // the list is empty. Later draws pick anew about one time in four, which gives runs of
        // equal draws with changes between them.
        for (int d = 0; d < 60; ++d) {
            // Runs of one draw, as consecutive draws of one model are.
            const std::size_t l = d == 0 || random() % 4 == 0 ? random() % draws.size() : chosen.back();
            chosen.push_back(l);
            ASSERT_EQ(frame.Record(draws[l]->desc), Status::Recorded);
        }
        // The records are checked only after the whole frame is recorded, so a layout or program
        // overwritten by a later draw would be noticed. Every Record above succeeded, so
        // Draws()[d] belongs to chosen[d].
        for (std::size_t d = 0; d < chosen.size(); ++d) {
            const PicaResolvedDrawRecord& record = frame.Draws()[d];
            const SceneDrawFixture& fixture = *draws[chosen[d]];
            ASSERT_NE(record.vertexLayout, nullptr);
            EXPECT_EQ(record.vertexLayout->bindings, fixture.packedBindings);
            EXPECT_EQ(record.vertexLayout->attributes, fixture.packedAttributes);
            EXPECT_EQ(record.vertexLayout->identity, identities[chosen[d]]);
            EXPECT_EQ(record.canonicalVertexProgram->source, fixture.vertexSource);
            EXPECT_EQ(record.canonicalFragmentProgram->source, fixture.fragmentSource);
            EXPECT_EQ(record.effectiveVertexProgram->source, fixture.effectiveVertexSource);
            EXPECT_EQ(record.effectiveFragmentProgram->source, fixture.effectiveFragmentSource);
            // The first record of a draw may come from an earlier frame. Comparing addresses with
            // it checks sharing within a frame and across BeginFrame alike.
            if (!firsts[chosen[d]]) {
                firsts[chosen[d]] = record;
            }
            const PicaResolvedDrawRecord& seen = *firsts[chosen[d]];
            EXPECT_EQ(record.vertexLayout, seen.vertexLayout);
            EXPECT_EQ(record.canonicalVertexProgram, seen.canonicalVertexProgram);
            EXPECT_EQ(record.canonicalFragmentProgram, seen.canonicalFragmentProgram);
            EXPECT_EQ(record.effectiveVertexProgram, seen.effectiveVertexProgram);
            EXPECT_EQ(record.effectiveFragmentProgram, seen.effectiveFragmentProgram);
        }
    }
    // Only draws that were really picked are counted, because the random choice does not promise
    // to use all three. Each of them accounts for one layout and four programs.
    const auto used = static_cast<std::uint64_t>(
        std::count_if(firsts.begin(), firsts.end(), [](const auto& first) { return first.has_value(); }));
    EXPECT_EQ(frame.Stats().vertexLayoutCatalogEntries, used);
    EXPECT_EQ(frame.Stats().shaderCatalogEntries, 4 * used);
    // The last draw's keys with another text: a conflict, however recently the keys were found.
    const PicaSceneShaderProgram* lastProgram = frame.Draws().back().canonicalVertexProgram;
    // Finds which fixture made the last record by comparing program addresses. The loop tries
    // draws 0 and 1 and otherwise stops at 2 without testing it, since the last record must come
    // from one of the three.
    std::size_t lastDraw = 0;
    while (lastDraw + 1 < draws.size() &&
           !(firsts[lastDraw] && firsts[lastDraw]->canonicalVertexProgram == lastProgram)) {
        ++lastDraw;
    }
    SceneDrawFixture& again = *draws[lastDraw];
    // Only the fragment text changes and its key stays. This draw was the very last one recorded,
    // so a shortcut that trusted the key without comparing texts would accept it.
    again.fragmentSource += "// changed\n";
    EXPECT_EQ(frame.Record(again.Bind()), Status::ShaderConflict);
}

// The frame's canonical pipeline and register-state counts skip a value equal to the last one they took:
// over frames of random runs of a few identities (0 among them, which is never counted), each frame's
// counts are those of a plain set of its non-zero values, also when a frame begins with the value the
// previous frame ended with.
// An element equal to `element` member by member whose bytes between the members are `fill`.
template <typename T>
T WithRoomFilled(const T& element, unsigned char fill) {
    // The whole object is filled first and the members are then assigned one by one. Assigning the
    // element as a whole could overwrite the bytes between members. A member added to either
    // struct has to be copied here as well, or it would hold fill bytes and the copy would no
    // longer be equal.
    T filled;
    std::memset(static_cast<void*>(&filled), fill, sizeof(filled));
    // The choice is made at compile time because the two types have different members, and each
    // branch must compile only for its own type. Any type other than the binding is taken to be an
    // attribute.
    if constexpr (std::is_same_v<T, PicaNriPackedVertexBinding>) {
        filled.binding = element.binding;
        filled.stride = element.stride;
        filled.inputRate = element.inputRate;
    } else {
        filled.location = element.location;
        filled.binding = element.binding;
        filled.offset = element.offset;
        filled.componentType = element.componentType;
        filled.componentCount = element.componentCount;
        filled.sourceOffset = element.sourceOffset;
    }
    return filled;
}

// Lists kept in place and changed from one call to the next, as a draw path's packed lists are: a member
// of a binding or an attribute changed, the room between members refilled, an element added or dropped,
// lists emptied, lists seen before brought back. Every call gets the layout a plain catalog names for the
// lists' members (a new one exactly for members not seen before), with those members.
TEST(PicaSceneFrameTest, LayoutsOfListsChangedInPlaceAgreeWithAPlainCatalog) {
    // An entry of the plain catalog: copies of both lists and the address the frame returned for
    // them. It is searched from front to back by member equality, with no hash or shortcut that
    // could go wrong in the same way as the frame's.
    struct Known {
        std::vector<PicaNriPackedVertexBinding> bindings;
        std::vector<PicaNriPackedVertexAttribute> attributes;
        const PicaResolvedVertexLayout* layout = nullptr;
    };
    std::mt19937 random(307);
    // Values are only 0, 1 or 2, so that changed lists often become equal to earlier ones. Wide
    // random values would hardly ever repeat.
    const auto small = [&] { return static_cast<std::uint32_t>(random() % 3); };
    std::vector<PicaNriPackedVertexBinding> bindings = {{0, 16, 0}, {1, 32, 0}};
    std::vector<PicaNriPackedVertexAttribute> attributes = {{0, 0, 0, 3, 4, 0}, {1, 1, 16, 1, 4, 12}};
    std::vector<Known> known;
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    // The two lists live outside the loop and are edited where they stand. Their addresses and
    // lengths often stay the same while the contents change, so neither could stand in for
    // comparing the members.
    for (int call = 0; call < 3000; ++call) {
        SCOPED_TRACE(call);
        switch (random() % 7) {
            case 0:  // the same lists again
                break;
            case 1:
                if (!bindings.empty()) {
                    // Either the binding number or the stride is overwritten, and one time in
                    // three the input rate too. The new value may equal the old one, in which case
                    // the lists count as unchanged.
                    PicaNriPackedVertexBinding& binding = bindings[random() % bindings.size()];
                    (random() % 2 == 0 ? binding.binding : binding.stride) = small();
                    if (random() % 3 == 0) {
                        binding.inputRate = static_cast<std::uint8_t>(small());
                    }
                }
                break;
            case 2:
                if (!attributes.empty()) {
                    PicaNriPackedVertexAttribute& attribute = attributes[random() % attributes.size()];
                    // Only one member changes per call, so a comparison that left a member out
                    // would return the previous layout for a list that is new.
                    switch (random() % 6) {
                        case 0:
                            attribute.location = small();
                            break;
                        case 1:
                            attribute.binding = small();
                            break;
                        case 2:
                            attribute.offset = small();
                            break;
                        case 3:
                            attribute.componentType = static_cast<std::uint8_t>(small());
                            break;
                        case 4:
                            attribute.componentCount = static_cast<std::uint8_t>(small());
                            break;
                        default:
                            attribute.sourceOffset = small();
                            break;
                    }
                }
                break;
            case 3: {  // equal members, other bytes between them
                // The lists stay equal member by member while their raw bytes may differ, so the
                // call must return the layout it returned before. Comparing or hashing whole
                // elements as bytes would create a second one.
                const auto fill = static_cast<unsigned char>(random());
                for (auto& binding : bindings) {
                    binding = WithRoomFilled(binding, fill);
                }
                for (auto& attribute : attributes) {
                    attribute = WithRoomFilled(attribute, fill);
                }
                break;
            }
            case 4:
                // The two lists grow or shrink independently, so one may be empty while the other
                // is not, and attributes may name bindings that are not in the list.
                if (random() % 2 == 0) {
                    bindings.push_back({small(), small(), 0});
                } else if (!bindings.empty()) {
                    bindings.pop_back();
                }
                if (random() % 2 == 0) {
                    attributes.push_back({small(), small(), small(), 3, 4, small()});
                } else if (!attributes.empty()) {
                    attributes.pop_back();
                }
                break;
            case 5:
                // The lists are emptied only on one in eight of these calls, about one call in 56
                // overall. More often would keep the lists too short to reach many new
                // combinations.
                if (random() % 8 == 0) {
                    bindings.clear();
                    attributes.clear();
                }
                break;
            default:
                if (!known.empty()) {
                    const Known& again = known[random() % known.size()];
                    // The contents are copied into the existing lists. An old combination thus
                    // comes back after others were resolved, and has to be found in the catalog
                    // rather than as the last layout used.
                    bindings.assign(again.bindings.begin(), again.bindings.end());
                    attributes.assign(again.attributes.begin(), again.attributes.end());
                }
                break;
        }
        // The catalog is called directly, without Record. Empty lists get a layout here, whereas
        // Record refuses a draw without packed attributes.
        const PicaResolvedVertexLayout* layout = frame.ResolveVertexLayout(bindings, attributes);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->bindings, bindings);
        EXPECT_EQ(layout->attributes, attributes);
        const auto same = std::find_if(known.begin(), known.end(), [&](const Known& entry) {
            return entry.bindings == bindings && entry.attributes == attributes;
        });
        // Equal members must give the very same address. Unknown members must give an address that
        // no earlier entry has, which also shows that entries are not reused for other contents.
        if (same != known.end()) {
            EXPECT_EQ(layout, same->layout);
        } else {
            EXPECT_TRUE(
                std::none_of(known.begin(), known.end(), [&](const Known& entry) { return entry.layout == layout; }));
            known.push_back({bindings, attributes, layout});
        }
    }
    EXPECT_EQ(frame.Stats().vertexLayoutCatalogEntries, known.size());
    // Guards the test itself: if a change to the mix above left the loop circling among a few
    // lists, the other checks would still pass while proving little.
    EXPECT_GT(known.size(), 100u) << "the changes must keep reaching lists not seen before";
}

TEST(PicaSceneFrameTest, CanonicalCountsAgreeWithPlainSetsOfTheFramesIdentities) {
    std::mt19937 random(1991);
    // The fixture outlives the frames, so the identities of one frame's last draw are still set
    // when the next frame begins. That is the case in which a remembered last value could wrongly
    // suppress a count.
    SceneDrawFixture fixture;
    PicaSceneFrame frame;
    for (std::uint64_t f = 1; f <= 6; ++f) {
        frame.BeginFrame(0, f);
        // The sets are new for each frame, matching counts that start again at BeginFrame.
        std::set<std::uint64_t> pipelines;
        std::set<std::uint64_t> registers;
        for (int d = 0; d < 50; ++d) {
            // Runs, as consecutive draws of one material are, and the first draw of a frame as the last one.
            if (!(d == 0 && f > 1) && random() % 3 == 0) {
                // New values are 0 to 3 for the pipeline and 0 to 5 for the register state, picked
                // independently. Runs of one can therefore go on while the other changes.
                fixture.desc.canonicalIdentity.pipeline = random() % 4;
                fixture.desc.canonicalIdentity.full_register_state = random() % 6;
            }
            ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
            // Zero is left out of the sets just as the frame leaves it out. For pipelines 2, 0, 2
            // the expected count is 1 after each of the three draws.
            if (fixture.desc.canonicalIdentity.pipeline != 0) {
                pipelines.insert(fixture.desc.canonicalIdentity.pipeline);
            }
            if (fixture.desc.canonicalIdentity.full_register_state != 0) {
                registers.insert(fixture.desc.canonicalIdentity.full_register_state);
            }
            // The counts are compared after every draw and not only at the end, so a value counted
            // late or twice is reported at the draw where it happened.
            ASSERT_EQ(frame.Stats().canonicalPipelineEntries, pipelines.size()) << "frame " << f << " draw " << d;
            ASSERT_EQ(frame.Stats().canonicalFullRegisterStateEntries, registers.size())
                << "frame " << f << " draw " << d;
        }
    }
}

// The classification counts are those of the frame's records as they stand: across refused draws, slots
// refilled by later frames, frames of other sizes and a reset.
TEST(PicaSceneFrameTest, ClassificationCountsAreThoseOfTheFramesRecords) {
    std::mt19937 random(2027);
    SceneDrawFixture fixture;
    PicaSceneFrame frame;
    // Counts the frame's records afresh and compares the result with Stats. It holds at any
    // moment, also between frames, because it relies only on what Draws returns.
    const auto expectCounts = [&](const char* when, std::uint64_t f) {
        std::array<std::uint32_t, 5> domains{};  // by value, the last for any other
        std::array<std::uint32_t, 6> layers{};
        std::array<std::uint32_t, 5> provenances{};
        std::uint32_t gpuTargets = 0;
        for (const PicaResolvedDrawRecord& draw : frame.Draws()) {
            // Values beyond the known ones share the last bucket, so a domain of 5 goes to index
            // 4. That bucket is not compared with any counter, but it keeps the index within the
            // array.
            ++domains[std::min<std::size_t>(draw.domain, 4)];
            ++layers[std::min<std::size_t>(draw.layer, 5)];
            ++provenances[std::min<std::size_t>(draw.provenance, 4)];
            // The record itself is asked whether its resources are present, so the expected number
            // follows the same rule as the type and is not restated here.
            gpuTargets += draw.resolvedRenderTargetState.GpuResourcesPresent() ? 1 : 0;
        }
        const auto stats = frame.Stats();
        const auto records = static_cast<std::uint32_t>(frame.Draws().size());
        SCOPED_TRACE(std::string(when) + ", frame " + std::to_string(f));
        EXPECT_EQ(stats.unknownDomainDraws, domains[0]);
        EXPECT_EQ(stats.sceneDomainDraws, domains[1]);
        EXPECT_EQ(stats.uiDomainDraws, domains[2]);
        EXPECT_EQ(stats.otherDomainDraws, domains[3]);
        EXPECT_EQ(stats.unknownLayerDraws, layers[0]);
        EXPECT_EQ(stats.opaqueWorldLayerDraws, layers[1]);
        EXPECT_EQ(stats.transparentWorldLayerDraws, layers[2]);
        EXPECT_EQ(stats.atmosphereLayerDraws, layers[3]);
        EXPECT_EQ(stats.uiLayerDraws, layers[4]);
        EXPECT_EQ(stats.unknownProvenanceDraws, provenances[0]);
        EXPECT_EQ(stats.nativeModelPassProvenanceDraws, provenances[1]);
        EXPECT_EQ(stats.nativeControlFlowProvenanceDraws, provenances[2]);
        EXPECT_EQ(stats.nativeUiLifecycleProvenanceDraws, provenances[3]);
        // A record is made only from resolved states.
        EXPECT_EQ(stats.resolvedRasterStates, records);
        EXPECT_EQ(stats.resolvedRenderTargetStates, records);
        EXPECT_EQ(stats.resolvedMaterialStates, records);
        EXPECT_EQ(stats.resolvedRenderTargetGpuResources, gpuTargets);
    };
    // A copy of the fixture's state with a color and a depth resource filled in. It is kept apart
    // because the loop changes the fixture's own state and needs a complete one to start from each
    // time.
    PicaResolvedRenderTargetState withResources = fixture.desc.resolvedRenderTargetState;
    withResources.color = {FakeImage(0x7000), 3, 400, 240, 37, 1};
    withResources.depth = {FakeImage(0x7100), 4, 400, 240, 129, 1};
    for (std::uint64_t f = 1; f <= 8; ++f) {
        // The reset falls between two frames that have draws, and the counts are checked before
        // the next BeginFrame, so Reset alone has to bring them in line with the records.
        if (f == 5) {
            frame.Reset();
            expectCounts("after the reset", f);
        }
        frame.BeginFrame(0, f);
        expectCounts("at the frame's start", f);
        // Between 0 and 39 draws are tried, so a short frame may follow a long one. Counts that
        // still included records of the longer frame would then be too high.
        const int draws = static_cast<int>(random() % 40);
        for (int d = 0; d < draws; ++d) {
            // The ranges go past the named values on purpose: domains up to 5, layers up to 6 and
            // provenances up to 5. Such draws are recorded, but add to none of the compared
            // classification counters.
            fixture.desc.domain = static_cast<std::uint8_t>(random() % 6);
            fixture.desc.layer = static_cast<std::uint8_t>(random() % 7);
            fixture.desc.provenance = static_cast<std::uint8_t>(random() % 6);
            // The complete state is put back before each draw, since the next step may have
            // cleared the depth generation of the previous one.
            fixture.desc.resolvedRenderTargetState = withResources;
            if (random() % 3 == 0) {
                fixture.desc.resolvedRenderTargetState.depth.generation = 0;
            }
            // A refused draw carries a classification like any other. If it were counted before
            // the geometry check failed, the totals would exceed the records.
            const bool refused = random() % 5 == 0;
            const std::uint32_t elements = fixture.desc.elementCount;
            if (refused) {
                fixture.desc.elementCount = 0;
            }
            ASSERT_EQ(frame.Record(fixture.desc), refused ? Status::InvalidGeometry : Status::Recorded);
            // The fixture is used again for the next draw, which would also be refused if the
            // element count stayed 0.
            fixture.desc.elementCount = elements;
        }
        expectCounts("after the frame's draws", f);
    }
}

TEST(PicaSceneFrameTest, AccessorEdgeCases) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    SceneDrawFixture onTarget;
    SceneDrawFixture onZero(2);
    // A scene draw is really recorded with address 0, and the query for 0 still answers false.
    // Address 0 therefore means no color target and does not match such draws.
    onZero.desc.resolvedRenderTargetState.colorPhysicalAddress = 0;
    SceneDrawFixture uiDraw(3);
    uiDraw.desc.domain = 2;
    uiDraw.desc.resolvedRenderTargetState.colorPhysicalAddress = 0x1F000000;
    for (SceneDrawFixture* fixture : {&onTarget, &onZero, &uiDraw}) {
        ASSERT_EQ(frame.Record(fixture->desc), Status::Recorded);
    }
    EXPECT_TRUE(frame.HasSceneDrawOnColorTarget(0x18000000));
    EXPECT_FALSE(frame.HasSceneDrawOnColorTarget(0));
    EXPECT_FALSE(frame.HasSceneDrawOnColorTarget(0x1F000000));  // only scene-domain draws count

    // A copy is changed, so the frame's own record keeps its range and still gives one binding
    // afterwards.
    PicaResolvedDrawRecord outside = frame.Draws()[2];
    // The three draws have one binding each, so the valid indices are 0 to 2. A start of 2 with a
    // count of 2 would end at 4, and the result is empty rather than cut down to the one binding
    // that exists.
    outside.firstVertexBinding = 2;
    outside.vertexBindingCount = 2;
    EXPECT_TRUE(frame.VertexBindings(outside).empty());
    // Even with nothing to read, a start of 4 lies beyond the end at 3 and gives an empty range.
    outside.firstVertexBinding = 4;
    outside.vertexBindingCount = 0;
    EXPECT_TRUE(frame.VertexBindings(outside).empty());
    EXPECT_EQ(frame.VertexBindings(frame.Draws()[2]).size(), 1u);
    // There are three draws, so index 3 is one past the last. The query answers false instead of
    // reading a record.
    EXPECT_FALSE(frame.DirectionalShadowCaster(3));

    const PicaResolvedDrawStreamView stream = frame.ResolvedDrawStream();
    EXPECT_EQ(stream.version, 9u);
    EXPECT_EQ(stream.frameId, 1u);
    EXPECT_EQ(stream.drawCount, 3u);
    EXPECT_TRUE(PicaResolvedDrawStreamAcceptable(stream));
    PicaResolvedDrawStreamView truncated = stream;
    // The third draw's binding has index 2, which needs three bindings in the stream. With a count
    // of 2 the view no longer covers its own records and is refused.
    truncated.vertexBindingCount = 2;
    EXPECT_FALSE(PicaResolvedDrawStreamAcceptable(truncated));
    PicaResolvedDrawStreamView otherVersion = stream;
    otherVersion.version = 8;
    EXPECT_FALSE(PicaResolvedDrawStreamAcceptable(otherVersion));
}

TEST(PicaSceneFrameTest, TemporalSampleIsKeptOnlyWhenAvailable) {
    PicaSceneFrame frame;
    // A frame that has not begun already has usable values, a multiplier and an alpha of 1, so
    // readers need no special case for a missing sample.
    EXPECT_EQ(frame.TemporalSample().multiplier, 1);
    EXPECT_FLOAT_EQ(frame.TemporalSample().alpha, 1.0f);
    PicaFrameCompositionPolicy policy;
    policy.multiplier = 1;  // mode 0: one image per source frame
    // The three whole numbers are all different, so a mix-up between them would show. The middle
    // one, 2, is read back below as currentSource.
    const PicaFrameTemporalSample sample = Frelk::Wexor::BuildNativeFrameTemporalSample(
        policy, PicaFrameTemporalSampleKind::Direct, 1, 2, 3, 1.0f, 1.0f / 30.0f);
    ASSERT_TRUE(sample.Available());
    EXPECT_FALSE(frame.SetTemporalSample(sample));  // no active frame
    frame.BeginFrame(0, 1);
    EXPECT_FLOAT_EQ(frame.TemporalSample().presentationInterval, 1.0f);
    ASSERT_TRUE(frame.SetTemporalSample(sample));
    PicaFrameTemporalSample unavailable = sample;
    // Clearing the schema is enough to make an otherwise complete sample unavailable. It is
    // refused, and the sample set before it stays in place with its schema and source.
    unavailable.schema = 0;
    EXPECT_FALSE(frame.SetTemporalSample(unavailable));
    EXPECT_EQ(frame.TemporalSample().schema, 1u);
    EXPECT_EQ(frame.TemporalSample().currentSource, 2u);
    EXPECT_EQ(frame.Stats().temporalSampleValid, 1);
    // A new frame does not inherit the sample. Its source is back to 0 and the valid flag is
    // cleared until SetTemporalSample succeeds again.
    frame.BeginFrame(1, 2);
    EXPECT_EQ(frame.TemporalSample().currentSource, 0u);
    EXPECT_EQ(frame.Stats().temporalSampleValid, 0);
}

// A vertex program whose layout has the transform and view-vector capabilities, over a block with an
// invertible camera, in a perspective draw that is eligible: a directional shadow caster.
SceneDrawFixture& MakeCaster(SceneDrawFixture& fixture, bool litReceiver) {
    // The layout and the uniform bytes are edited in place and Bind is not called, so the caller
    // has to bind the fixture before recording it. The test below does so in its loop.
    PicaVertexShaderHookLayout& hooks = fixture.desc.vertexHookLayout;
    hooks.flags = kPicaVertexHookTransform | kPicaVertexHookViewVector;
    // The pairs 0 4, 4 3 and 7 3 match the register rows written below: four from 0, three from 4
    // and three from 7. Numbers and rows have to be changed together.
    hooks.transform = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    const auto reg = [&](std::size_t r, std::array<float, 4> v) {
        // Registers start at byte 80 and take 16 bytes each, so register 80 fills bytes 1360 to
        // 1375. Nothing checks the length here; the block must hold at least 1376 bytes when a lit
        // receiver is asked for.
        std::memcpy(fixture.vertexUniforms.data() + 80 + 16 * r, v.data(), 16);
    };
    for (std::size_t row = 0; row < 4; ++row) {
        // The rows are (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, -1) and (0, 0, 1, 0). The lower right
        // block has determinant 1 * 0 - (-1) * 1 = 1, so the matrix can be inverted, and the last
        // row takes its result from z as a perspective projection does.
        reg(row, {row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row >= 2 ? 1.0f : 0.0f, row == 2 ? -1.0f : 0.0f});
    }
    for (std::size_t row = 0; row < 3; ++row) {
        // Both three-row matrices are the identity without translation, so they add nothing that
        // could make the camera impossible to invert.
        reg(4 + row, {row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f, 0.0f});
        reg(7 + row, {row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f, 0.0f});
    }
    if (litReceiver) {
        // Booleans are single bits, eight to a byte: number 9 is bit 1 of byte 1, which is the
        // value 2.
        fixture.vertexUniforms[1] = 0x02;  // boolean 9
        reg(80, {0.0f, -1.0f, 0.0f, 0.0f});
    }
    // Both flags are needed. The test below clears one of them in each of two draws, and neither
    // draw is a caster.
    fixture.desc.directionalShadowEligible = true;
    fixture.desc.perspective = true;
    return fixture;
}

TEST(PicaSceneFrameTest, DirectionalShadowCastersAndTheirCounters) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    SceneDrawFixture lit(1);
    MakeCaster(lit, true);
    SceneDrawFixture unlit(2);
    MakeCaster(unlit, false);
    // One added space makes a new text, so the draw needs another key as well. Under the old key
    // it would be refused as a conflict.
    unlit.vertexSource += " ";  // its own program, with its own layout
    unlit.desc.vertexShaderKey = 21;
    // The size has to follow the longer text. Otherwise the layout would not be valid for it and
    // would not be adopted, and the draw would have no decoded transform.
    unlit.desc.vertexHookLayout.source_size = unlit.vertexSource.size();
    SceneDrawFixture notEligible(3);
    MakeCaster(notEligible, true);
    notEligible.desc.directionalShadowEligible = false;
    SceneDrawFixture flat(4);
    MakeCaster(flat, true);
    flat.desc.perspective = false;
    // The order of recording gives the indices used below: 0 lit, 1 unlit, 2 not eligible, 3 flat.
    for (SceneDrawFixture* fixture : {&lit, &unlit, &notEligible, &flat}) {
        ASSERT_EQ(frame.Record(fixture->Bind()), Status::Recorded);
    }
    EXPECT_TRUE(frame.DirectionalShadowCaster(0));
    EXPECT_TRUE(frame.DirectionalShadowCaster(1));
    EXPECT_FALSE(frame.DirectionalShadowCaster(2));
    EXPECT_FALSE(frame.DirectionalShadowCaster(3));
    const auto stats = frame.Stats();
    // Lighting does not decide whether a draw casts: lit and unlit both count as casters, and only
    // the first also counts as having a lit receiver.
    EXPECT_EQ(stats.shadowCasters, 2u);
    EXPECT_EQ(stats.shadowCastersWithLitReceivers, 1u);
    // All four draws have a decoded transform, whether or not they cast. None was given previous
    // uniforms, so the count of previous transforms stays 0.
    EXPECT_EQ(stats.nativeTransformStates, 4u);
    EXPECT_EQ(stats.previousNativeTransformStates, 0u);
    EXPECT_EQ(stats.canonicalPipelineEntries, 4u);
    EXPECT_EQ(stats.canonicalFullRegisterStateEntries, 4u);
    EXPECT_TRUE(frame.Draws()[0].nativeVertexState.viewInverseValid);
}

TEST(PicaSceneFrameTest, StatisticsAreReportedUnderTheirKeys) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    SceneDrawFixture scene(1);
    SceneDrawFixture other(2);
    // The second draw differs in all three classifications, so each counter read below can be
    // traced to one of the two recorded draws.
    other.desc.domain = 3;
    other.desc.layer = 4;
    other.desc.provenance = 3;
    for (SceneDrawFixture* fixture : {&scene, &other}) {
        ASSERT_EQ(frame.Record(fixture->desc), Status::Recorded);
    }
    SceneDrawFixture refused(3);
    // This draw adds to the rejected count only. The total of 2 below shows that it is not among
    // the recorded ones.
    refused.desc.elementCount = 0;
    EXPECT_EQ(frame.Record(refused.desc), Status::InvalidGeometry);
    const auto entries = PicaSceneFrameStatsEntries(frame.Stats());
    // The list fixes the names, their number and their order. A key added, renamed or moved in the
    // report has to be changed here too.
    const char* const keys[] = {
        "pica_scene_frame_draw_count",
        "pica_scene_frame_temporal_sample_count",
        "pica_scene_frame_synthetic_temporal_sample_count",
        "pica_scene_frame_temporal_sample_multiplier",
        "pica_scene_frame_temporal_sample_ordinal",
        "pica_scene_frame_scene_domain_draw_count",
        "pica_scene_frame_ui_domain_draw_count",
        "pica_scene_frame_unknown_domain_draw_count",
        "pica_scene_frame_opaque_world_layer_draw_count",
        "pica_scene_frame_transparent_world_layer_draw_count",
        "pica_scene_frame_atmosphere_layer_draw_count",
        "pica_scene_frame_ui_layer_draw_count",
        "pica_scene_frame_unknown_layer_draw_count",
        "pica_scene_frame_native_qmd_pass_provenance_draw_count",
        "pica_scene_frame_native_control_flow_provenance_draw_count",
        "pica_scene_frame_native_ui_lifecycle_provenance_draw_count",
        "pica_scene_frame_unknown_provenance_draw_count",
        "pica_scene_frame_resolved_raster_state_count",
        "pica_scene_frame_resolved_render_target_state_count",
        "pica_scene_frame_resolved_render_target_gpu_resource_count",
        "pica_scene_frame_resolved_material_state_count",
        "pica_scene_frame_native_lighting_state_count",
        "pica_scene_frame_native_fragment_lighting_state_count",
        "pica_scene_frame_native_fragment_lighting_enabled_draw_count",
        "pica_scene_frame_native_fog_state_count",
        "pica_scene_frame_native_transform_state_count",
        "pica_scene_frame_previous_native_transform_state_count",
        "pica_scene_frame_native_skeleton_state_count",
        "pica_scene_frame_previous_native_skeleton_state_count",
        "pica_scene_frame_rejected_draw_count",
        "pica_scene_frame_bound_texture_count",
        "pica_scene_frame_shader_catalog_entries",
        "pica_scene_frame_vertex_layout_catalog_entries",
        "pica_scene_frame_canonical_pipeline_entries",
        "pica_scene_frame_canonical_full_register_state_entries",
    };
    // This check ends the test when it fails, because the loop below uses the same index for both
    // lists and would run past the end of the shorter one.
    ASSERT_EQ(entries.size(), std::size(keys));
    std::map<std::string, std::uint64_t> values;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].first, keys[i]);
        // Looking up a name that is not in the map would insert it with the value 0. The checks
        // below that expect 0 therefore depend on the loop having compared every key.
        values[std::string(entries[i].first)] = entries[i].second;
    }
    // The "other" domain has no key; its draw counts only in the total, its layer and provenance.
    EXPECT_EQ(values["pica_scene_frame_draw_count"], 2u);
    EXPECT_EQ(values["pica_scene_frame_scene_domain_draw_count"], 1u);
    EXPECT_EQ(values["pica_scene_frame_unknown_domain_draw_count"], 0u);
    EXPECT_EQ(values["pica_scene_frame_ui_layer_draw_count"], 1u);
    EXPECT_EQ(values["pica_scene_frame_native_ui_lifecycle_provenance_draw_count"], 1u);
    EXPECT_EQ(values["pica_scene_frame_rejected_draw_count"], 1u);
    // Both draws have a resolved render target state but no GPU resources behind it, and the two
    // facts are counted separately.
    EXPECT_EQ(values["pica_scene_frame_resolved_render_target_gpu_resource_count"], 0u);
    EXPECT_EQ(values["pica_scene_frame_native_fog_state_count"], 2u);
    // No temporal sample was set in this frame, so the default multiplier of 1 is reported.
    EXPECT_EQ(values["pica_scene_frame_temporal_sample_multiplier"], 1u);
    // The count still exists in the statistics themselves; it is only absent from the reported
    // entries.
    EXPECT_EQ(frame.Stats().otherDomainDraws, 1u);
}

}  // namespace
