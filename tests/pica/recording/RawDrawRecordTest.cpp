// Raw draw recordings: the word and id texts, content-addressed resources, the recorder's lines read back
// by the loader (and by Python's json), and the loader's refusals.

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/pica/recording/WexorPicaRawDraw.h"
#include "runtime/pica/recording/WexorPicaRawDrawRecorder.h"
#include "tests/pica/support/PicaTempFolder.h"

namespace {

using namespace WexorNativeGame;
using namespace WexorNativeGame::WexorPicaRawDrawCodec;
using nlohmann::json;

// Turns the outcome of a call into text, so one table column can hold both success and refusal:
// "ok" when the call returns, otherwise the message of the std::runtime_error. An exception of
// another type is not caught here and fails the test that made the call.
std::string Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "ok";
}

// Raw draw files of one test.
class TempFolder : public WexorPicaTest::PicaTempFolder {
public:
    TempFolder() : PicaTempFolder("raw_draws") {}
};

std::vector<std::string> Lines(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as the recorder wrote them. std::getline drops the newline and
    // also returns a last line that has none, so the result does not show whether the file ended
    // in one. A file that cannot be opened gives an empty list.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void Write(const std::filesystem::path& path, const std::string& text) {
    // Opening truncates the earlier content, and the temporary stream closes at the end of the
    // statement, so the next reader sees the complete text. LoaderRefusals relies on both, because
    // its cases overwrite one path in turn.
    std::ofstream(path, std::ios::binary) << text;
}

// A packet with something in every recorded field.
WexorPicaDrawPacket BusyPacket(std::uint32_t program_seed, bool lighting) {
    WexorPicaDrawPacket p;
    p.command_list_address = 0x18008000;
    p.command_list_offset_words = 42;
    p.composition_domain = WexorPicaCompositionDomain::Scene;
    p.composition.layer = WexorPicaCompositionLayer::TransparentWorld;
    p.composition.provenance = WexorPicaCompositionProvenance::ControlFlow;
    p.composition.source_pc = 0x00123456;
    p.composition.native_value = 0xFFFFFFFF;
    p.composition.actor_geometry = true;
    p.composition.isolated_lighting = true;
    p.indexed = true;
    p.registers[0x041] = 0x3F800000;
    p.registers[0x2FF] = 7;
    p.vertex_shader.program[0] = program_seed;
    // EncodeWords drops trailing zero words, so a non-zero last word keeps all 4096 words in the
    // text, and together with word 0 it checks both ends of the program.
    p.vertex_shader.program[4095] = 0x4E000000;
    p.vertex_shader.swizzles[1] = 0x1B;
    // Values that a float comparison cannot judge: -0.0f equals 0.0f, and a NaN, here with the
    // extra payload bit of 0x7FC00001, does not even equal itself. Their bits survive only if the
    // codec carries the exact pattern.
    p.vertex_shader.float_uniforms[95] = {1.0f, -0.0f, std::bit_cast<float>(0x7FC00001u), 3.5f};
    p.vertex_shader.integer_uniforms = {1, 2, 3, 0};
    // The highest boolean the record keeps. LoaderRefusals writes the field as 0x18000, which is
    // this bit 15 (0x8000) plus bit 16 (0x10000), and expects the loader to ignore the latter.
    p.vertex_shader.boolean_uniforms[15] = true;
    p.vertex_shader.program_word_count = 4096;
    p.vertex_shader.swizzle_word_count = 2;
    p.geometry_shader.program[3] = program_seed;  // the geometry program differs from the vertex one
    p.fog_lut[0] = 0x11;
    p.proctex_luts.Mutable().color_difference[255] = 0x22;
    p.default_attributes[15] = {0.25f, 0.5f, 0.75f, 1.0f};
    if (lighting) {
        auto luts = std::make_shared<WexorPicaLightingLutState>();
        luts->lut_words[6143] = 0x33;
        // The hash covers the table words, so it is taken after the last one is written; a word
        // changed later would leave a hash that is flagged valid but no longer fits. The round
        // trip compares the loader's hash with this one.
        luts->content_hash = ComputeWexorPicaLightingLutContentHash(*luts);
        luts->content_hash_valid = true;
        p.lighting_luts = luts;
    }
    return p;
}

// Both leading 64-bit values are above 2^53, where a JSON reader that goes through double would
// lose low bits, and the second has all 64 bits set. The third member of each identity is a source
// size, with zero covered by the second identity.
WexorPicaRawDrawWitness Witness() {
    return {0x1111222233334444ull, 0xFFFFFFFFFFFFFFFFull, {0xABCDEF, 0x1, 77}, {0x2, 0x3, 0}};
}

// The whole content of a draw as JSON, resources inlined: equal values mean equal draws.
json Content(const WexorPicaRawDraw& draw) {
    // The callback returns the data itself where the recorder would return an id, giving a text
    // such as "luts=-" for a draw without tables. A difference deep inside a program or table
    // therefore shows up in a plain JSON comparison.
    return EncodeWexorPicaRawDraw(
        draw, [](std::string_view kind, std::string data) { return std::string(kind) + "=" + data; });
}

// Each word becomes eight lower-case digits with the most significant first, so 16 is "00000010".
// Zero words at the end are dropped, while a zero word before a non-zero one stays, because a
// word's position in the text is its index.
TEST(PicaRawDrawCodec, WordTexts) {
    EXPECT_EQ(EncodeWords(std::vector<std::uint32_t>{1, 0, 0}), "00000001");
    // Two zero words and no words at all give the same empty text. The length is thus not part of
    // the text, and DecodeWords has to take it from the size of its destination.
    EXPECT_EQ(EncodeWords(std::vector<std::uint32_t>{0, 0}), "");
    EXPECT_EQ(EncodeWords(std::vector<std::uint32_t>{}), "");
    EXPECT_EQ(EncodeWords(std::vector<std::uint32_t>{0, 16}), "0000000000000010");
    EXPECT_EQ(EncodeWords(std::vector<std::uint32_t>{0xDEADBEEF}), "deadbeef");

    // The count is the size of the destination. A shorter text is completed with zeros, and a
    // longer one is refused.
    struct Case {
        std::string text;
        std::size_t count;
        std::string result;  // "ok" or the message
        std::vector<std::uint32_t> words;
    };
    // One message for two faults: "000" is not a multiple of eight digits, and "0000000000000001"
    // holds two words where the destination has room for one.
    const std::string length = "raw draw word array has an invalid length";
    const Case cases[] = {
        {"0000000A", 2, "ok", {10, 0}},
        {"DeadBeef", 1, "ok", {0xDEADBEEF}},
        {"", 2, "ok", {0, 0}},
        {"000", 2, length, {}},
        {"0000000000000001", 1, length, {}},
        {"0000000g", 1, "raw draw word is not hexadecimal", {}},
        {"+0000001", 1, "raw draw word is not hexadecimal", {}},
    };
    for (const Case& c : cases) {
        // The filler makes a word that DecodeWords leaves untouched visible: "0000000A" with two
        // words has to give 10 and 0, not 10 and 0xCCCCCCCC.
        std::vector<std::uint32_t> out(c.count, 0xCCCCCCCC);
        EXPECT_EQ(Thrown([&] { DecodeWords(c.text, out); }), c.result) << c.text;
        // The words are compared only after success; what a refused text leaves in the destination
        // is not pinned.
        if (c.result == "ok") {
            EXPECT_EQ(out, c.words) << c.text;
        }
    }
}

TEST(PicaRawDrawCodec, HexIdentities) {
    EXPECT_EQ(FormatHex64(0xAB), "00000000000000ab");
    // Leading zeros do not count towards the limit, so 32 digits are accepted here, while the 17
    // digits of 10000000000000000 in the list below stand for 2^64 and no longer fit.
    EXPECT_EQ(ParseHex64(std::string(31, '0') + "1"), 1u);
    EXPECT_EQ(ParseHex64("FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFull);
    // strtoull in base 16 would take the "0x" prefix, the sign and the leading blank, and would
    // stop quietly before the "g". ParseHex64 has to refuse them, and the empty text as well.
    for (const char* bad : {"", "0x10", "-1", "10000000000000000", " 1", "1g"}) {
        EXPECT_EQ(Thrown([&] { ParseHex64(bad); }), "invalid hexadecimal identity") << bad;
    }
    // An identity has three members, so a two-element array is refused instead of being filled up.
    EXPECT_EQ(Thrown([] { DecodeIdentity(json::array({"1", "2"})); }), "raw draw witness identity is invalid");
    EXPECT_EQ(DecodeIdentity(EncodeIdentity({5, 6, 7})), (Frelk::RendererDuomar::PicaShaderSourceIdentity{5, 6, 7}));
}

TEST(PicaRawDrawCodec, ResourceIdsAndTableMarkers) {
    WexorPicaRawDrawRecorder recorder;  // inactive: ids are still given, nothing is written
    // The id is the kind, a colon and sixteen digits that depend on the content. The second call
    // has to give the same id, so no counter may take part in it, and the literal pins the hash
    // itself.
    EXPECT_EQ(recorder.Resource("luts", "abc"), "luts:e71fa2190541574b");
    EXPECT_EQ(recorder.Resource("luts", "abc"), "luts:e71fa2190541574b");

    std::vector<std::string> tables;
    // Only the "luts" texts are kept. The fixed "x" is enough as an id, because the encoded
    // records of these two calls are thrown away.
    const auto capture = [&tables](std::string_view kind, std::string data) {
        if (kind == "luts") tables.push_back(data);
        return std::string("x");
    };
    WexorPicaRawDraw draw;
    EncodeWexorPicaRawDraw(draw, capture);
    // The tables added here are all zero, so they add no words to the text. The marker alone
    // separates the two draws: "-" without a table object, "L" with one, even an empty one.
    draw.packet.lighting_luts = std::make_shared<WexorPicaLightingLutState>();
    EncodeWexorPicaRawDraw(draw, capture);
    EXPECT_EQ(tables, (std::vector<std::string>{"-", "L"}));

    // "-" with words past the first 1024 that are zero loads; a non-zero one there does not.
    WexorPicaRawDraw back;
    const json record =
        EncodeWexorPicaRawDraw(draw, [](std::string_view kind, std::string) { return std::string(kind); });
    // The record above uses the kind as the id, so "program" and "luts" are the only names this
    // map has to supply. 1100 zero words reach 76 words past the first 1024; the stray variant
    // below has its 1 in the last of them.
    const WexorPicaRawDrawResources zeros = {{"program", ""}, {"luts", "-" + std::string(1100 * 8, '0')}};
    std::string error;
    EXPECT_TRUE(DecodeWexorPicaRawDraw(record, zeros, back, &error)) << error;
    // The marker decides, not the presence of words: zero words after "-" do not create a table
    // object.
    EXPECT_EQ(back.packet.lighting_luts, nullptr);
    const WexorPicaRawDrawResources stray = {{"program", ""}, {"luts", "-" + std::string(1099 * 8, '0') + "00000001"}};
    EXPECT_FALSE(DecodeWexorPicaRawDraw(record, stray, back, &error));
    EXPECT_EQ(error, "invalid raw draw record: raw draw has lighting LUT words without a lighting LUT");
}

TEST(PicaRawDrawRecording, RecorderToLoaderRoundTrip) {
    TempFolder folder;
    const auto path = folder.File("draws.jsonl");
    WexorPicaRawDrawRecorder recorder;
    std::string error;
    // The first flag comes back as parametric_tev and the second as uber_fragments, which the
    // session checks below confirm. Swapped arguments would compile unnoticed, as both are bool.
    ASSERT_TRUE(recorder.Configure(path, true, false, &error)) << error;
    const WexorPicaDrawPacket first = BusyPacket(0xAAAA, true);
    WexorPicaDrawPacket second = BusyPacket(0xAAAA, false);  // the same programs, another pipeline
    second.registers[0x100] = 1;
    recorder.Observe(0x10, first, Witness());
    recorder.Observe(0x20, second, Witness());
    recorder.Observe(0x10, BusyPacket(0xBBBB, false), Witness());  // recorded once, whatever it holds

    // The recorder is still active while the file is read, so Observe has to get its lines into
    // the file before it returns and may not hold them until the recorder is closed.
    const std::vector<std::string> lines = Lines(path);
    std::size_t draw_lines = 0;
    std::size_t resource_lines = 0;
    for (const std::string& line : lines) {
        const std::string kind = json::parse(line)["record"];
        draw_lines += kind == "draw";
        resource_lines += kind == "resource";
    }
    EXPECT_EQ(draw_lines, 2u);
    // Vertex program, vertex swizzles, geometry program, the all-zero geometry swizzles, two table sets.
    EXPECT_EQ(resource_lines, 6u);

    WexorPicaRawDrawSession session;
    ASSERT_TRUE(LoadWexorPicaRawDraws(path, session, &error)) << error;
    EXPECT_TRUE(session.parametric_tev);
    EXPECT_FALSE(session.uber_fragments);
    ASSERT_EQ(session.draws.size(), 2u);
    EXPECT_EQ(session.draws[0].pipeline_id, 0x10u);
    EXPECT_EQ(session.draws[0].witness, Witness());
    // Comparing the inlined contents covers every encoded field at once, including those the
    // single checks here do not name.
    EXPECT_EQ(Content(session.draws[0]), Content({0x10, first, Witness()}));
    EXPECT_EQ(Content(session.draws[1]), Content({0x20, second, Witness()}));
    const WexorPicaDrawPacket& loaded = session.draws[0].packet;
    // Loaded programs are separate from the recorded packet and also from each other, although
    // both draws name the same program resource in the file.
    EXPECT_FALSE(loaded.vertex_shader.program.SharesStorageWith(first.vertex_shader.program));
    EXPECT_FALSE(loaded.vertex_shader.program.SharesStorageWith(session.draws[1].packet.vertex_shader.program));
    ASSERT_NE(loaded.lighting_luts, nullptr);
    EXPECT_TRUE(loaded.lighting_luts->content_hash_valid);
    EXPECT_EQ(loaded.lighting_luts->content_hash, first.lighting_luts->content_hash);
    EXPECT_EQ(session.draws[1].packet.lighting_luts, nullptr);

    // A new session truncates the file and records pipeline 0x10 again.
    ASSERT_TRUE(recorder.Configure(path, false, true, &error)) << error;
    // Configure also has to forget the pipelines seen before. Otherwise this draw would be
    // skipped, as the repeated 0x10 was above, and the file would hold no draw.
    recorder.Observe(0x10, first, Witness());
    // The session still holds two draws from the first load. Finding one afterwards shows that
    // loading replaces the list and does not append to it.
    ASSERT_TRUE(LoadWexorPicaRawDraws(path, session, &error)) << error;
    EXPECT_FALSE(session.parametric_tev);
    ASSERT_EQ(session.draws.size(), 1u);
    EXPECT_EQ(session.draws[0].pipeline_id, 0x10u);

    // The recorder does not create the missing folder, and it ends up inactive even though it was
    // recording until this call.
    EXPECT_FALSE(recorder.Configure(folder.File("missing/draws.jsonl"), false, false, &error));
    EXPECT_EQ(error, "cannot write raw draw records to " + folder.File("missing/draws.jsonl").native());
    EXPECT_FALSE(recorder.Active());
}

// Every line is the compact, key-sorted form Python's json writes for the same object.
TEST(PicaRawDrawRecording, PythonReadsEveryLine) {
    // A non-zero status means that the shell could not run python3, which skips the test and does
    // not fail it.
    if (std::system("python3 -c pass > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    TempFolder folder;
    const auto path = folder.File("draws.jsonl");
    WexorPicaRawDrawRecorder recorder;
    ASSERT_TRUE(recorder.Configure(path, false, true, nullptr));
    recorder.Observe(1, BusyPacket(0xAAAA, true), Witness());
    const auto script = folder.File("check.py");
    // Splitting at the newline leaves an empty piece after the last line, and [:-1] removes it;
    // this relies on the final line being terminated. Each line is parsed and written again with
    // sorted keys and no blanks, and any difference raises an assertion with the line number, so
    // that Python exits with a non-zero status.
    Write(script,
          "import json, sys\n"
          "for n, line in enumerate(open(sys.argv[1], 'rb').read().decode('utf-8').split('\\n')[:-1], 1):\n"
          "    again = json.dumps(json.loads(line), separators=(',', ':'), sort_keys=True, ensure_ascii=False)\n"
          "    assert again == line, n\n");
    const std::string command = "python3 '" + script.native() + "' '" + path.native() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(PicaRawDrawRecording, LoaderRefusals) {
    TempFolder folder;
    const auto path = folder.File("in.jsonl");
    const std::string p = path.native();
    // A recorded draw whose lines the cases below rearrange.
    WexorPicaRawDrawRecorder recorder;
    ASSERT_TRUE(recorder.Configure(path, false, false, nullptr));
    recorder.Observe(1, BusyPacket(0xAAAA, false), Witness());
    // The recorder writes the session header first, then the resources, then the draw that uses
    // them. The code below relies on this order: front() is the header, back() the draw, and what
    // lies between goes into resources.
    const std::vector<std::string> lines = Lines(path);
    const std::string header = lines.front() + "\n";
    std::string resources;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        resources += lines[i] + "\n";
    }
    const json draw = json::parse(lines.back());
    const auto edited = [&](const std::function<void(json&)>& edit) {
        json d = draw;
        edit(d);
        return header + resources + d.dump() + "\n";
    };
    const std::string at_draw = p + ":" + std::to_string(lines.size()) + ": invalid raw draw record: ";
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // "ok:N" loads N draws; a message ending in ": " is a prefix
    };
    // Broken JSON on the last line is dropped without an error, which costs only that draw; the
    // same damage with more lines after it is refused with its line number. Resources have to come
    // before the draw that names them. Faults of the recording as a whole, such as an absent
    // header, are reported without a line number.
    const Case cases[] = {
        {"header alone", header, "ok:0"},
        {"truncated last line", header + resources + lines.back().substr(0, 100), "ok:0"},
        {"other records skipped", header + "{\"record\":\"note\"}\n" + resources + lines.back() + "\n", "ok:1"},
        {"empty file", "", p + ": empty raw draw recording"},
        {"resource first", resources + header, p + ": raw draws lack a session header"},
        {"other format", "{\"format\":\"wexor_pica_raw_draws_v2\",\"record\":\"session\"}\n",
         p + ": unsupported raw draw format"},
        {"header without settings", "{\"format\":\"wexor_pica_raw_draws_v1\",\"record\":\"session\"}\n",
         p + ":1: raw draw session header lacks its settings"},
        {"line not an object", header + "[1,2]\n", p + ":2: raw draw record is not an object"},
        {"resource without data", header + "{\"id\":\"x\",\"record\":\"resource\"}\n",
         p + ":2: raw draw resource record lacks its id or data"},
        {"broken line before more", header + "{\"record\":\n" + resources, p + ":2: invalid JSON"},
        {"too deeply nested line before more", header + std::string(40, '[') + std::string(40, ']') + "\n" + resources,
         p + ":2: invalid JSON"},
        {"resource defined later", header + lines.back() + "\n" + resources,
         p + ":2: invalid raw draw record: raw draw references a missing program"},
        {"boolean bit 16 ignored", edited([](json& d) { d["vertex"]["b"] = 0x18000; }), "ok:1"},
        {"program words 4096", edited([](json& d) { d["vertex"]["program_words"] = 4096; }), "ok:1"},
        {"program words 4097", edited([](json& d) { d["vertex"]["program_words"] = 4097; }),
         at_draw + "raw draw program word count is invalid"},
        {"command list beyond 32 bits", edited([](json& d) { d["command_list"][1] = 0x100000000ull; }), at_draw},
        {"domain 3", edited([](json& d) { d["domain"] = 3; }), at_draw},
        {"layer 256", edited([](json& d) { d["composition"]["layer"] = 256; }), at_draw},
        {"provenance -1", edited([](json& d) { d["composition"]["provenance"] = -1; }), at_draw},
        {"source pc beyond 32 bits", edited([](json& d) { d["composition"]["source_pc"] = 0x100000000ull; }), at_draw},
        {"native value as text", edited([](json& d) { d["composition"]["native_value"] = "1"; }), at_draw},
        {"negative source size", edited([](json& d) { d["witness"]["vertex"][2] = -1; }), at_draw},
        {"missing tables", edited([](json& d) { d["luts"] = "luts:0000000000000000"; }),
         at_draw + "raw draw references missing LUTs"},
        {"bad pipeline id", edited([](json& d) { d["pipeline_id"] = "0x1"; }),
         at_draw + "invalid hexadecimal identity"},
        {"no witness", edited([](json& d) { d.erase("witness"); }), at_draw},
    };
    for (const Case& c : cases) {
        Write(path, c.text);
        WexorPicaRawDrawSession session;
        // Values that the loader would not produce from this recording, whose header has the flag
        // off and which holds at most one draw. They show whether a refused load touched the
        // session, and a case such as "ok:0" also proves that the five old draws are gone.
        session.uber_fragments = true;
        session.draws.resize(5);
        std::string error;
        const bool ok = LoadWexorPicaRawDraws(path, session, &error);
        if (c.message.starts_with("ok:")) {
            EXPECT_TRUE(ok) << c.name << ": " << error;
            EXPECT_EQ(std::to_string(session.draws.size()), c.message.substr(3)) << c.name;
            continue;
        }
        EXPECT_FALSE(ok) << c.name;
        // For these cases only the position and the opening words are compared, as the rest of the
        // message is left open.
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(error.starts_with(c.message)) << c.name << ": " << error;
        } else {
            EXPECT_EQ(error, c.message) << c.name;
        }
        // The loader may fill the caller's session only once the whole file is accepted. Many
        // cases fail on the last line, after the header and resources have been read, and still
        // have to leave the old content.
        EXPECT_TRUE(session.uber_fragments) << c.name;
        EXPECT_EQ(session.draws.size(), 5u) << c.name;
    }
    std::string error;
    WexorPicaRawDrawSession session;
    EXPECT_FALSE(LoadWexorPicaRawDraws(folder.File("none.jsonl"), session, &error));
    EXPECT_EQ(error, "cannot read " + folder.File("none.jsonl").native());
}

}  // namespace
