// Saving and loading a state file through the seam of the five objects, driven with fakes: the
// document's blocks and hash, every refusal of a save writing nothing, every refusal of a load changing
// nothing, and the restores with their rollback, including a rollback that fails and must end the run.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zstd.h>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/NativeA32SavestateDocument.h"
#include "game/savestate/NativeA32SavestateObjects.h"
#include "runtime/guest/common/StateMessagePack.h"
#include "tests/game/savestate/support/SavestateOracles.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;
using namespace savestate_test;
using json = nlohmann::json;

constexpr std::size_t Index(NativeA32StateObject object) {
    return static_cast<std::size_t>(object);
}

// Five objects whose state is a JSON document each. A restore refuses a document holding "refuse" and
// throws for one holding "throw", as an object's own check would; once `refuse_rollback` is set, every
// restore after the first refusal fails too.
class FakeObjects final : public NativeA32SavestateObjects {
public:
    FakeObjects() {
        states[Index(NativeA32StateObject::Process)] = {
            {"format", "fake_process"},
            {"memory",
             {{"write_generation", 7},
              {"regions", json::array({{{"base_address", 0x1000}, {"bytes", json::binary(Bytes(0x20, 0))}},
                                       {{"base_address", 0x1008}, {"bytes", json::binary(Bytes(0x20, 0))}}})}}}};
        for (const NativeA32StateObject object : kNativeA32StateObjects) {
            if (object != NativeA32StateObject::Process) {
                states[Index(object)] = {{"format", std::string("fake_") + NativeA32StateObjectKey(object)},
                                         {"value", 1}};
            }
        }
    }

    bool IsQuiescent() const override { return quiescent; }
    json CaptureState(NativeA32StateObject object) const override {
        if (throw_on_capture == object) {
            throw std::runtime_error("fake capture broke");
        }
        return states[Index(object)];
    }
    bool RestoreState(NativeA32StateObject object, const json& state, std::string* error) override {
        restores.push_back(object);
        if (state.contains("throw")) {
            throw std::runtime_error("fake restore threw");
        }
        if (state.contains("refuse") || (refuse_rollback && refused)) {
            refused = true;
            *error = std::string("fake ") + NativeA32StateObjectKey(object) + " refused";
            return false;
        }
        states[Index(object)] = state;
        return true;
    }

    std::array<json, 5> states;
    bool quiescent = true;
    std::optional<NativeA32StateObject> throw_on_capture;
    bool refuse_rollback = false;
    bool refused = false;
    std::vector<NativeA32StateObject> restores;
};

NativeA32SavestateCompatibility Compatibility() {
    NativeA32SavestateCompatibility compatibility;
    compatibility.code_bin_sha256 = "c0de";
    compatibility.process_name = "title";
    compatibility.a32_source_snapshot_id = "0123456789abcdef";
    compatibility.timing_mode = GameplayTimingMode::Native30Interpolated;
    compatibility.check_timing_mode = true;
    return compatibility;
}

// A record with every block the session fills.
NativeA32SavestateRuntimeState SessionRecord() {
    NativeA32SavestateRuntimeState s;
    s.frame_count = 1234;
    s.refresh_tick_remainder = 59;
    s.next_vblank_tick = 0x1'0000'0001ull;
    s.process_run_kind = 3;
    s.gameplay_clock_available = true;
    s.timing_mode = GameplayTimingMode::Native30NoInterpolation;
    s.gameplay_clock = {77, 2.5, 2.75};
    s.presentation_scheduler_available = true;
    s.presentation_scheduler = {0.25, 0.5, true};
    s.frame_rate_policy_available = true;
    s.frame_rate_policy_temporal_state = {0x00501000, false};
    s.topscreen_temporal_available = true;
    s.profile_active = true;
    s.pause_route_transition_phase = 2;
    s.pause_route_remaining_calls = 9;
    s.projection_present = true;
    s.projection.offset_x = 1.5f;
    s.visual_replay_available = true;
    s.visual_replay_payload = {1, 2, 3};
    s.host_settings_present = true;
    s.host_settings = R"({"Language":"é","List":[1,2]})";
    return s;
}

struct Saved {
    bool ok = false;
    std::string error;
    NativeA32SavestateIoResult io;
};

Saved Save(const fs::path& path, const NativeA32SavestateRuntimeState& state, const FakeObjects& objects) {
    Saved saved;
    saved.io.file_bytes = 99;  // must be zeroed
    saved.ok = SaveNativeA32State(path, Compatibility(), state, objects, &saved.io, &saved.error);
    return saved;
}

json ReadDocument(const fs::path& path) {
    json document;
    std::string error;
    EXPECT_TRUE(ReadNativeA32StateDocument(path, document, nullptr, &error)) << error;
    return document;
}

void WriteDocument(const json& document, const fs::path& path) {
    std::string error;
    ASSERT_TRUE(WriteNativeA32StateFile(document, path, nullptr, &error)) << error;
}

std::size_t Entries(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(NativeA32SavestateSave, TheDocumentHoldsTheBlocksAndTheObjectsInOrder) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "nested" / "a.wexorsav";
    FakeObjects objects;
    const Saved saved = Save(path, SessionRecord(), objects);
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.io.file_bytes, fs::file_size(path));
    EXPECT_GT(saved.io.payload_bytes, 0u);
    EXPECT_NE(saved.io.state_hash, 0u);
    EXPECT_EQ(Entries(path.parent_path()), 1u);  // no temporary left beside it

    const json document = ReadDocument(path);
    EXPECT_EQ(document.at("format"), "wexor_native_a32_savestate_v1");
    EXPECT_EQ(document.at("compatibility"), json({{"runtime_state_abi", "wexor-native-a32-state-v1"},
                                                  {"code_bin_sha256", "c0de"},
                                                  {"process_name", "title"},
                                                  {"a32_source_snapshot_id", "0123456789abcdef"}}));
    for (const NativeA32StateObject object : kNativeA32StateObjects) {
        EXPECT_EQ(document.at(NativeA32StateObjectKey(object)), objects.states[Index(object)]);
    }
    EXPECT_EQ(document.at("host_settings"), json::parse(SessionRecord().host_settings));
    const json& runtime = document.at("runtime");
    EXPECT_EQ(runtime.size(), 12u);  // no guest framebuffers in this record
    EXPECT_EQ(runtime.at("gameplay_clock").at("timing_mode"), 1);
    EXPECT_EQ(runtime.at("native_pica_visual_replay_state").at("payload"), json::binary({1, 2, 3}));
    EXPECT_FALSE(runtime.at("native_pica_texture_cache").at("available").get<bool>());
}

// The state hash is the FNV-1a-64 of the document's MessagePack with the memory write generation at 1;
// the file keeps the real generation.
TEST(NativeA32SavestateSave, TheStateHashIgnoresTheMemoryWriteGenerationOnly) {
    vuri_test::TempDir folder;
    FakeObjects objects;
    const Saved first = Save(folder.Path() / "a", SessionRecord(), objects);
    objects.states[0]["memory"]["write_generation"] = 12345;
    const Saved second = Save(folder.Path() / "b", SessionRecord(), objects);
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(first.io.state_hash, second.io.state_hash);

    json document = ReadDocument(folder.Path() / "b");
    EXPECT_EQ(document["process"]["memory"]["write_generation"], 12345);
    document["process"]["memory"]["write_generation"] = 1;
    EXPECT_EQ(second.io.state_hash, StateFileChecksum(EncodeStateMessagePack(document)));

    NativeA32SavestateRuntimeState other = SessionRecord();
    other.frame_count += 1;
    const Saved third = Save(folder.Path() / "c", other, objects);
    ASSERT_TRUE(third.ok);
    EXPECT_NE(third.io.state_hash, first.io.state_hash);
}

TEST(NativeA32SavestateSave, PlainAndSettingsStatesDifferOnlyInTheSettings) {
    vuri_test::TempDir folder;
    FakeObjects objects;
    NativeA32SavestateRuntimeState plain = SessionRecord();
    plain.host_settings_present = false;
    plain.host_settings.clear();
    NativeA32SavestateRuntimeState empty = plain;
    empty.host_settings_present = true;
    empty.host_settings = "{}";
    ASSERT_TRUE(Save(folder.Path() / "plain", plain, objects).ok);
    ASSERT_TRUE(Save(folder.Path() / "settings", empty, objects).ok);
    json with = ReadDocument(folder.Path() / "settings");
    EXPECT_EQ(with.at("host_settings"), json::object());
    with.erase("host_settings");
    EXPECT_EQ(with, ReadDocument(folder.Path() / "plain"));
}

TEST(NativeA32SavestateSave, OverlaysGoIntoTheFirstRegionThatHoldsThemWhole) {
    vuri_test::TempDir folder;
    FakeObjects objects;
    NativeA32SavestateRuntimeState state = SessionRecord();
    state.guest_memory_overlays = {{0x1008, Bytes(8, 0xAA)}, {0x1020, Bytes(8, 0xBB)}};
    state.guest_framebuffers_available = true;
    state.guest_framebuffers.resize(1);
    state.guest_framebuffers[0].colorPhysicalAddress = 0x18000000;
    ASSERT_TRUE(Save(folder.Path() / "a", state, objects).ok);
    const json document = ReadDocument(folder.Path() / "a");
    const auto& first = document["process"]["memory"]["regions"][0]["bytes"].get_binary();
    const auto& second = document["process"]["memory"]["regions"][1]["bytes"].get_binary();
    Bytes expected_first(0x20, 0);
    std::fill(expected_first.begin() + 8, expected_first.begin() + 16, 0xAA);
    Bytes expected_second(0x20, 0);
    std::fill(expected_second.begin() + 0x18, expected_second.end(), 0xBB);  // only the second holds 0x1020
    EXPECT_EQ(Bytes(first.begin(), first.end()), expected_first);
    EXPECT_EQ(Bytes(second.begin(), second.end()), expected_second);
    EXPECT_TRUE(document["runtime"].contains("native_pica_guest_framebuffers"));
    // The live memory is never written by a save.
    EXPECT_EQ(objects.states[0]["memory"]["regions"][0]["bytes"].get_binary(), json::binary_t(Bytes(0x20, 0)));
}

TEST(NativeA32SavestateSave, ARefusedSaveWritesNothingAndLeavesTheOldFile) {
    using Edit = std::function<void(NativeA32SavestateRuntimeState&, FakeObjects&)>;
    const struct {
        const char* name;
        Edit edit;
        const char* message;
    } cases[] = {
        {"queued draw", [](auto&, FakeObjects& o) { o.quiescent = false; },
         "savestate requires a quiescent native PICA boundary"},
        {"replay flag without payload", [](auto& s, auto&) { s.visual_replay_payload.clear(); },
         "savestate native PICA visual replay state is invalid"},
        {"payload without flag", [](auto& s, auto&) { s.visual_replay_available = false; },
         "savestate native PICA visual replay state is invalid"},
        {"4097 textures", [](auto& s, auto&) { s.texture_cache.resize(4097); },
         "savestate has too many native PICA cached textures"},
        {"65 colour targets", [](auto& s, auto&) { s.color_targets.resize(65); },
         "savestate has too many native PICA color targets"},
        {"65 display images", [](auto& s, auto&) { s.presentation.displayImages.resize(65); },
         "savestate has too many native PICA display images"},
        {"settings list", [](auto& s, auto&) { s.host_settings = "[]"; }, "savestate host settings are invalid"},
        {"settings text", [](auto& s, auto&) { s.host_settings = "{"; }, "savestate host settings are invalid"},
        {"settings comment", [](auto& s, auto&) { s.host_settings = "{} // note"; },
         "savestate host settings are invalid"},
        {"overlay one byte past its region",
         [](auto& s, auto&) {
             s.guest_memory_overlays = {{0x1020, Bytes(9, 1)}};
         },
         "savestate framebuffer lies outside emulated memory"},
        {"overlay below memory",
         [](auto& s, auto&) {
             s.guest_memory_overlays = {{0x0FFF, Bytes(1, 1)}};
         },
         "savestate framebuffer lies outside emulated memory"},
    };
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "state";
    FakeObjects original;
    ASSERT_TRUE(Save(path, SessionRecord(), original).ok);
    const Bytes before = ReadBytes(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32SavestateRuntimeState state = SessionRecord();
        FakeObjects objects;
        objects.states[1]["value"] = 2;
        c.edit(state, objects);
        const Saved saved = Save(path, state, objects);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.error, c.message);
        EXPECT_EQ(saved.io.file_bytes, 0u);
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(Entries(folder.Path()), 1u);
    }
    FakeObjects objects;
    const Saved empty = Save(fs::path(), SessionRecord(), objects);
    EXPECT_EQ(empty.error, "savestate output path is empty");
}

// The caller decides what a throwing capture means (the session fails its save); nothing is written.
TEST(NativeA32SavestateSave, ACaptureThatThrowsReachesTheCaller) {
    vuri_test::TempDir folder;
    FakeObjects objects;
    objects.throw_on_capture = NativeA32StateObject::PicaFrontend;
    NativeA32SavestateIoResult io;
    std::string error;
    EXPECT_THROW(SaveNativeA32State(folder.Path() / "a", Compatibility(), SessionRecord(), objects, &io, &error),
                 std::runtime_error);
    EXPECT_EQ(Entries(folder.Path()), 0u);
    EXPECT_EQ(io.file_bytes, 0u);
}

// The runtime block as Python's msgpack reads it: the key names and their MessagePack types.
TEST(NativeA32SavestateSave, PythonReadsTheRuntimeBlockWithItsKeysAndTypes) {
    vuri_test::TempDir folder;
    FakeObjects objects;
    NativeA32SavestateRuntimeState state = SessionRecord();
    state.gameplay_clock.previous_logical_frame = 2.0;  // integral values stay floats
    ASSERT_TRUE(Save(folder.Path() / "a", state, objects).ok);
    const Bytes file = ReadBytes(folder.Path() / "a");
    Bytes payload(ZSTD_getFrameContentSize(file.data() + kStateHeaderSize, file.size() - kStateHeaderSize));
    ASSERT_FALSE(ZSTD_isError(ZSTD_decompress(payload.data(), payload.size(), file.data() + kStateHeaderSize,
                                              file.size() - kStateHeaderSize)));
    WriteBytes(folder.Path() / "payload", payload);
    static constexpr char kScript[] = R"PY(
import json, sys
import msgpack
with open(sys.argv[1], "rb") as f:
    document = msgpack.unpackb(f.read(), raw=False)
def types(value):
    if isinstance(value, dict):
        return {k: types(v) for k, v in value.items()}
    return type(value).__name__
print(json.dumps({"top": sorted(document.keys()), "runtime": types(document["runtime"])}))
)PY";
    const std::optional<std::string> out = RunSystemPython(kScript, Quoted(folder.Path() / "payload"));
    ASSERT_TRUE(out.has_value());
    const json seen = json::parse(*out);
    EXPECT_EQ(seen["top"], json({"compatibility", "dmr_host", "dsp_hle", "format", "host_settings", "pica_frontend",
                                 "pica_submission", "process", "runtime"}));
    const json& runtime = seen["runtime"];
    EXPECT_EQ(runtime["frame_count"], "int");
    EXPECT_EQ(runtime["refresh_tick_remainder"], "int");
    EXPECT_EQ(runtime["next_vblank_tick"], "int");
    EXPECT_EQ(runtime["process_run_kind"], "int");
    EXPECT_EQ(runtime["gameplay_clock"], json({{"available", "bool"},
                                               {"timing_mode", "int"},
                                               {"simulation_tick", "int"},
                                               {"previous_logical_frame", "float"},
                                               {"current_logical_frame", "float"}}));
    EXPECT_EQ(runtime["presentation_scheduler"], json({{"available", "bool"},
                                                       {"guest_refresh_phase", "float"},
                                                       {"visual_sample_phase", "float"},
                                                       {"started", "bool"}}));
    EXPECT_EQ(runtime["frame_rate_policy_temporal_state"], json({{"available", "bool"},
                                                                 {"frame_pacing_state_address", "int"},
                                                                 {"frame_pacing_decision_pending", "bool"}}));
    EXPECT_EQ(runtime["native_pica_visual_replay_state"], json({{"available", "bool"}, {"payload", "bytes"}}));
    for (const char* key : {"topscreen_temporal_state", "native_pica_texture_cache", "native_pica_color_targets",
                            "native_pica_presentation_state"}) {
        EXPECT_TRUE(runtime[key].is_object()) << key;
    }
}

struct Loaded {
    bool ok = false;
    std::string error;
    NativeA32SavestateRuntimeState state;
    NativeA32SavestateIoResult io;
};

Loaded Load(const fs::path& path, FakeObjects& objects,
            const NativeA32SavestateCompatibility& compatibility = Compatibility()) {
    Loaded loaded;
    loaded.state.frame_count = 99;  // a refused load leaves it
    loaded.io.file_bytes = 99;      // must be zeroed
    loaded.ok = LoadNativeA32State(path, compatibility, loaded.state, objects, &loaded.io, &loaded.error);
    return loaded;
}

TEST(NativeA32SavestateLoad, ASavedStateLoadsBackIntoTheObjectsAndTheRecord) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "a";
    FakeObjects saved_objects;
    saved_objects.states[4]["value"] = 42;
    NativeA32SavestateRuntimeState record = SessionRecord();
    record.guest_framebuffers_available = true;
    record.guest_framebuffers.resize(1);
    record.guest_framebuffers[0].colorPhysicalAddress = 0x18000000;
    record.guest_framebuffers[0].framebufferWidth = 240;
    record.guest_framebuffers[0].framebufferHeight = 400;
    record.guest_memory_overlays = {{0x1000, Bytes(4, 0xCC)}};
    ASSERT_TRUE(Save(path, record, saved_objects).ok);

    FakeObjects objects;
    const Loaded loaded = Load(path, objects);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(objects.restores,
              std::vector<NativeA32StateObject>(kNativeA32StateObjects.begin(), kNativeA32StateObjects.end()));
    EXPECT_EQ(objects.states[4]["value"], 42);
    EXPECT_EQ(objects.states[0]["memory"]["regions"][0]["bytes"].get_binary()[3], 0xCC);
    EXPECT_EQ(loaded.io.file_bytes, fs::file_size(path));
    EXPECT_GT(loaded.io.payload_bytes, 0u);
    EXPECT_EQ(loaded.io.state_hash, 0u);

    const NativeA32SavestateRuntimeState& s = loaded.state;
    EXPECT_EQ(s.frame_count, 1234u);
    EXPECT_EQ(s.refresh_tick_remainder, 59u);
    EXPECT_EQ(s.next_vblank_tick, 0x1'0000'0001ull);
    EXPECT_EQ(s.process_run_kind, 3u);
    EXPECT_TRUE(s.gameplay_clock_available);
    EXPECT_EQ(s.timing_mode, GameplayTimingMode::Native30NoInterpolation);
    EXPECT_EQ(s.gameplay_clock.simulation_tick, 77u);
    EXPECT_EQ(s.gameplay_clock.previous_logical_frame, 2.5);
    EXPECT_EQ(s.gameplay_clock.current_logical_frame, 2.75);
    EXPECT_TRUE(s.presentation_scheduler_available);
    EXPECT_EQ(s.presentation_scheduler.visual_sample_phase, 0.5);
    EXPECT_TRUE(s.presentation_scheduler.started);
    EXPECT_TRUE(s.frame_rate_policy_available);
    EXPECT_EQ(s.frame_rate_policy_temporal_state.frame_pacing_state_address, 0x00501000u);
    EXPECT_FALSE(s.frame_rate_policy_temporal_state.frame_pacing_decision_pending);
    EXPECT_TRUE(s.profile_active);
    EXPECT_EQ(s.pause_route_transition_phase, 2u);
    EXPECT_TRUE(s.projection_present);
    EXPECT_EQ(s.projection.offset_x, 1.5f);
    EXPECT_EQ(s.visual_replay_payload, Bytes({1, 2, 3}));
    EXPECT_TRUE(s.host_settings_present);
    EXPECT_EQ(s.host_settings, R"({"Language":"é","List":[1,2]})");  // compact, non-ASCII kept
    EXPECT_TRUE(s.guest_framebuffers_available);
    ASSERT_EQ(s.guest_framebuffers.size(), 1u);
    EXPECT_EQ(s.guest_framebuffers[0].framebufferHeight, 400u);
    EXPECT_TRUE(s.guest_memory_overlays.empty());  // their bytes came back in the memory
}

// Every refusal before the restores: the message, no restore called, the caller's record and statistics
// as they were. The cases that load show the limits from their accepted side.
TEST(NativeA32SavestateLoad, EveryCheckComesBeforeTheFirstChange) {
    using Edit = std::function<void(json&)>;
    const auto runtime = [](const char* key, json value) { return [=](json& d) { d["runtime"][key] = value; }; };
    const auto clock = [](const char* key, json value) {
        return [=](json& d) { d["runtime"]["gameplay_clock"][key] = value; };
    };
    const std::string ok;
    const struct {
        const char* name;
        Edit edit;
        std::string message;  // empty: the load succeeds
    } cases[] = {
        {"compatibility a string", [](json& d) { d["compatibility"] = "compatibility"; },
         "savestate runtime ABI is incompatible"},
        {"compatibility missing", [](json& d) { d.erase("compatibility"); },
         "savestate load failed: [json.exception.out_of_range.403] key 'compatibility' not found"},
        {"other ABI", [](json& d) { d["compatibility"]["runtime_state_abi"] = "wexor-native-a32-state-v2"; },
         "savestate runtime ABI is incompatible"},
        {"ABI missing", [](json& d) { d["compatibility"].erase("runtime_state_abi"); },
         "savestate runtime ABI is incompatible"},
        {"other code image", [](json& d) { d["compatibility"]["code_bin_sha256"] = "c0df"; },
         "savestate code.bin identity is incompatible"},
        {"other process", [](json& d) { d["compatibility"].erase("process_name"); },
         "savestate process identity is incompatible"},
        {"other snapshot", [](json& d) { d["compatibility"]["a32_source_snapshot_id"] = "0123456789ABCDEF"; },
         "savestate A32 source snapshot is incompatible"},
        {"runtime missing", [](json& d) { d.erase("runtime"); },
         "savestate load failed: [json.exception.out_of_range.403] key 'runtime' not found"},
        {"frame count beyond 32 bits", runtime("frame_count", std::uint64_t{1} << 32), "savestate load failed: "},
        {"run kind a float", runtime("process_run_kind", 1.0), "savestate load failed: "},
        {"remainder 60", runtime("refresh_tick_remainder", 60), "savestate runtime clock state is invalid"},
        {"remainder 59", runtime("refresh_tick_remainder", 59), ok},
        {"run kind 4", runtime("process_run_kind", 4), "savestate runtime clock state is invalid"},
        {"run kind 256", runtime("process_run_kind", 256), "savestate runtime clock state is invalid"},
        {"logical frames decrease", clock("current_logical_frame", 2.25), "savestate runtime clock state is invalid"},
        {"logical frames equal", clock("current_logical_frame", 2.5), ok},
        {"negative logical frame", [](json& d) { d["runtime"]["gameplay_clock"]["previous_logical_frame"] = -0.5; },
         "savestate runtime clock state is invalid"},
        {"transition phase 3",
         [](json& d) { d["runtime"]["topscreen_temporal_state"]["pause_route_transition_phase"] = 3; },
         "savestate runtime clock state is invalid"},
        {"timing mode 3", clock("timing_mode", 3), "savestate gameplay timing mode is invalid"},
        {"clock block a number", runtime("gameplay_clock", 5),
         "savestate load failed: gameplay_clock is not an object"},
        {"single-screen block a list", runtime("topscreen_temporal_state", json::array()),
         "savestate load failed: topscreen_temporal_state is not an object"},
        {"logical frame a string", clock("current_logical_frame", "3"),
         "savestate load failed: current_logical_frame is not a number"},
        {"saved at 60 Hz", clock("timing_mode", 2),
         "this state was saved with 60 Hz gameplay; start the game with that timing to load it"},
        {"saved at 60 Hz without a clock",
         [](json& d) {
             d["runtime"]["gameplay_clock"]["timing_mode"] = 2;
             d["runtime"]["gameplay_clock"]["available"] = false;
         },
         ok},
        {"saved at 30 Hz without interpolation", clock("timing_mode", 1), ok},
        {"settings a list", [](json& d) { d["host_settings"] = json::array(); }, "savestate host settings are invalid"},
        {"replay payload missing", [](json& d) { d["runtime"]["native_pica_visual_replay_state"].erase("payload"); },
         "savestate native PICA visual replay payload is invalid"},
        {"replay payload a string", [](json& d) { d["runtime"]["native_pica_visual_replay_state"]["payload"] = "abc"; },
         "savestate native PICA visual replay payload is invalid"},
        {"replay flag without payload",
         [](json& d) { d["runtime"]["native_pica_visual_replay_state"]["payload"] = json::binary({}); },
         "savestate native PICA visual replay state is incomplete"},
        {"texture cache list not a list", runtime("native_pica_texture_cache", {{"available", true}, {"entries", "x"}}),
         "savestate native PICA texture cache list is invalid"},
        {"colour target of the wrong type",
         runtime("native_pica_color_targets", {{"available", true}, {"targets", json::array({1})}}),
         "savestate load failed: "},
        {"DSP section missing", [](json& d) { d.erase("dsp_hle"); },
         "savestate load failed: [json.exception.out_of_range.403] key 'dsp_hle' not found"},
        {"no optional runtime block",
         [](json& d) {
             json& r = d["runtime"];
             r = {{"frame_count", 1}, {"refresh_tick_remainder", 0}, {"next_vblank_tick", 0}, {"process_run_kind", 0}};
         },
         ok},
    };
    vuri_test::TempDir folder;
    const fs::path saved = folder.Path() / "saved";
    FakeObjects source;
    ASSERT_TRUE(Save(saved, SessionRecord(), source).ok);
    const json base = ReadDocument(saved);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = base;
        c.edit(document);
        const fs::path path = folder.Path() / "crafted";
        WriteDocument(document, path);
        FakeObjects objects;
        objects.states[2]["value"] = 5;
        const Loaded loaded = Load(path, objects);
        if (c.message.empty()) {
            EXPECT_TRUE(loaded.ok) << loaded.error;
            EXPECT_EQ(objects.restores.size(), 5u);
            continue;
        }
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error.substr(0, c.message.size()), c.message);
        if (c.message != "savestate load failed: ") {
            EXPECT_EQ(loaded.error, c.message);
        }
        EXPECT_TRUE(objects.restores.empty());
        EXPECT_EQ(objects.states[2]["value"], 5);
        EXPECT_EQ(loaded.state.frame_count, 99u);
        EXPECT_EQ(loaded.io.file_bytes, 0u);
    }
}

TEST(NativeA32SavestateLoad, AbsentBlocksLeaveTheirDefaults) {
    vuri_test::TempDir folder;
    FakeObjects source;
    ASSERT_TRUE(Save(folder.Path() / "a", SessionRecord(), source).ok);
    json document = ReadDocument(folder.Path() / "a");
    document["runtime"] = {
        {"frame_count", 1}, {"refresh_tick_remainder", 0}, {"next_vblank_tick", 0}, {"process_run_kind", 0}};
    document.erase("host_settings");
    WriteDocument(document, folder.Path() / "b");
    FakeObjects objects;
    const Loaded loaded = Load(folder.Path() / "b", objects);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    const NativeA32SavestateRuntimeState& s = loaded.state;
    EXPECT_FALSE(s.gameplay_clock_available || s.presentation_scheduler_available || s.frame_rate_policy_available ||
                 s.topscreen_temporal_available || s.projection_present || s.visual_replay_available ||
                 s.texture_cache_available || s.color_targets_available || s.presentation_available ||
                 s.guest_framebuffers_available || s.host_settings_present);
    EXPECT_TRUE(s.frame_rate_policy_temporal_state.frame_pacing_decision_pending);
    EXPECT_TRUE(s.projection.visible);
}

TEST(NativeA32SavestateLoad, TheTimingModesOfStateAndSession) {
    // (saved, running, loads): only a change to or from the 60 Hz mode is refused.
    const struct {
        int saved;
        GameplayTimingMode running;
        bool check;
        bool loads;
    } cases[] = {
        {0, GameplayTimingMode::Native30NoInterpolation, true, true},
        {1, GameplayTimingMode::Native30Interpolated, true, true},
        {2, GameplayTimingMode::Enhanced60, true, true},
        {0, GameplayTimingMode::Enhanced60, true, false},
        {2, GameplayTimingMode::Native30Interpolated, true, false},
        {2, GameplayTimingMode::Native30Interpolated, false, true},
    };
    vuri_test::TempDir folder;
    FakeObjects source;
    ASSERT_TRUE(Save(folder.Path() / "a", SessionRecord(), source).ok);
    const json base = ReadDocument(folder.Path() / "a");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved) + " in " + GameplayTimingModeName(c.running));
        json document = base;
        document["runtime"]["gameplay_clock"]["timing_mode"] = c.saved;
        WriteDocument(document, folder.Path() / "b");
        NativeA32SavestateCompatibility compatibility = Compatibility();
        compatibility.timing_mode = c.running;
        compatibility.check_timing_mode = c.check;
        FakeObjects objects;
        const Loaded loaded = Load(folder.Path() / "b", objects, compatibility);
        EXPECT_EQ(loaded.ok, c.loads) << loaded.error;
        if (loaded.ok) {
            EXPECT_EQ(static_cast<int>(loaded.state.timing_mode), c.saved);
        }
    }
}

TEST(NativeA32SavestateLoad, AFailedRestoreRollsAllFiveBack) {
    const struct {
        const char* name;
        const char* section;
        const char* marker;
        std::string message;
    } cases[] = {
        {"DSP refuses its section", "dsp_hle", "refuse", "fake dsp_hle refused"},
        {"host services throw", "dmr_host", "throw", "savestate load failed: fake restore threw"},
        {"process refuses", "process", "refuse", "fake process refused"},
    };
    vuri_test::TempDir folder;
    FakeObjects source;
    for (json& state : source.states) {
        state["saved"] = true;
    }
    ASSERT_TRUE(Save(folder.Path() / "a", SessionRecord(), source).ok);
    const json base = ReadDocument(folder.Path() / "a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = base;
        document[c.section][c.marker] = true;
        WriteDocument(document, folder.Path() / "b");
        FakeObjects objects;
        const std::array<json, 5> before = objects.states;
        const Loaded loaded = Load(folder.Path() / "b", objects);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error, c.message);
        EXPECT_EQ(objects.states, before);
        EXPECT_EQ(loaded.state.frame_count, 99u);
        EXPECT_EQ(loaded.io.file_bytes, 0u);
        // The failed restore, then all five rollback restores in order.
        ASSERT_GE(objects.restores.size(), 5u);
        const std::vector<NativeA32StateObject> rollback(objects.restores.end() - 5, objects.restores.end());
        EXPECT_EQ(rollback,
                  std::vector<NativeA32StateObject>(kNativeA32StateObjects.begin(), kNativeA32StateObjects.end()));
    }
}

TEST(NativeA32SavestateLoad, ARollbackThatFailsEndsTheRun) {
    vuri_test::TempDir folder;
    FakeObjects source;
    ASSERT_TRUE(Save(folder.Path() / "a", SessionRecord(), source).ok);
    json document = ReadDocument(folder.Path() / "a");
    document["pica_submission"]["refuse"] = true;
    WriteDocument(document, folder.Path() / "b");
    FakeObjects objects;
    objects.refuse_rollback = true;
    NativeA32SavestateRuntimeState state;
    std::string error;
    try {
        LoadNativeA32State(folder.Path() / "b", Compatibility(), state, objects, nullptr, &error);
        ADD_FAILURE() << "the load returned";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "savestate rollback failed after fake pica_submission refused: fake process refused");
    }
}

TEST(NativeA32SavestateLoad, TheBoundaryAndTheRollbackCopiesComeFirst) {
    vuri_test::TempDir folder;
    FakeObjects source;
    ASSERT_TRUE(Save(folder.Path() / "a", SessionRecord(), source).ok);
    FakeObjects busy;
    busy.quiescent = false;
    EXPECT_EQ(Load(folder.Path() / "a", busy).error, "savestate load requires a quiescent native PICA boundary");
    FakeObjects broken;
    broken.throw_on_capture = NativeA32StateObject::Dsp;
    const Loaded loaded = Load(folder.Path() / "a", broken);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.error, "fake capture broke");
    EXPECT_TRUE(broken.restores.empty());
    FakeObjects missing;
    EXPECT_FALSE(Load(folder.Path() / "none", missing).ok);
    EXPECT_TRUE(missing.restores.empty());
}

// The renderer lists at their limits save and load back whole; one more fails the save.
TEST(NativeA32SavestateSave, TheRendererListsAtTheirLimits) {
    using Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;
    using Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot;
    const auto texture = [](std::uint32_t i) {
        PicaTextureCacheEntrySnapshot e;
        e.contentHash = i + 1;
        e.physicalAddress = 0x18000000;
        e.sourceWidth = e.sourceHeight = 1;
        e.imageWidth = e.imageHeight = 1;
        e.mipLevels = 1;
        e.pixelBytes.assign(4, 0x5A);
        return e;
    };
    const auto target = [](std::uint32_t i) {
        PicaRenderTargetColorSnapshot t;
        t.renderTargetNamespace = 1;
        t.colorPhysicalAddress = 0x18000000 + i * 0x1000;
        t.framebufferWidth = t.framebufferHeight = 8;
        t.imageWidth = t.imageHeight = 8;
        t.colorRgba8.assign(8 * 8 * 4, 0x40);
        t.depth.assign(8 * 8, 0.5f);
        t.stencil.assign(8 * 8, 1);
        return t;
    };
    const auto image = [](std::uint32_t i) {
        Frelk::RendererDuomar::PicaDisplayImageColorSnapshot d;
        d.renderTargetNamespace = 1;
        d.outputPhysicalAddress = 0x18300000 + i * 0x1000;
        d.imageWidth = 8;
        d.imageHeight = 4;
        d.initialized = true;
        d.colorRgba8.assign(8 * 4 * 4, 0x33);
        return d;
    };
    const auto record = [&](std::uint32_t textures, std::uint32_t targets, std::uint32_t images) {
        NativeA32SavestateRuntimeState s = SessionRecord();
        s.texture_cache_available = s.color_targets_available = s.presentation_available = true;
        for (std::uint32_t i = 0; i < textures; ++i)
            s.texture_cache.push_back(texture(i));
        for (std::uint32_t i = 0; i < targets; ++i)
            s.color_targets.push_back(target(i));
        for (std::uint32_t i = 0; i < images; ++i)
            s.presentation.displayImages.push_back(image(i));
        return s;
    };
    vuri_test::TempDir folder;
    FakeObjects objects;
    const Saved full = Save(folder.Path() / "full", record(4096, 64, 64), objects);
    ASSERT_TRUE(full.ok) << full.error;
    const Loaded loaded = Load(folder.Path() / "full", objects);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.state.texture_cache.size(), 4096u);
    EXPECT_EQ(loaded.state.color_targets.size(), 64u);
    EXPECT_EQ(loaded.state.presentation.displayImages.size(), 64u);
    EXPECT_EQ(Save(folder.Path() / "x", record(4097, 0, 0), objects).error,
              "savestate has too many native PICA cached textures");
    EXPECT_EQ(Save(folder.Path() / "x", record(0, 65, 0), objects).error,
              "savestate has too many native PICA color targets");
    EXPECT_EQ(Save(folder.Path() / "x", record(0, 0, 65), objects).error,
              "savestate has too many native PICA display images");
    EXPECT_FALSE(fs::exists(folder.Path() / "x"));
}

}  // namespace
