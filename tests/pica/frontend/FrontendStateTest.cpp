// The front end's savestate document: what a capture holds comes back exactly, arrays with fresh
// identities, and a document the restore refuses leaves the front end as it was.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/RecordingPacketSink.h"

namespace {

using namespace WexorNativeGame;
using nlohmann::json;
using wexor::test::PicaCommandListBuilder;
using wexor::test::RecordingPacketSink;
using wexor::test::SubmitList;

// Checks that the front end's state survives a trip through a JSON document and that a bad
// document changes nothing. MakeBusy fills a front end through hardware writes and one command
// list, CaptureState turns it into JSON, and the tests edit that document or pass it through text
// before restoring it. Results are mostly judged by capturing again and comparing whole documents.
// State that the document does not hold, such as pending commands, array identities and the sink,
// has to be checked separately.
constexpr std::uint32_t kList = 0x18000000;

// A front end with something in every part of the document: hardware registers, shader uploads on both
// stages, every table, half-finished vector uploads and an undelivered interrupt.
void MakeBusy(WexorNativePicaFrontend& frontend, std::uint32_t nan_bits = 0x40490FDB) {
    // Two words at 0x1C land at 0x1C and 0x20, and two at 0x400 land at 0x400 and 0x404, giving
    // four captured registers.
    const std::uint32_t hw[] = {0x11, 0x22};
    ASSERT_TRUE(frontend.WriteHardwareRegisters(0x1C, hw, nullptr));
    ASSERT_TRUE(frontend.WriteHardwareRegisters(0x400, hw, nullptr));
    PicaCommandListBuilder list;
    list.Write(0x034, 0);                                                      // keep parsing after interrupts
    list.Write(0x2B0, 0x8005);                                                 // vertex booleans
    list.Write(0x2B2, 0x01020304);                                             // vertex integer uniform 1
    list.Write(0x2C0, 0x80000003);                                             // f32 uniform 3
    // Components arrive last first, so nan_bits, the third word, ends up at index 1 of uniform 3
    // and the fourth word at index 0.
    list.Burst(0x2C1, {0x3F800000, 0xBF000000, nan_bits, 0x7F7FFFFF}, false);  // w, z, y, x
    // A vector needs four words, so this one stays in the queue and is captured with a count of 1.
    list.Write(0x2C1, 0x12345678);                                             // a vector half uploaded
    // Sets the position for the burst that follows, which fills program words 10, 11 and 12.
    list.Write(0x2CB, 10);
    list.Burst(0x2CC, {0xAAAA0001, 0xAAAA0002, 0xAAAA0003}, false);
    list.Write(0x2D5, 4095);
    list.Write(0x2D6, 0x5555AAAA);
    // Has to follow the vertex uploads above, which should still mirror to the geometry stage.
    list.Write(0x244, 1);  // geometry shader on: uploads stop mirroring
    list.Write(0x29B, 7);
    list.Write(0x29C, 0xBBBB0001);
    list.Write(0x1C5, 0x0300 | 5);  // lighting table 3, entry 5
    list.Burst(0x1C8, {0xC0FFEE, 0xBEEF}, false);
    // The fog table has 128 entries, so this selects the last one.
    list.Write(0x0E6, 127);
    list.Write(0x0E8, 0xF0F0F0F0);
    list.Write(0x0AF, 0x0500 | 255);  // procedural colour difference table, last entry
    list.Write(0x0B0, 0x13579BDF);
    list.Write(0x232, 2);
    list.Burst(0x233, {0x3F0000, 0x400000}, false);  // a default attribute two words in
    list.Write(0x010, 0xFFFFFF78);                   // command-list interrupt, no draw yet
    ASSERT_TRUE(SubmitList(frontend, list, kList));
    // Fatal assertions return from this helper only, so the calling test carries on even if the
    // setup failed.
    ASSERT_EQ(frontend.PendingInterrupts().size(), 1u);
}

// Returning the error text in place of a bool makes a failed expectation print the reason for the
// refusal.
std::string Restore(WexorNativePicaFrontend& frontend, const json& document) {
    std::string error;
    return frontend.RestoreState(document, &error) ? "ok" : error;
}

// The uniforms stay finite here, because a NaN would turn into null in the text and the two
// captures could not compare equal.
TEST(PicaFrontendState, CaptureRestoreCaptureIsExactThroughText) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend busy(&sink);
    MakeBusy(busy);
    const json captured = busy.CaptureState();
    EXPECT_EQ(captured["format"], "wexor_native_pica_frontend_state_v1");
    // Each pair is a byte offset and a value in decimal, ordered by offset: 0x1C is 28 and holds
    // 0x11, which is 17.
    EXPECT_EQ(captured["hardware_registers"], json::parse("[[28,17],[32,34],[1024,17],[1028,34]]"));

    // Built without a sink, so the null sink expected below shows that restoring does not bring
    // one along.
    WexorNativePicaFrontend restored;
    EXPECT_EQ(Restore(restored, json::parse(captured.dump())), "ok");
    EXPECT_EQ(restored.CaptureState(), captured);

    // New storage for every program array, the lighting hash computed again, histories and pending
    // hardware writes gone; the sink stays the restoring front end's own.
    EXPECT_FALSE(restored.VertexShader().program.SharesStorageWith(busy.VertexShader().program));
    // Equal identities stand for equal contents in the same storage history, so restored arrays
    // must get new ones even though their words match.
    EXPECT_NE(restored.VertexShader().program.MutationIdentity(), busy.VertexShader().program.MutationIdentity());
    // The upload began at word 10, which puts its second value at 11.
    EXPECT_EQ(restored.VertexShader().program[11], 0xAAAA0002u);
    ASSERT_NE(restored.LightingLuts(), nullptr);
    EXPECT_TRUE(restored.LightingLuts()->content_hash_valid);
    // Computing the hash from the restored tables checks the stored value itself and not just its
    // valid flag.
    EXPECT_EQ(restored.LightingLuts()->content_hash, ComputeWexorPicaLightingLutContentHash(*restored.LightingLuts()));
    EXPECT_TRUE(restored.PendingWrites().empty());
    EXPECT_TRUE(restored.PendingGspCommands().empty());
    EXPECT_EQ(restored.PacketSink(), nullptr);
    // The half-finished uploads must resume where they stopped: one word of a uniform here, two
    // words of a default attribute below.
    EXPECT_EQ(restored.VertexUniformQueue().count, 1u);
    EXPECT_EQ(restored.DefaultAttributeQueue().count, 2u);
}

// JSON text has no NaN: a dumped NaN reads back as null, which restores as NaN instead of refusing the state.
TEST(PicaFrontendState, NanUniformSurvivesTheTextForm) {
    WexorNativePicaFrontend busy;
    MakeBusy(busy, 0x7FC00000);
    const std::string text = busy.CaptureState().dump();
    WexorNativePicaFrontend restored;
    ASSERT_EQ(Restore(restored, json::parse(text)), "ok");
    // Index 1 is where MakeBusy's third burst word lands.
    EXPECT_TRUE(std::isnan(restored.VertexShader().float_uniforms[3][1]));
    // These bits are the largest finite float, so the value must come through decimal text without
    // rounding up out of range.
    EXPECT_EQ(restored.VertexShader().float_uniforms[3][0], std::bit_cast<float>(0x7F7FFFFFu));
}

// Tables that may be absent restore as zeros, and counts are accepted up to and including their
// limit. The refusal test covers the next values up, 4097 and 5.
TEST(PicaFrontendState, OptionalTablesAndBoundaryValuesRestore) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
    };
    const Case cases[] = {
        {"no lighting tables", [](json& d) { d.erase("lighting_luts"); }},
        {"no procedural tables", [](json& d) { d.erase("proctex_luts"); }},
        {"program word count 4096", [](json& d) { d["vertex_shader"]["program_word_count"] = 4096; }},
        {"queue count 4 on the default attribute queue", [](json& d) { d["default_attribute_queue"]["count"] = 4; }},
        {"longer arrays than needed", [](json& d) { d["fog_lut"].push_back(9); }},
    };
    for (const Case& c : cases) {
        WexorNativePicaFrontend busy;
        MakeBusy(busy);
        json document = busy.CaptureState();
        c.edit(document);
        WexorNativePicaFrontend restored;
        ASSERT_EQ(Restore(restored, document), "ok") << c.name;
        EXPECT_TRUE(restored.LightingLuts()->content_hash_valid) << c.name;
        // Must hold even when the document has no lighting tables, so the hash has to be computed
        // after the tables are settled.
        EXPECT_EQ(restored.LightingLuts()->content_hash,
                  ComputeWexorPicaLightingLutContentHash(*restored.LightingLuts()))
            << c.name;
    }
    // The second half restores into a front end that already holds table data, to show that a
    // missing table clears the old one instead of leaving it in place.
    WexorNativePicaFrontend fresh;
    json without_tables = fresh.CaptureState();
    without_tables.erase("lighting_luts");
    without_tables.erase("proctex_luts");
    WexorNativePicaFrontend busy;
    MakeBusy(busy);
    ASSERT_EQ(Restore(busy, without_tables), "ok");
    EXPECT_EQ(busy.LightingLuts()->content_hash,
              ComputeWexorPicaLightingLutContentHash(WexorPicaLightingLutState{}));  // 24,576 zero bytes
    // MakeBusy wrote a non-zero word to this entry, so a zero proves that the old table is gone.
    EXPECT_EQ(busy.ProcTexLuts().color_difference[255], 0u);
    EXPECT_EQ(busy.CaptureState(), fresh.CaptureState());
}

// A restore must check the whole document before it changes anything, since a failure halfway
// would leave old and new state mixed.
TEST(PicaFrontendState, RefusedDocumentsLeaveTheFrontEndAsItWas) {
    // What follows this prefix depends on the decoding error, so only the start of the message is
    // compared.
    const std::string decode = "native PICA frontend state decode failed: ";
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string message;  // a message ending in ": " is a prefix
    };
    // The numbers sit just past a limit where there is one: 4294967296 is 2^32, one more than a
    // 32-bit register holds, and erasing index 767 leaves 767 of 768 registers.
    const Case cases[] = {
        {"other format", [](json& d) { d["format"] = "wexor_native_pica_frontend_state_v2"; },
         "native PICA frontend state format is invalid"},
        {"no format", [](json& d) { d.erase("format"); }, "native PICA frontend state format is invalid"},
        {"not an object", [](json& d) { d = json::array({1}); }, "native PICA frontend state format is invalid"},
        {"offset twice with one value", [](json& d) { d["hardware_registers"] = json::parse("[[4,1],[4,1]]"); },
         "native PICA hardware register state is duplicated"},
        {"offset past the window", [](json& d) { d["hardware_registers"] = json::parse("[[4325376,1]]"); }, decode},
        {"offset not aligned", [](json& d) { d["hardware_registers"] = json::parse("[[6,1]]"); }, decode},
        {"register value wider than 32 bits", [](json& d) { d["pica_registers"][5] = 4294967296ull; }, decode},
        {"registers too short", [](json& d) { d["pica_registers"].erase(767); }, decode},
        {"program word count 4097", [](json& d) { d["vertex_shader"]["program_word_count"] = 4097; },
         "native PICA shader state is invalid"},
        {"geometry swizzle count 4097", [](json& d) { d["geometry_shader"]["swizzle_word_count"] = 4097; },
         "native PICA shader state is invalid"},
        {"boolean uniform as number", [](json& d) { d["vertex_shader"]["boolean_uniforms"][0] = 1; }, decode},
        {"float beyond a float", [](json& d) { d["vertex_shader"]["float_uniforms"][0][0] = 1e39; }, decode},
        {"queue count 5", [](json& d) { d["vertex_uniform_queue"]["count"] = 5; },
         "native PICA packed attribute queue is invalid"},
        {"interrupt -1", [](json& d) { d["pending_interrupts"] = json::array({-1}); },
         "native PICA interrupt state is invalid"},
        {"interrupt 7",
         [](json& d) {
             // The valid 5 comes first, so stopping after the first entry would miss the bad 7.
             d["pending_interrupts"] = json::array({5, 7});
         },
         "native PICA interrupt state is invalid"},
        {"interrupt as text", [](json& d) { d["pending_interrupts"] = json::array({"5"}); }, decode},
        {"no fog table", [](json& d) { d.erase("fog_lut"); }, decode},
        {"procedural table missing", [](json& d) { d["proctex_luts"].erase("color"); }, decode},
        {"fifteen default attributes", [](json& d) { d["default_attributes"].erase(15); }, decode},
        {"write count as text", [](json& d) { d["hardware_write_count"] = "3"; }, decode},
        {"history flag as number", [](json& d) { d["diagnostic_history_enabled"] = 1; }, decode},
    };
    for (const Case& c : cases) {
        // The refused document differs from the live state everywhere, so any partial restore shows.
        WexorNativePicaFrontend fresh;
        json document = fresh.CaptureState();
        c.edit(document);
        WexorNativePicaFrontend busy;
        MakeBusy(busy);
        const json before = busy.CaptureState();
        const std::string message = Restore(busy, document);
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(message.starts_with(c.message)) << c.name << ": " << message;
        } else {
            EXPECT_EQ(message, c.message) << c.name;
        }
        EXPECT_EQ(busy.CaptureState(), before) << c.name;
        // Captures leave out pending commands, and a successful restore clears them. The one
        // command from MakeBusy must still be there, which the document comparison could not show.
        EXPECT_EQ(busy.PendingGspCommands().size(), 1u) << c.name;
    }
}

}  // namespace
