// A voice's state document: what it writes, what it refuses, and frames that continue as without it.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/services/dsp/support/VoiceHarness.h"
#include "runtime/services/dsp/Source.h"

using namespace AudioCore;
using namespace AudioCore::HLE;
using DspTest::Pcm16Ramp;
using DspTest::VoiceHarness;

namespace {

// These are the codes Format takes; in the config's format word the layout sits in the low two
// bits and the format above it.
constexpr std::uint16_t kPcm16 = 1;
constexpr std::uint16_t kMono = 1;

// A voice mid-way through a looping buffer with three more queued, its filters on.
void Prepare(VoiceHarness& voice) {
    voice.Format(kPcm16, kMono);
    // Ids are 9, 2 and 5, and the lowest is released first, so the looping buffer in entry 1 is
    // the one that plays while others wait.
    voice.Queue(0, voice.Put(0x0000, Pcm16Ramp(1000, 1, 3)), 1000, 9);
    voice.Queue(1, voice.Put(0x1000, Pcm16Ramp(200, -5, 7)), 200, 2, true);
    voice.Queue(2, voice.Put(0x2000, Pcm16Ramp(300, 9, -2)), 300, 5);
    voice.Gain(0, {0.5f, 0.25f, 1.0f, 2.0f});
    voice.config.rate_multiplier = 0.75f;
    voice.config.filters_enabled = 3;
    voice.config.simple_filter = {0x7000, 0x0800};
    voice.config.biquad_filter = {100, -200, 300, 400, 0x3000};
    // Config values count only when their dirty flag is set. The |= keeps the flags that are
    // already there; a plain assignment would drop them.
    voice.config.dirty |= SourceDirty::kRateMultiplier | SourceDirty::kFilterEnable | SourceDirty::kSimpleFilter |
                          SourceDirty::kBiquadFilter;
    voice.Enable();
    voice.Tick();
    voice.Tick();
}

// Expects the inner "state" object, not the whole document. The at() calls throw on a missing key,
// so a changed layout fails the test instead of giving an empty list.
std::vector<std::uint16_t> QueueIds(const nlohmann::json& state) {
    std::vector<std::uint16_t> ids;
    for (const nlohmann::json& buffer : state.at("input_queue")) {
        ids.push_back(buffer.at("buffer_id").get<std::uint16_t>());
    }
    return ids;
}

}  // namespace

TEST(SourceState, QueueIsWrittenInReleaseOrderAndRestoresToIt) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, voice.Put(0x0000, Pcm16Ramp(10, 1, 1)), 10, 9);
    voice.Queue(1, voice.Put(0x1000, Pcm16Ramp(10, 1, 1)), 10, 2);
    voice.Queue(2, voice.Put(0x2000, Pcm16Ramp(10, 1, 1)), 10, 5);
    voice.Tick();  // queued, not enabled

    const nlohmann::json document = voice.source.CaptureState();
    EXPECT_EQ(QueueIds(document.at("state")), (std::vector<std::uint16_t>{2, 5, 9}));

    VoiceHarness restored;
    // A queued buffer is written as a description, not as samples, so the restored voice needs the
    // same guest memory to decode from.
    restored.memory = voice.memory;
    std::string error;
    ASSERT_TRUE(restored.source.RestoreState(document, &error)) << error;
    EXPECT_EQ(restored.source.CaptureState(), document);
    std::vector<std::uint16_t> released;
    // DequeueBuffer makes the next buffer current and returns false once the queue is empty, so
    // the loop records the true release order.
    while (restored.source.DequeueBuffer()) {
        released.push_back(restored.source.State().current_buffer_id);
    }
    EXPECT_EQ(released, (std::vector<std::uint16_t>{2, 5, 9}));
}

// Buffers sharing an id (the guest chooses ids freely) start in the order they were queued, before and
// after a restore.
TEST(SourceState, EqualIdsKeepTheirQueueOrderThroughCaptureAndRestore) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    // Id 1 is lowest and queued first, and the three 7s tie, so the expected order is simply the
    // queue order. Sorting by id alone could shuffle the 7s.
    const std::vector<std::uint16_t> ids = {1, 7, 7, 7};
    std::vector<std::uint32_t> addresses;
    for (std::size_t entry = 0; entry < ids.size(); ++entry) {
        // Entries lie 0x1000 apart and so have distinct addresses, the only way to tell buffers
        // with equal ids apart.
        addresses.push_back(voice.Put(0x1000 * entry, Pcm16Ramp(10, 1, 1)));
        voice.Queue(entry, addresses.back(), 10, ids[entry]);
    }
    voice.Tick();  // queued, not enabled

    const nlohmann::json document = voice.source.CaptureState();
    VoiceHarness restored;
    restored.memory = voice.memory;
    std::string error;
    ASSERT_TRUE(restored.source.RestoreState(document, &error)) << error;
    EXPECT_EQ(restored.source.CaptureState(), document);

    // Draining empties a queue, so it comes after the capture and the comparison of documents.
    for (Source* source : {&voice.source, &restored.source}) {
        std::vector<std::uint32_t> started;
        while (source->DequeueBuffer()) {
            started.push_back(source->State().current_buffer_physical_address);
        }
        EXPECT_EQ(started, addresses);
    }
}

TEST(SourceState, CurrentBufferIsWrittenFromItsReadPositionAndResumesThere) {
    VoiceHarness voice;
    voice.Format(kPcm16, kMono);
    voice.Queue(0, voice.Put(0, Pcm16Ramp(1000, 1, 1)), 1000, 1);
    voice.Enable();
    voice.Tick();
    // Ticks until some of the buffer has been read, so that the capture falls in its middle.
    while (voice.source.State().current_buffer.cursor < 400) {
        voice.Tick();
    }
    const std::size_t cursor = voice.source.State().current_buffer.cursor;
    const nlohmann::json document = voice.source.CaptureState();
    // Samples already read are left out: with the cursor at 400, 600 would be written.
    EXPECT_EQ(document.at("state").at("current_buffer").size(), 1000 - cursor);

    // No guest memory is handed over: the current buffer travels as decoded samples and nothing
    // else is queued.
    VoiceHarness copy;
    std::string error;
    ASSERT_TRUE(copy.source.RestoreState(document, &error)) << error;
    // The written array begins at the old read position, so the copy starts at index 0 of a
    // shorter buffer.
    EXPECT_EQ(copy.source.State().current_buffer.cursor, 0u);
    for (int frame = 0; frame < 5; ++frame) {
        const SourceStatus::Status a = voice.Tick();
        const SourceStatus::Status b = copy.Tick();
        ASSERT_EQ(voice.source.CurrentFrame(), copy.source.CurrentFrame()) << "frame " << frame;
        // The cursors now differ, yet the position reported to the guest must not, so it cannot be
        // derived from the cursor alone.
        ASSERT_EQ(a.current_buffer_position.Value(), b.current_buffer_position.Value());
        ASSERT_EQ(a.is_enabled, b.is_enabled);
    }
}

TEST(SourceState, CaptureRestoreAndFramesMatchFramesWithoutRestore) {
    VoiceHarness voice;
    Prepare(voice);
    voice.source.Sleep();  // the backup copies travel too
    VoiceHarness copy;
    copy.memory = voice.memory;
    std::string error;
    ASSERT_TRUE(copy.source.RestoreState(voice.source.CaptureState(), &error)) << error;
    // Frames are compared one by one, so a failure names the first frame that differs.
    for (int frame = 0; frame < 12; ++frame) {
        voice.Tick();
        copy.Tick();
        ASSERT_EQ(voice.source.CurrentFrame(), copy.source.CurrentFrame()) << "frame " << frame;
    }
    // Catches differences in state that have not reached the output yet.
    EXPECT_EQ(voice.source.CaptureState(), copy.source.CaptureState());
}

TEST(SourceState, GuestValuesWithoutDecoderOrResamplerStillRestore) {
    VoiceHarness voice;
    // RestoreState refuses a mode, format or layout of 3, as the failure cases below show.
    // Whatever the guest writes here, CaptureState must still produce a document that RestoreState
    // accepts.
    voice.config.interpolation_mode = 9;
    voice.config.format_word = (3 << 2) | 3;  // format 3, layout 3
    voice.config.dirty = SourceDirty::kInterpolationMode | SourceDirty::kFormat | SourceDirty::kMonoOrStereo;
    voice.Queue(0, voice.Put(0, Pcm16Ramp(10, 1, 1)), 10, 1, true);
    // Neither NaN nor infinity in a gain may make the state unrestorable. The infinite rate below
    // matters more, since a rate beyond float is refused on restore.
    voice.config.gain[1] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0, 0};
    voice.config.rate_multiplier = std::numeric_limits<float>::infinity();
    voice.config.dirty |= SourceDirty::kGain1 | SourceDirty::kRateMultiplier;
    voice.Enable();
    voice.Tick();
    voice.Tick();

    // The id must match the one in the document, because a state from another source is refused.
    // No memory is attached, so the restore itself must work without it.
    Source restored(0);
    std::string error;
    EXPECT_TRUE(restored.RestoreState(voice.source.CaptureState(), &error)) << error;
}

TEST(SourceState, RestoreFailuresNameTheProblemAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        std::string message;  // a trailing '*' matches any rest
    };
    // The smallest positive float marks the edge of the valid rates: 1e-50 in the cases below is
    // positive as a double but becomes 0 as a float, and is refused.
    const float smallest = std::numeric_limits<float>::denorm_min();
    const std::vector<Case> cases = {
        {"schema", [](nlohmann::json& d) { d["schema"] = "vavare_hle_source_v0"; },
         "invalid HLE source state identity"},
        {"missing schema", [](nlohmann::json& d) { d.erase("schema"); }, "invalid HLE source state identity"},
        {"other source", [](nlohmann::json& d) { d["source_id"] = 4; }, "invalid HLE source state identity"},
        {"rate 0", [](nlohmann::json& d) { d["state"]["rate_multiplier"] = 0.0; },
         "invalid sample rate in HLE source state"},
        {"rate below float", [](nlohmann::json& d) { d["backup_state"]["rate_multiplier"] = 1e-50; },
         "invalid sample rate in HLE source state"},
        {"rate beyond float", [](nlohmann::json& d) { d["state"]["rate_multiplier"] = 1e300; },
         "invalid sample rate in HLE source state"},
        {"queued format 3", [](nlohmann::json& d) { d["state"]["input_queue"][1]["format"] = 3; },
         "invalid format in HLE source state"},
        {"format 3", [](nlohmann::json& d) { d["state"]["format"] = 3; }, "invalid format in HLE source state"},
        {"layout 0", [](nlohmann::json& d) { d["state"]["mono_or_stereo"] = 0; },
         "invalid mono/stereo value in HLE source state"},
        {"queued layout 3", [](nlohmann::json& d) { d["state"]["input_queue"][0]["mono_or_stereo"] = 3; },
         "invalid mono/stereo value in HLE source state"},
        {"interpolation mode", [](nlohmann::json& d) { d["state"]["interpolation_mode"] = 3; },
         "invalid interpolation mode in HLE source state"},
        {"queue too long",
         [](nlohmann::json& d) {
             d["state"]["input_queue"] = nlohmann::json::array();
             // One entry over the limit of 65536. The new entries are null and could not be read
             // as buffers, so the expected message also shows that the size is checked before any
             // entry is parsed.
             d["state"]["input_queue"].get_ref<nlohmann::json::array_t&>().resize(65537);
         },
         "HLE source state exceeds size limits"},
        {"current buffer not an array", [](nlohmann::json& d) { d["state"]["current_buffer"] = 5; },
         "HLE source state exceeds size limits"},
        {"filters", [](nlohmann::json& d) { d["state"]["filters"]["schema"] = "x"; },
         "invalid source-filter state schema"},
        {"missing key", [](nlohmann::json& d) { d["state"].erase("enabled"); }, "invalid HLE source state: *"},
        {"short frame", [](nlohmann::json& d) { d["current_frame"].erase(159); }, "invalid HLE source state: *"},
        {"sample out of range", [](nlohmann::json& d) { d["backup_frame"][3][0] = 40000; },
         "invalid HLE source state: *"},
        {"coefficient out of range", [](nlohmann::json& d) { d["state"]["adpcm_coeffs"][0] = -40000; },
         "invalid HLE source state: *"},
    };

    VoiceHarness voice;
    Prepare(voice);
    // Fills the backup state and backup frame, which some of the cases edit.
    voice.source.Sleep();
    const nlohmann::json original = voice.source.CaptureState();
    // The cases edit queue entries 0 and 1. On a shorter array, operator[] would add null entries,
    // and the case would fail for a different reason than the one it names.
    ASSERT_GE(original.at("state").at("input_queue").size(), 2u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json document = original;
        c.edit(document);
        // A starting text shows whether the message was really replaced.
        std::string error = "untouched";
        EXPECT_FALSE(voice.source.RestoreState(document, &error));
        if (c.message.back() == '*') {
            // Drops the '*' and checks that the error starts with the rest.
            EXPECT_EQ(error.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
        // The same voice serves every case, so comparing whole documents reveals any part that a
        // failed restore had already changed.
        EXPECT_EQ(voice.source.CaptureState(), original);
        EXPECT_FALSE(voice.source.RestoreState(document, nullptr));
    }

    // The smallest positive rate is a valid one.
    nlohmann::json document = original;
    // A double holds every float exactly, subnormal ones too, so the value comes back bit for bit
    // and can be compared with ==.
    document["state"]["rate_multiplier"] = static_cast<double>(smallest);
    std::string error;
    EXPECT_TRUE(voice.source.RestoreState(document, &error)) << error;
    EXPECT_EQ(voice.source.State().rate_multiplier, smallest);
}

// A voice the guest keeps feeding while it is off: its queue stops at what a state document can hold,
// so the state stays restorable.
TEST(SourceState, QueueStopsAtTheRestorableLimit) {
    VoiceHarness voice;
    // 16384 ticks of 4 buffers fill the queue to exactly 65536; one more tick offers the 4 that
    // must be dropped.
    for (int frame = 0; frame < 16385; ++frame) {
        for (std::size_t entry = 0; entry < 4; ++entry) {
            // The highest id is 16384, so the cast never wraps. All buffers can share one address
            // because the voice is never enabled.
            voice.Queue(entry, VoiceHarness::kPhysical, 8, static_cast<std::uint16_t>(frame));
        }
        voice.Tick();
    }
    EXPECT_EQ(voice.source.State().input_queue.size(), 65536u);
    EXPECT_EQ(voice.source.AnomalyCounts().dropped_buffers, 4u);
    Source restored(0);
    std::string error;
    // A queue of exactly 65536 still restores, while 65537 entries are refused in the test above,
    // so both sides use the same limit.
    EXPECT_TRUE(restored.RestoreState(voice.source.CaptureState(), &error)) << error;
}
