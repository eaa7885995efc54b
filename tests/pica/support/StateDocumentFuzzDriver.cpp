/*
 * Feeds arbitrary bytes to the readers of saved state and recordings, and reports the first broken
 * promise as text. JSON input is parsed under a depth bound, then restored into an object that was
 * filled beforehand, with a second, fresh object to check the round trip. Recordings go through a
 * scratch file instead, because their loader takes a path. The corpus builder fills the same kinds
 * of object to get valid seeds, and the optional libFuzzer entry turns a reported text into an
 * abort.
 */
#include "tests/pica/support/StateDocumentFuzzDriver.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/recording/WexorPicaRawDraw.h"
#include "runtime/pica/recording/WexorPicaRawDrawRecorder.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/support/FuzzCorpusMutator.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

namespace {

using namespace WexorNativeGame;
using nlohmann::json;

constexpr int kMaxDepth = 64;

// The input as JSON under a nesting bound, or a discarded value.
json ParseInput(const std::uint8_t* data, std::size_t size) {
    // A private type, so that stopping at the depth bound can't be confused with an error of the
    // parser.
    struct TooDeep {};
    try {
        return json::parse(std::string_view(reinterpret_cast<const char*>(data), size),
                           [](int depth, json::parse_event_t, json&) {
                               // Returning false would only drop the value and go on parsing;
                               // throwing ends the parse at once.
                               if (depth > kMaxDepth) throw TooDeep{};
                               return true;
                           });
    } catch (const json::parse_error&) {
    } catch (const TooDeep&) {
    }
    // Discarded is not the same as JSON null: the text "null" parses to a real value and still
    // reaches the reader under test.
    return json(json::value_t::discarded);
}

// A front end with registers, uploads, tables and an undelivered interrupt.
void FillFrontend(WexorNativePicaFrontend& frontend) {
    // Filled with varied state on purpose. On an empty front end, a refusal that wrongly cleared
    // something could go unnoticed.
    const std::uint32_t hw[] = {1, 2};
    frontend.WriteHardwareRegisters(0x20, hw, nullptr);
    PicaCommandListBuilder list;
    list.Write(0x034, 0);
    list.Write(0x2C0, 0x80000002);
    list.Burst(0x2C1, {0x3F800000, 0x40000000, 0x40400000}, false);
    list.Write(0x2CB, 3);
    list.Write(0x2CC, 0x12345678);
    list.Write(0x1C5, 0x0100);
    list.Write(0x1C8, 0xABC);
    list.Write(0x010, 0xFFFFFF78);
    SubmitList(frontend, list, 0x18000000);
}

// A quiescent queue that knows a colour buffer, has both caches filled and one copy in the ledger.
struct QueueSession {
    // The order of these members matters: the queue is built over the fixture's view and the front
    // end holds a pointer to the queue, so each must be constructed after, and destroyed before,
    // what it uses.
    PicaCaptureMemoryFixture fixture;
    WexorNativePicaSubmissionQueue queue{fixture.View(), true};
    WexorNativePicaFrontend frontend{&queue};

    QueueSession() {
        // The callback captures this, so a session has to stay where it was constructed and must
        // not be copied or moved.
        queue.BindGuestWriteObservation(
            [this](std::uint32_t guest, std::uint64_t size) { return fixture.ObserveWrites(guest, size); });
    }

    void Fill() {
        PicaRegisterStateBuilder draw;
        draw.SetAttributeBase(PicaCaptureMemoryFixture::kHeapPhysical + 0x5000)
            .SetAttributeCount(1)
            .SetAttribute(0, 3, 1, false)
            .SetLoader(0, 0, 16, {0})
            .SetVertexCount(3)
            .SetColorBuffer(PicaCaptureMemoryFixture::kVramPhysical, 0)
            .SetTexture(0, 16, 16, PicaCaptureMemoryFixture::kHeapPhysical + 0x10000, 1);
        PicaCommandListBuilder words;
        draw.AppendTo(words);
        // The draw trigger goes last, since the draw uses the registers written by the words
        // before it.
        words.Write(0x22E, 1);
        SubmitList(frontend, words, PicaCaptureMemoryFixture::kVramPhysical + 0x8000);
        bool deferred = false;
        frontend.SubmitGspCommand(GspTextureCopy(PicaCaptureMemoryFixture::kVramGuest,
                                                 PicaCaptureMemoryFixture::kHeapGuest + 0x9000, 0x60, 0, 0x00010002, 0),
                                  {}, nullptr, &deferred);
        // The batch is taken only to empty the queue; its contents are dropped.
        queue.TakePendingBatch();
    }
};

template <typename Live>
std::string CheckRestore(Live& live, Live& second, const json& document) {
    // Captured before the restore, as the only reference for telling whether a refusal changed
    // anything.
    const json before = live.CaptureState();
    std::string error;
    if (!live.RestoreState(document, &error)) {
        if (error.empty()) return "a refusal without a message";
        if (live.CaptureState() != before) return "a refusal changed the state: " + error;
        return {};
    }
    // The input itself is not compared with the capture, because a reader may accept a document
    // that is written back differently. From here on, capture is compared with capture.
    const json captured = live.CaptureState();
    // The second object never saw the input, so state that is missing from the capture can't be
    // supplied by leftovers in the live one.
    if (!second.RestoreState(captured, &error)) return "a capture of an accepted state was refused: " + error;
    if (second.CaptureState() != captured) return "a capture did not restore to itself";
    return {};
}

// The process id separates parallel processes and the atomic counter separates calls within one:
// process 4711 gets raw_draw_fuzz_4711_0.jsonl, then raw_draw_fuzz_4711_1.jsonl.
std::filesystem::path ScratchFile() {
    static std::atomic<unsigned> counter{0};
    return std::filesystem::temp_directory_path() /
           ("raw_draw_fuzz_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".jsonl");
}

std::string CheckRecording(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = ScratchFile();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    WexorPicaRawDrawSession session;
    // Marks the session so that a refused load that resets or resizes it shows up below.
    session.uber_fragments = true;
    session.draws.resize(2);
    std::string error;
    const bool ok = LoadWexorPicaRawDraws(path, session, &error);
    // Removed before the result is judged, so that the early return leaves no file behind.
    std::filesystem::remove(path);
    if (!ok && (error.empty() || !session.uber_fragments || session.draws.size() != 2)) {
        return "a refused recording changed the session or had no message";
    }
    return {};
}

}  // namespace

std::string RunPicaStateDocumentFuzzInput(PicaStateDocumentFuzzTarget target, const std::uint8_t* data,
                                          std::size_t size) {
    if (target == PicaStateDocumentFuzzTarget::RawDrawRecording) {
        return CheckRecording(data, size);
    }
    const json document = ParseInput(data, size);
    // Text that is not usable JSON never reaches a reader, so there is nothing to check and the
    // input passes.
    if (document.is_discarded()) {
        return {};
    }
    if (target == PicaStateDocumentFuzzTarget::FrontendState) {
        WexorNativePicaFrontend live;
        FillFrontend(live);
        WexorNativePicaFrontend second;
        return CheckRestore(live, second, document);
    }
    QueueSession live;
    // Only the live session is filled; the second stays empty so that it depends on the capture
    // alone.
    live.Fill();
    QueueSession second;
    return CheckRestore(live.queue, second.queue, document);
}

std::vector<std::vector<std::uint8_t>> BuildPicaStateDocumentFuzzCorpus(PicaStateDocumentFuzzTarget target,
                                                                        std::size_t mutations) {
    std::vector<std::string> seeds;
    if (target == PicaStateDocumentFuzzTarget::FrontendState) {
        WexorNativePicaFrontend frontend;
        FillFrontend(frontend);
        seeds.push_back(frontend.CaptureState().dump());
        // A fresh front end adds the sparse counterpart of the busy capture above.
        seeds.push_back(WexorNativePicaFrontend().CaptureState().dump());
    } else if (target == PicaStateDocumentFuzzTarget::SubmissionState) {
        QueueSession session;
        session.Fill();
        seeds.push_back(session.queue.CaptureState().dump());
        // The same content under another format name, so the reader's choice by format is
        // exercised with an otherwise complete document.
        json v1 = session.queue.CaptureState();
        v1["format"] = "wexor_native_pica_submission_state_v1";
        seeds.push_back(v1.dump());
    } else {
        const std::filesystem::path path = ScratchFile();
        WexorPicaRawDrawRecorder recorder;
        recorder.Configure(path, true, false, nullptr);
        WexorPicaDrawPacket packet;
        packet.registers[0x41] = 0x3F800000;
        packet.vertex_shader.program[0] = 0x4C000000;
        packet.lighting_luts = std::make_shared<WexorPicaLightingLutState>();
        recorder.Observe(1, packet, {});
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The text is already in the seed, so the file is no longer needed.
        std::filesystem::remove(path);
    }
    std::vector<std::vector<std::uint8_t>> corpus;
    for (const std::string& seed : seeds) {
        corpus.emplace_back(seed.begin(), seed.end());
    }
    // The unchanged seeds go in first, as the mutations are made from them.
    AppendFuzzMutations(corpus, mutations);
    return corpus;
}

}  // namespace wexor::test

#if defined(WEXOR_LIBFUZZER_ENTRY)
#include <cstdio>
#include <cstdlib>

#if defined(WEXOR_FUZZ_FRONTEND_STATE)
// The target is fixed when the binary is built, so each fuzzer binary runs one reader; without
// either macro it is the recording loader.
constexpr auto kFuzzTarget = wexor::test::PicaStateDocumentFuzzTarget::FrontendState;
#elif defined(WEXOR_FUZZ_SUBMISSION_STATE)
constexpr auto kFuzzTarget = wexor::test::PicaStateDocumentFuzzTarget::SubmissionState;
#else
constexpr auto kFuzzTarget = wexor::test::PicaStateDocumentFuzzTarget::RawDrawRecording;
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = wexor::test::RunPicaStateDocumentFuzzInput(kFuzzTarget, data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        // libFuzzer sees a failure as a crash, so a returned text has to become an abort for the
        // input to be kept.
        std::abort();
    }
    return 0;
}
#endif
