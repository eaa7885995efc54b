// Saving and loading with the five real emulation objects over the fixture process package: a state
// loaded into freshly built objects captures again as it was saved (any field a capture and restore
// pair forgets shows here), and a state one object refuses leaves every other object byte for byte as
// it was, the host folder untouched.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/NativeA32SavestateObjects.h"
#include "runtime/guest/common/StateMessagePack.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "tests/services/support/ServicesHarness.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;
using json = nlohmann::json;

// One machine: the mounted fixture process with its services, and a PICA front end, queue and DSP.
struct Machine {
    Machine()
        : queue(WexorPicaPhysicalMemoryView(harness.Memory(), {}), false),
          dsp(std::vector<NativeA32DspPhysicalRegion>{}),
          objects(harness.Process(), harness.Services(), frontend, queue, dsp) {}

    // Each object's capture as MessagePack, with the memory write generation left out (a restore
    // counts as a write).
    std::vector<std::vector<std::uint8_t>> Captures() const {
        std::vector<std::vector<std::uint8_t>> captures;
        for (const NativeA32StateObject object : kNativeA32StateObjects) {
            json state = objects.CaptureState(object);
            if (object == NativeA32StateObject::Process) {
                state["memory"].erase("write_generation");
            }
            captures.push_back(EncodeStateMessagePack(state));
        }
        return captures;
    }

    services_harness::ServicesHarness harness;
    WexorNativePicaFrontend frontend;
    WexorNativePicaSubmissionQueue queue;
    NativeA32DspHle dsp;
    LiveNativeA32SavestateObjects objects;
};

NativeA32SavestateCompatibility Compatibility() {
    NativeA32SavestateCompatibility compatibility;
    compatibility.code_bin_sha256 = "fixture";
    compatibility.process_name = "fixture";
    compatibility.a32_source_snapshot_id = "0000000000000001";
    compatibility.check_timing_mode = true;
    return compatibility;
}

NativeA32SavestateRuntimeState Record() {
    NativeA32SavestateRuntimeState state;
    state.frame_count = 600;
    state.gameplay_clock_available = true;
    return state;
}

// A source machine with a service session open and guest bytes written, so that the state differs from
// a fresh machine's.
std::unique_ptr<Machine> PlayedMachine() {
    auto machine = std::make_unique<Machine>();
    machine->harness.ConnectSrv();
    machine->harness.WriteGuestBytes(services_harness::kScratchAddress, "saved state");
    return machine;
}

json ReadDocument(const fs::path& path) {
    json document;
    std::string error;
    EXPECT_TRUE(ReadNativeA32StateDocument(path, document, nullptr, &error)) << error;
    return document;
}

TEST(NativeA32SavestateLiveObjects, AStateLoadsIntoFreshObjectsAndCapturesAgainAsSaved) {
    vuri_test::TempDir folder;
    const std::unique_ptr<Machine> source = PlayedMachine();
    NativeA32SavestateIoResult saved;
    std::string error;
    ASSERT_TRUE(SaveNativeA32State(folder.Path() / "a", Compatibility(), Record(), source->harness.Process(),
                                   source->harness.Services(), source->frontend, source->queue, source->dsp, &saved,
                                   &error))
        << error;

    Machine target;
    ASSERT_NE(target.Captures(), source->Captures());
    NativeA32SavestateRuntimeState state;
    NativeA32SavestateIoResult loaded;
    ASSERT_TRUE(LoadNativeA32State(folder.Path() / "a", Compatibility(), state, target.harness.Process(),
                                   target.harness.Services(), target.frontend, target.queue, target.dsp, &loaded,
                                   &error))
        << error;
    EXPECT_EQ(target.Captures(), source->Captures());
    EXPECT_EQ(state.frame_count, 600u);
    EXPECT_GT(loaded.restore_seconds, 0.0);

    NativeA32SavestateIoResult again;
    ASSERT_TRUE(SaveNativeA32State(folder.Path() / "b", Compatibility(), state, target.objects, &again, &error))
        << error;
    EXPECT_EQ(again.state_hash, saved.state_hash);
    json first = ReadDocument(folder.Path() / "a");
    json second = ReadDocument(folder.Path() / "b");
    first["process"]["memory"].erase("write_generation");
    second["process"]["memory"].erase("write_generation");
    EXPECT_EQ(first, second);
}

TEST(NativeA32SavestateLiveObjects, ARefusedSectionLeavesEveryObjectAsItWas) {
    vuri_test::TempDir folder;
    const fs::path elsewhere = folder.Path() / "elsewhere";
    const struct {
        const char* name;
        void (*edit)(json&, const fs::path&);
        const char* message;
    } cases[] = {
        {"DSP section of another schema", [](json& d, const fs::path&) { d["dsp_hle"]["schema"] = "other"; },
         "invalid native DSP HLE state schema"},
        {"host services lacking a key", [](json& d, const fs::path&) { d["dmr_host"].erase("next_slot"); },
         "native DMR host state decode failed: [json.exception.out_of_range.403] key 'next_slot' not found"},
        {"archive under another root",
         [](json& d, const fs::path& root) {
             d["dmr_host"]["archives"] = json::array({{{"handle", 1}, {"id", 9}, {"root", root.string()}}});
         },
         "native DMR host state decode failed: archive root is incompatible"},
    };
    const std::unique_ptr<Machine> source = PlayedMachine();
    std::string error;
    ASSERT_TRUE(SaveNativeA32State(folder.Path() / "a", Compatibility(), Record(), source->objects, nullptr, &error))
        << error;
    const json base = ReadDocument(folder.Path() / "a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = base;
        c.edit(document, elsewhere);
        ASSERT_TRUE(WriteNativeA32StateFile(document, folder.Path() / "b", nullptr, &error)) << error;
        Machine target;
        const auto before = target.Captures();
        NativeA32SavestateRuntimeState state;
        error.clear();
        EXPECT_FALSE(LoadNativeA32State(folder.Path() / "b", Compatibility(), state, target.objects, nullptr, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(target.Captures(), before);
        EXPECT_EQ(state.frame_count, 0u);
        EXPECT_FALSE(fs::exists(elsewhere));
    }
}

}  // namespace
