// The variant request loader over hand-made recordings: what it accepts, what it skips, the torn last
// line it tolerates, and the message of every refusal, with the caller's session left as it was.
#include "frelk/wexor/shaders/PicaVariantRequestSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "tests/frelk/wexor/shaders/support/VariantRequestFixtures.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// The smallest recording the loader accepts. Its flag is true, and AcceptedRecordings checks that
// this value reaches the session.
const std::string kHeader =
    R"({"face_normal_guide":true,"format":"wexor_pica_variant_requests_v1","record":"session"})";

// dump() without an indent gives one line with no line feed; Lines adds that.
std::string EffectsLine(std::uint32_t id, const EffectsSettings& effects = {}) {
    const json line = {{"record", "effects"}, {"id", id}, {"graphics", EncodePicaVariantEffects(effects, {})}};
    return line.dump();
}

// The effects argument is the id the request refers to, so the recording loads only if an
// EffectsLine of the same id comes earlier. The witness is made from the very request that is
// encoded.
std::string RequestLine(std::uint32_t effects, std::uint64_t pipeline = 1) {
    const PicaShaderPipelineRequest request = Testing::VariantRequest();
    return EncodePicaVariantRequest(pipeline, effects, 1, request,
                                    WitnessPicaVariantRequest(request, Testing::VariantResult()))
        .dump();
}

// An effects line of default effects whose "id" is the value, or has none for null.
std::string WithId(const json& id) {
    json line = json::parse(EffectsLine(1));
    if (id.is_null()) {
        // The key is removed rather than set to null, since the case expects the message for a key
        // that is not found.
        line.erase("id");
    } else {
        // The JSON type is kept: "1" goes in as a string, -1 as a negative number.
        line["id"] = id;
    }
    return line.dump();
}

// Ends every line with a line feed, the last one too, so a torn last line without one is appended
// outside this call. An empty string in the list becomes an empty line.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class PicaVariantRequestLoaderTest : public ::testing::Test {
protected:
    // Loads the text into a session that already holds one request; on failure that session must stay.
    bool Load(const std::string& text, std::string* error) {
        Testing::WriteVariantText(path_, text);
        // A fresh session for each case, marked by one planted request with a recognisable
        // pipeline_id. A loader that cleared or filled the session before it found the fault would
        // lose the mark.
        session_ = {};
        session_.requests.resize(1);
        session_.requests[0].pipeline_id = 0x5E5E;
        const bool loaded = LoadPicaVariantRequests(path_, session_, error);
        if (!loaded) {
            EXPECT_EQ(session_.requests.size(), 1u);
            EXPECT_EQ(session_.requests[0].pipeline_id, 0x5E5Eu);
            // A caller may pass no error string; the refusal must be the same then.
            EXPECT_FALSE(LoadPicaVariantRequests(path_, session_, nullptr));
        }
        return loaded;
    }

    // Must stay above path_, whose initialiser calls dir_.Path(): members are initialised in
    // declaration order.
    vuri_test::TempDir dir_;
    std::filesystem::path path_ = dir_.Path() / "requests.jsonl";
    PicaVariantRequestSession session_;
};

TEST_F(PicaVariantRequestLoaderTest, AcceptedRecordings) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t effects;
        // The request planted by Load is not counted, so a recording without requests must bring
        // the number from 1 down to 0.
        std::size_t requests;
    };
    const std::string request = RequestLine(1);
    // The first torn case stops halfway through a second request and keeps the whole one before
    // it; the second has only a 40-character stump, ended by a line feed, and keeps none.
    const Case cases[] = {
        {"header only", Lines({kHeader}), 0, 0},
        {"header without a final line feed", kHeader, 0, 0},
        {"effects and requests", Lines({kHeader, EffectsLine(1), request, RequestLine(1, 2)}), 1, 2},
        {"a torn last line", Lines({kHeader, EffectsLine(1), request}) + request.substr(0, request.size() / 2), 1, 1},
        {"a torn last line with its line feed", Lines({kHeader, EffectsLine(1), request.substr(0, 40)}), 1, 0},
        {"an empty last line", Lines({kHeader, ""}), 0, 0},
        {"other records are skipped after the header",
         Lines({kHeader, R"({"record":"later"})", R"({"no_record":1})", EffectsLine(1), request}), 1, 1},
        {"a later header", Lines({kHeader, EffectsLine(1), request, kHeader}), 1, 1},
        {"effects ids in any order", Lines({kHeader, EffectsLine(7), RequestLine(7)}), 1, 1},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(Load(c.text, &error)) << c.name << ": " << error;
        EXPECT_TRUE(session_.face_normal_guide) << c.name;
        EXPECT_EQ(session_.effects_by_id.size(), c.effects) << c.name;
        EXPECT_EQ(session_.requests.size(), c.requests) << c.name;
    }
}

TEST_F(PicaVariantRequestLoaderTest, ALaterEffectsRecordOfAnIdReplacesTheEarlier) {
    EffectsSettings later;
    later.AO.Mode = AmbientOcclusionMode::MXAO;
    std::string error;
    // Both effects lines carry id 1, so the map must hold one entry, with the Mode of the second
    // line.
    ASSERT_TRUE(Load(Lines({kHeader, EffectsLine(1), EffectsLine(1, later), RequestLine(1)}), &error)) << error;
    ASSERT_EQ(session_.effects_by_id.size(), 1u);
    EXPECT_EQ(session_.effects_by_id.at(1).AO.Mode, AmbientOcclusionMode::MXAO);
}

TEST_F(PicaVariantRequestLoaderTest, RefusedRecordingsNameTheFileAndTheLine) {
    const std::string p = path_.string();
    const std::string request = RequestLine(1);
    // Edits a parsed valid line, so the schema version is the one thing that differs from an
    // accepted record.
    json newer = json::parse(EffectsLine(1));
    newer["graphics"]["SchemaVersion"] = 16;
    json bad_request = json::parse(request);
    bad_request["draw"]["layer"] = 300;
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"an empty file", "", p + ": empty variant request recording"},
        {"no header", Lines({R"({"record":"later"})"}), p + ": variant requests lack a session header"},
        {"a record before the header", Lines({EffectsLine(1), kHeader}),
         p + ": variant requests lack a session header"},
        {"no record name before the header", Lines({"{}", kHeader}), p + ": variant requests lack a session header"},
        {"another format", Lines({R"({"format":"wexor_pica_variant_requests_v2","record":"session"})"}),
         p + ": unsupported variant request format"},
        {"a torn line followed by another", Lines({kHeader, EffectsLine(1), request.substr(0, 30), request}),
         p + ":3: invalid JSON"},
        {"an empty line in the middle", Lines({kHeader, "", EffectsLine(1)}), p + ":2: invalid JSON"},
        {"unknown effects", Lines({kHeader, EffectsLine(1), RequestLine(2)}),
         p + ":3: request references unknown effects"},
        {"effects defined after the request", Lines({kHeader, request, EffectsLine(1)}),
         p + ":2: request references unknown effects"},
        {"a request that does not decode", Lines({kHeader, EffectsLine(1), bad_request.dump()}),
         p + ":3: invalid variant request record: layer is out of range"},
        {"effects of a newer schema", Lines({kHeader, newer.dump()}),
         p + ":2: recorded effects use a future settings schema"},
        {"a line that is not an object", Lines({kHeader, "[1,2]"}),
         p + ":2: [json.exception.type_error.306] cannot use value() with array"},
        {"a record name that is not a string", Lines({kHeader, R"({"record":5})"}),
         p + ":2: [json.exception.type_error.302] type must be string, but is number"},
        {"a header without its flag", Lines({R"({"format":"wexor_pica_variant_requests_v1","record":"session"})"}),
         p + ":1: [json.exception.out_of_range.403] key 'face_normal_guide' not found"},
        {"a flag that is not a boolean",
         Lines({R"({"face_normal_guide":1,"format":"wexor_pica_variant_requests_v1","record":"session"})"}),
         p + ":1: [json.exception.type_error.302] type must be boolean, but is number"},
        {"effects without graphics", Lines({kHeader, R"({"id":1,"record":"effects"})"}),
         p + ":2: [json.exception.out_of_range.403] key 'graphics' not found"},
        {"graphics that are not an object", Lines({kHeader, R"({"graphics":[],"id":1,"record":"effects"})"}),
         p + ":2: [json.exception.type_error.304] cannot use at() with array"},
        {"effects without an id", Lines({kHeader, WithId(nullptr)}),
         p + ":2: [json.exception.out_of_range.403] key 'id' not found"},
        {"an id that is not a number", Lines({kHeader, WithId("1")}),
         p + ":2: [json.exception.type_error.302] type must be number, but is string"},
        {"an id beyond 32 bits", Lines({kHeader, WithId(4294967296ull)}), p + ":2: id is out of range"},
        {"a negative id", Lines({kHeader, WithId(-1)}), p + ":2: id is out of range"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Load(c.text, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // Load writes its file before reading it, so the missing path goes to the loader directly.
    std::string error;
    EXPECT_FALSE(LoadPicaVariantRequests(dir_.Path() / "missing.jsonl", session_, &error));
    EXPECT_EQ(error, "cannot read " + (dir_.Path() / "missing.jsonl").string());
}

}  // namespace
}  // namespace Frelk::Wexor
