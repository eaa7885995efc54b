// The variant request recorder: which observations write a line, what the lines hold (checked by
// Python's json as the oracle of the compact, key-sorted form), restarts and a path it cannot write.
#include "frelk/wexor/shaders/PicaVariantRequestRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaVariantRequestRecord.h"
#include "frelk/wexor/shaders/PicaVariantRequestSession.h"
#include "tests/frelk/wexor/shaders/support/VariantRequestFixtures.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using testing::ElementsAre;

// Drives a recorder through sequences of observations and reads back the JSON lines it leaves on
// disk. A recording opens with this session line; each distinct set of effects then gets one
// numbered line, and each new request key one line that refers to such a number. The tests pin
// what makes a key new and when settings are encoded again or answered from memory. They also
// cover starting over, paths that cannot be opened, and loading the result into a session.
constexpr const char* kHeader =
    R"({"face_normal_guide":false,"format":"wexor_pica_variant_requests_v1","record":"session"})";

// Gives each test a recorder already writing to a file in its own directory. Members are destroyed
// in reverse order, so the recorder goes before the directory that holds its file.
class PicaVariantRequestRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Text beyond ASCII and a control character, which both writers must escape alike.
        graphics_.TexturePacks.Vavare.LoadDirectory = "Textures/caf\xc3\xa9\t\x01";
        path_ = dir_.Path() / "requests.jsonl";
        std::string error;
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // recorder that did not open.
        ASSERT_TRUE(recorder_.Configure(path_, &error)) << error;
    }

    // Fills in the graphics settings and default ids, so that a test names just what it varies.
    // Two calls with the same arguments stand for the same draw seen twice.
    void Observe(const PicaShaderPipelineRequest& request, const PicaShaderPipelineResult& result,
                 const EffectsSettings& effects, std::uint64_t revision = 1, std::uint64_t pipeline = 0x77) {
        recorder_.Observe(pipeline, request, effects, graphics_, revision, result);
    }

    // Reads the file while the recorder still has it open, so finished lines must have reached the
    // disk by the time an observation returns. A line cut short would make the parse throw and
    // fail the test.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> kinds;
        for (const std::string& line : Testing::VariantLines(path_)) {
            kinds.push_back(json::parse(line).at("record").get<std::string>());
        }
        return kinds;
    }

    // Hands the whole recording to the checker and shows its output on failure. The quotes keep a
    // path with spaces in one argument.
    void ExpectPythonAccepts() const {
        const Testing::CheckerRun run = Testing::RunVariantRequestChecker("lines \"" + path_.string() + "\"");
        EXPECT_EQ(run.status, 0) << run.output;
    }

    vuri_test::TempDir dir_;
    std::filesystem::path path_;
    PicaVariantRequestRecorder recorder_;
    GraphicsSettings graphics_;
    EffectsSettings effects_;
};

// The effects line comes before the request, which refers to it by id; a reader going from top to
// bottom thus knows each id before it is used. The second, equal observation adds nothing.
TEST_F(PicaVariantRequestRecorderTest, AFreshRecordingWritesHeaderEffectsAndRequestOnce) {
    // The session line is there as soon as Configure returns, before anything has been observed.
    EXPECT_EQ(Testing::ReadVariantText(path_), std::string(kHeader) + "\n");
    const PicaShaderPipelineRequest request = Testing::VariantRequest();
    const PicaShaderPipelineResult result = Testing::VariantResult();
    Observe(request, result, effects_);
    Observe(request, result, effects_);
    EXPECT_THAT(Kinds(), ElementsAre("session", "effects", "request"));
    ExpectPythonAccepts();

    const std::vector<std::string> lines = Testing::VariantLines(path_);
    const json effects = json::parse(lines[1]);
    EXPECT_EQ(effects.at("id"), 1);
    EXPECT_EQ(effects.at("graphics"), EncodePicaVariantEffects(effects_, graphics_));
    // The arguments after the pipeline id are the effects id 1, the first one given out, and the
    // revision 1.
    const json expected = EncodePicaVariantRequest(0x77, 1, 1, request, WitnessPicaVariantRequest(request, result));
    EXPECT_EQ(json::parse(lines[2]), expected);
}

// The revision is part of the request key but not of the effects' identity, which goes by content.
// Three revisions with equal settings give three requests under id 1, and the changed mode then
// brings a new effects line with id 2.
TEST_F(PicaVariantRequestRecorderTest, ANewRevisionIsANewRequestUnderTheSameEffects) {
    const PicaShaderPipelineRequest request = Testing::VariantRequest();
    const PicaShaderPipelineResult result = Testing::VariantResult();
    Observe(request, result, effects_, 1);
    Observe(request, result, effects_, 2);
    // Another object of the same content is encoded again and shares the id.
    const EffectsSettings copy = effects_;
    Observe(request, result, copy, 3);
    EffectsSettings changed = effects_;
    changed.AO.Mode = AmbientOcclusionMode::GTAO;
    Observe(request, result, changed, 4);
    EXPECT_THAT(Kinds(), ElementsAre("session", "effects", "request", "request", "request", "effects", "request"));
    const std::vector<std::string> lines = Testing::VariantLines(path_);
    EXPECT_EQ(json::parse(lines[3]).at("effects"), 1);
    EXPECT_EQ(json::parse(lines[3]).at("revision"), 2);
    EXPECT_EQ(json::parse(lines[4]).at("effects"), 1);
    EXPECT_EQ(json::parse(lines[5]).at("id"), 2);
    EXPECT_EQ(json::parse(lines[6]).at("effects"), 2);
    ExpectPythonAccepts();
}

// Six different observations leave five request lines: the one that differs in the fragment's
// secondary hash and key alone is taken for a repeat of the first.
TEST_F(PicaVariantRequestRecorderTest, TheKeyTakesSourceIdsAndTheReflectionFlag) {
    const PicaShaderPipelineRequest request = Testing::VariantRequest();
    const PicaShaderPipelineResult result = Testing::VariantResult();
    Observe(request, result, effects_);
    PicaShaderPipelineResult other_hash = result;
    other_hash.fragment_identity.secondary_hash ^= 1;
    other_hash.fragment_key ^= 1;
    Observe(request, other_hash, effects_);  // the same key
    PicaShaderPipelineResult other_source = result;
    other_source.fragment_identity.source_id ^= 1;
    Observe(request, other_source, effects_);  // a new key

    PicaShaderPipelineRequest no_reflection = request;
    no_reflection.reflection_present = 0;
    no_reflection.reflection = {};
    // Copied from the request without a reflection, so both hold a zero pair and differ in the
    // presence flag alone. A key made of the values without the flag would merge them.
    PicaShaderPipelineRequest zero_reflection = no_reflection;
    zero_reflection.reflection_present = 1;
    Observe(no_reflection, result, effects_);
    Observe(zero_reflection, result, effects_);
    Observe(request, result, effects_, 1, 0x78);  // another pipeline id
    EXPECT_THAT(Kinds(), ElementsAre("session", "effects", "request", "request", "request", "request", "request"));
    ExpectPythonAccepts();
}

// The id is remembered by object and revision, without looking at the content again. Whoever edits
// settings in place must therefore pass a new revision, or the old id is returned, as the second
// call shows.
TEST_F(PicaVariantRequestRecorderTest, EffectsIdTrustsTheSameObjectAtTheSameRevision) {
    EffectsSettings effects;
    EXPECT_EQ(recorder_.EffectsId(effects, graphics_, 5), 1u);
    effects.AO.Mode = AmbientOcclusionMode::GTAO;  // edited in place without a new revision
    EXPECT_EQ(recorder_.EffectsId(effects, graphics_, 5), 1u);
    EXPECT_EQ(recorder_.EffectsId(effects, graphics_, 6), 2u);
    effects.AO.Mode = AmbientOcclusionMode::Off;
    // The mode is back at its first content, which is found among the effects already written: id
    // 1 again, and no third effects line.
    EXPECT_EQ(recorder_.EffectsId(effects, graphics_, 7), 1u);
    EXPECT_THAT(Kinds(), ElementsAre("session", "effects", "effects"));
}

// Draws alternating between effects objects are answered from the recent pairs; the recording equals,
// byte for byte, one in which every draw hands over an object the recorder has never seen (and so encodes
// its settings every time).
TEST_F(PicaVariantRequestRecorderTest, AlternatingEffectsObjectsRecordWhatFreshObjectsRecord) {
    EffectsSettings kinds[3];
    kinds[1].AO.Mode = AmbientOcclusionMode::GTAO;
    kinds[2].AO.Mode = AmbientOcclusionMode::MXAO;
    const PicaShaderPipelineResult result = Testing::VariantResult();
    std::vector<PicaShaderPipelineRequest> requests;
    // The width runs from 100 to 106 and starts over, so the requests themselves repeat; the draw
    // number passed as pipeline id keeps their keys apart.
    for (std::uint16_t i = 0; i < 30; ++i) {
        PicaShaderPipelineRequest request = Testing::VariantRequest();
        request.framebuffer_width = static_cast<std::uint16_t>(100 + i % 7);
        requests.push_back(request);
    }
    // Draws 0 to 5 take the objects 0, 1, 2, 1, 0, 2, so neighbouring draws in this pattern use
    // different objects and remembering just the last one would not help.
    const auto pick = [](std::size_t draw) { return draw % 3 == 2 ? 2 : draw % 2; };

    const std::filesystem::path fresh_path = dir_.Path() / "fresh.jsonl";
    PicaVariantRequestRecorder fresh;
    std::string error;
    ASSERT_TRUE(fresh.Configure(fresh_path, &error)) << error;
    // Sized once for 3 frames of 30 draws and one more, 91 in all. Growing the vector or reusing
    // an element could hand the recorder an address it already knows at the same revision.
    std::vector<EffectsSettings> copies(3 * requests.size() + 1);  // every object used once, all alive
    // The second and third frame repeat the keys of the first, so both recorders have to recognise
    // them, whichever way they arrive at the effects id.
    for (int frame = 0; frame < 3; ++frame) {
        for (std::size_t draw = 0; draw < requests.size(); ++draw) {
            Observe(requests[draw], result, kinds[pick(draw)], 1, draw);
            EffectsSettings& copy = copies[frame * requests.size() + draw];
            copy = kinds[pick(draw)];
            fresh.Observe(draw, requests[draw], copy, graphics_, 1, result);
        }
    }
    // An object edited in place comes with a new revision: its new content is recorded.
    kinds[0].AO.Mode = AmbientOcclusionMode::CACAO;
    // The address is known from the frames above, but revision 2 makes the remembered answer
    // invalid and the settings are encoded again.
    Observe(requests[0], result, kinds[0], 2, 0);
    copies.back() = kinds[0];
    fresh.Observe(0, requests[0], copies.back(), graphics_, 2, result);

    const std::vector<std::string> lines = Testing::VariantLines(path_);
    EXPECT_EQ(lines, Testing::VariantLines(fresh_path));
    // The three starting contents and the edited one, each written once however many objects
    // carried it.
    EXPECT_THAT(Kinds(), testing::Contains("effects").Times(4));
    ExpectPythonAccepts();
}

// Configuring the same path again empties the file and also forgets the keys and effects already
// written. If they were kept, the observation below would count as a repeat and write nothing.
TEST_F(PicaVariantRequestRecorderTest, ConfiguringAgainStartsTheRecordingOver) {
    Observe(Testing::VariantRequest(), Testing::VariantResult(), effects_);
    std::string error;
    ASSERT_TRUE(recorder_.Configure(path_, &error)) << error;
    EXPECT_EQ(Testing::ReadVariantText(path_), std::string(kHeader) + "\n");
    Observe(Testing::VariantRequest(), Testing::VariantResult(), effects_);
    EXPECT_THAT(Kinds(), ElementsAre("session", "effects", "request"));
    EXPECT_EQ(json::parse(Testing::VariantLines(path_)[1]).at("id"), 1);
}

// A failed Configure also ends the recording that SetUp had started: later observations go
// nowhere, and the earlier file keeps its session line and gains nothing.
TEST_F(PicaVariantRequestRecorderTest, APathItCannotWriteLeavesItClosed) {
    std::string error;
    // A directory cannot be opened as a file for writing.
    EXPECT_FALSE(recorder_.Configure(dir_.Path(), &error));
    EXPECT_EQ(error, "cannot write variant requests to " + dir_.Path().string());
    // Missing parent directories are not created, and the error pointer may be null.
    EXPECT_FALSE(recorder_.Configure(dir_.Path() / "missing" / "requests.jsonl", nullptr));
    Observe(Testing::VariantRequest(), Testing::VariantResult(), effects_);  // closed: nothing, no crash
    EXPECT_EQ(Testing::ReadVariantText(path_), std::string(kHeader) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "missing"));

    PicaVariantRequestRecorder never_configured;
    // There is nothing to compare here; returning normally is the whole check.
    never_configured.Observe(1, Testing::VariantRequest(), effects_, graphics_, 1, Testing::VariantResult());
}

// The JSON library throws by default when it writes text that is not UTF-8. Here each of the two
// bad bytes becomes U+FFFD, the bytes EF BF BD, and the line is still recorded.
TEST_F(PicaVariantRequestRecorderTest, SettingsTextThatIsNotUtf8IsReplacedRatherThanThrown) {
    graphics_.TexturePacks.Vavare.DumpDirectory = "dump\xff\xfe";
    Observe(Testing::VariantRequest(), Testing::VariantResult(), effects_);
    EXPECT_THAT(Kinds(), ElementsAre("session", "effects", "request"));
    EXPECT_EQ(json::parse(Testing::VariantLines(path_)[1])["graphics"]["TexturePacks"]["Vavare"]["DumpDirectory"],
              "dump\xef\xbf\xbd\xef\xbf\xbd");
    ExpectPythonAccepts();
}

// Closes the circle from recorder to loader: ids, revisions and witnesses must survive the file,
// and the second request must point to the second effects.
TEST_F(PicaVariantRequestRecorderTest, TheLoaderReadsBackWhatWasRecorded) {
    const PicaShaderPipelineRequest request = Testing::VariantRequest();
    const PicaShaderPipelineResult result = Testing::VariantResult();
    EffectsSettings edited;
    edited.Toon.Mode = ToonMode::PicaMaterial;
    // The first rule stays at its defaults and the second gets an id, so both the length of the
    // list and its order have to come back.
    edited.Reflections.Materials.resize(2);
    edited.Reflections.Materials[1].RuleId = 9;
    Observe(request, result, effects_, 1);
    Observe(request, result, edited, 2, 0x99);

    PicaVariantRequestSession session;
    std::string error;
    ASSERT_TRUE(LoadPicaVariantRequests(path_, session, &error)) << error;
    EXPECT_FALSE(session.face_normal_guide);
    ASSERT_EQ(session.effects_by_id.size(), 2u);
    // Both sides are encoded with the same graphics settings, so a difference can come from the
    // effects alone.
    EXPECT_EQ(EncodePicaVariantEffects(session.effects_by_id.at(2), graphics_),
              EncodePicaVariantEffects(edited, graphics_));
    ASSERT_EQ(session.requests.size(), 2u);
    EXPECT_EQ(session.requests[1].pipeline_id, 0x99u);
    EXPECT_EQ(session.requests[1].effects, 2u);
    EXPECT_EQ(session.requests[1].revision, 2u);
    EXPECT_EQ(session.requests[1].witness, WitnessPicaVariantRequest(request, result));
    Testing::ExpectSameRecordedFields(session.requests[1].request, request);
}

}  // namespace
}  // namespace Frelk::Wexor
