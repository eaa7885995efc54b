// The session's savestates over the boot package, headless, with a recording renderer standing in for the
// real one: what a save keeps of the renderer's colour targets (as guest-memory overlays in the console's
// encoding), what a load gives back to it, the save's refusals, a load of another build's state, saves and
// loads that wait for a native operation, a capture that throws and a rollback that fails (through the
// component's seam over the five objects), a state file loaded into a fresh session that saves again as
// it was saved, and a save → run → load → run round trip through the file that must replay the same
// guest. Each case sets the session up in a forked child (the title module loads once per process) that
// reports key=value lines.

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/NativeA32GuestFramebufferMapping.h"
#include "app/window/NativeA32WindowSession.h"
#include "app/window/NativeSessionMembers.h"
#include "app/window/NativeSingleScreenRouting.h"
#include "app/window/setup/NativeA32WindowSessionSetupRules.h"
#include "frelk/engine_window/RastelWindow.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/NativeA32SavestateDocument.h"
#include "game/savestate/NativeA32SavestateObjects.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/topscreen/camera/TopScreenFreeCameraGuestUpdate.h"
#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "tests/app/window/support/HeadlessBootSession.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace WexorA32Window {

// Drives a real window session through saves, damage to its live state, and loads, then judges the
// result from text. These static accessors reach the session's private members, so a test can
// plant values, swap the renderer or the state objects, and read the counters back. The work
// happens in a forked child, whose variables the parent can't see, so findings cross over as
// strings in a report file and the parent makes the assertions. Setup has to come first, because
// most accessors dereference members that it fills. Waiting tests make the session busy, service
// the request several times, end the busy state and service once more.
struct SavestatesSession {
    static void Setup(NativeA32WindowSession& session) { session.Setup(); }
    static bool RunFrame(NativeA32WindowSession& session) { return session.RunFrame(); }
    // Stores a bare pointer and takes no ownership, so whoever passes a backend has to put null
    // back before that backend is destroyed. It goes into the presentation's state, the same field
    // the refresh rig fills after its own bind.
    static void UseRenderer(NativeA32WindowSession& session, Frelk::RendererDuomar::PicaRenderBackend* backend) {
        session.Members().presentation_.State().picaBackend = backend;
    }
    // Saves to a path the test picks and hands back the plain result. Cases about file naming,
    // waiting or outcome messages go through Library and ServiceRequests instead, since those are
    // properties of a queued request.
    static bool Save(NativeA32WindowSession& session, const std::filesystem::path& path) {
        return session.SaveState(path, false, std::nullopt);
    }
    // The direct counterpart of Save: the named file is loaded at once and the bool tells whether
    // it was taken. It suits cases that compare state before and after and have no interest in the
    // request's message.
    static bool Load(NativeA32WindowSession& session, const std::filesystem::path& path) {
        return session.LoadState(path, false);
    }
    // The queue and the record of outcomes in one object: tests put a request in, service it, then
    // read LastOutcome and LastState. The member is dereferenced here, so the session must have
    // been set up.
    static WexorNativeGame::SavestateLibrary& Library(NativeA32WindowSession& session) {
        return *session.Members().savestates_.State().savestateLibrary;
    }
    // One call stands for one host frame's look at the queue. Waiting tests rely on that, because
    // a request that can't be served yet adds one to the deferred count at each call: three calls
    // give "3".
    static void ServiceRequests(NativeA32WindowSession& session) { session.ServiceSavestateRequests(); }
    // The savestates' own error text. A waiting save has to leave it empty, which is how a test
    // tells a silent wait from a reported refusal.
    static const std::string& Note(NativeA32WindowSession& session) {
        return session.Members().savestates_.State().savestateError;
    }
    // Counters and phase times gathered over the session's whole life. They are not cleared
    // between requests, so a test that makes several loads expects the sum.
    static const NativeSavestateStats& Stats(NativeA32WindowSession& session) {
        return session.Members().savestates_.State().savestateStats;
    }
    // Returned as a mutable reference so that a test can change the session's identity after it
    // has saved. The file on disk then belongs to what looks like another build, with no second
    // binary needed.
    static WexorNativeGame::NativeA32SavestateCompatibility& Compatibility(NativeA32WindowSession& session) {
        return session.Members().savestates_.State().savestateCompatibility;
    }
    static WexorNativeGame::NativeA32Memory& Memory(NativeA32WindowSession& session) {
        return session.Members().process_->Memory();
    }
    static NativeSingleScreenRouting& Routing(NativeA32WindowSession& session) {
        return session.Members().singleScreenInput_.routing;
    }
    static WexorNativeGame::TopScreenPauseProjectionState& Projection(NativeA32WindowSession& session) {
        return session.Members().uiBridge_->TopScreenPauseProjection();
    }
    // Hook state that lives on the host, outside guest memory. A memory fingerprint can't show
    // whether a load handled it, so tests check its fields one by one.
    static NativeCandidateDispatchState& Dispatch(NativeA32WindowSession& session) {
        return session.Members().candidateDispatch_;
    }
    // The physical regions with the guest address of each. Tests take the first one as the linear
    // heap, and its start as a guest byte they may freely change.
    static std::span<const WexorNativeGame::NativeA32DspPhysicalRegion> Regions(NativeA32WindowSession& session) {
        return session.Members().dspHle_->PhysicalRegions();
    }
    // Counts guest refreshes, which need not equal the number of RunFrame calls. A load puts the
    // count back to its value at the save, so differences against a remembered value line up
    // between the first run and the replay.
    static std::uint32_t GuestFrame(NativeA32WindowSession& session) {
        return session.Members().hostFrameStats_.guest_refreshes_run;
    }
    static WexorNativeGame::TopScreenPauseTransactionRuntime& PauseTransaction(NativeA32WindowSession& session) {
        return *session.Members().pauseTransactionRuntime_;
    }
    static WexorNativeGame::TopScreenWideItemsRuntime& WideItems(NativeA32WindowSession& session) {
        return *session.Members().wideItemsRuntime_;
    }
    static WexorNativeGame::TopScreenGameplayRuntime& Gameplay(NativeA32WindowSession& session) {
        return *session.Members().gameplayRuntime_;
    }
    static std::uint64_t LastDrainedDraw(NativeA32WindowSession& session) {
        return session.Members().drain_.State().lastDrainedDrawId;
    }
    static WexorNativeGame::NativeActorVisibilityState& ActorVisibility(NativeA32WindowSession& session) {
        return session.Members().projectionState_.actorVisibility;
    }
    static NativeWidescreenProjectionState& Policy(NativeA32WindowSession& session) {
        return session.Members().projectionState_;
    }
    static WexorNativeGame::ObjectBankExtension& ObjectBank(NativeA32WindowSession& session) {
        return *session.Members().objectBank_;
    }
    // The session's five emulation objects, and the savestates' seam over them.
    static std::unique_ptr<WexorNativeGame::LiveNativeA32SavestateObjects> LiveObjects(
        NativeA32WindowSession& session) {
        // Built over the running session's own five objects, so a restore made through it changes
        // the live guest. All five members are dereferenced, which needs a finished setup, and the
        // session has to outlive the result.
        return std::make_unique<WexorNativeGame::LiveNativeA32SavestateObjects>(
            *session.Members().process_, *session.Members().hostServices_, *session.Members().picaFrontend_,
            *session.Members().submissionQueue_, *session.Members().dspHle_);
    }
    // The pointer isn't owned. Tests that pass a local object hand over null when done, before
    // that local goes out of scope, and the session then works on its own objects again.
    static void UseStateObjects(NativeA32WindowSession& session, WexorNativeGame::NativeA32SavestateObjects* objects) {
        session.Members().savestates_.UseStateObjects(objects);
    }
    // A number that moves on when the visual history is restarted. One load of a state without a
    // visual replay takes it to 2 in the overlay test.
    static std::uint64_t VisualEpoch(NativeA32WindowSession& session) {
        return session.Members().presentation_.State().visualContinuityEpoch;
    }
    // True when either of the two frames, previous or current, is held. Both have to be gone for
    // the history to count as empty after a load.
    static bool VisualFrames(NativeA32WindowSession& session) {
        return session.Members().presentation_.State().previousVisualFrame.has_value() ||
               session.Members().presentation_.State().currentVisualFrame.has_value();
    }
};

}  // namespace WexorA32Window

namespace {

namespace fs = std::filesystem;
using namespace WexorA32Window;
using Access = SavestatesSession;
using Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;
using Report = std::map<std::string, std::string>;

// The entry name handed to the isolation check at the start of the headless cases. The
// single-screen and the windowed cases pass names of their own, so a new case must use the name of
// the group it belongs to.
constexpr const char* kEntry = "app_window_savestates";
// The four buffers lie 0x8000 bytes apart while the largest picture here takes 16 * 8 * 4 = 512
// bytes, so no overlay can spill into its neighbour and spoil another target's comparison.
constexpr std::uint32_t kColor = kPicaLinearHeapPhysical + 0x40000;
constexpr std::uint32_t kDepth = kPicaLinearHeapPhysical + 0x48000;
constexpr std::uint32_t kSecondColor = kPicaLinearHeapPhysical + 0x50000;
constexpr std::uint32_t kThirdColor = kPicaLinearHeapPhysical + 0x58000;
constexpr std::uint32_t kUnmapped = 0x10000000;  // no physical region holds it

// A guest target at its PICA size with a recognisable picture. D24 depth values are multiples of
// 1 / (2^24 − 1), so they survive the console's encoding exactly.
PicaRenderTargetColorSnapshot Target(std::uint32_t color, std::uint8_t colorFormat, std::uint32_t depth,
                                     std::uint8_t depthFormat, std::uint64_t space = 1) {
    // Fields not set here keep their defaults, among them the render scale, so the target counts
    // as unscaled as long as its image size equals its framebuffer size. The refusal cases start
    // from this valid target and break one property at a time.
    PicaRenderTargetColorSnapshot target;
    target.renderTargetNamespace = space;
    target.colorPhysicalAddress = color;
    target.depthPhysicalAddress = depth;
    // The framebuffer and image extents are equal on purpose: a save takes the picture at the
    // guest's own size and refuses any other. Changing the size here means changing the 16 * 8
    // buffer lengths used throughout the tests.
    target.framebufferWidth = 16;
    target.framebufferHeight = 8;
    target.imageWidth = 16;
    target.imageHeight = 8;
    target.framebufferColorFormat = colorFormat;
    target.framebufferDepthFormat = depthFormat;
    for (std::uint32_t i = 0; i < 16 * 8; ++i) {
        // The cast wraps at 256, so red climbs in steps of 7 and starts over. With an address
        // whose low byte is 0, pixel 10 is {70, 185, 10, 255} and pixel 37 has red 259 - 256 = 3.
        // Alpha stays at 255 because formats without alpha read back as opaque.
        const auto v = static_cast<std::uint8_t>(i * 7 + color);
        target.colorRgba8.insert(target.colorRgba8.end(),
                                 {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i), 255});
        // The largest value comes from i = 127: 127 * 4099 = 520573, about 0.031 after the
        // division. No pixel gets near 1.0, the value a load fills in where no depth was kept, so
        // kept and filled depth can't be confused.
        target.depth.push_back(static_cast<float>(static_cast<double>(i * 4099) / 16777215.0));
        // Runs from 3 to 130, so no pixel has stencil 0 and a cleared or dropped stencil plane
        // can't pass for a restored one.
        target.stencil.push_back(static_cast<std::uint8_t>(i + 3));
    }
    return target;
}

// The session's live objects with faults put in: a capture that throws, and restores that refuse chosen
// calls (counted per object from 0, across a load and its rollback).
class FaultyStateObjects final : public WexorNativeGame::NativeA32SavestateObjects {
public:
    using Object = WexorNativeGame::NativeA32StateObject;

    // Takes over the adapter for the live objects. With no fault set, each call goes straight
    // through to it, so a save or load behaves as it would without this wrapper.
    explicit FaultyStateObjects(std::unique_ptr<WexorNativeGame::LiveNativeA32SavestateObjects> live)
        : live_(std::move(live)) {}

    // Passed through unchanged: the faults sit in the capture and the restore, after the session
    // has decided that it may start.
    bool IsQuiescent() const override { return live_->IsQuiescent(); }
    // The hook runs first, then the fault check, then the real capture. Objects captured before
    // the throwing one have therefore been read normally when the exception leaves this method.
    nlohmann::json CaptureState(Object object) const override {
        if (beforeCapture) {
            // The hook is moved out and the member cleared before the call, so it runs once even
            // if the hook itself should cause another capture. The explicit null is needed because
            // a moved-from std::function is left in an unspecified state. The member is mutable
            // since this method is const.
            const std::function<void()> once = std::move(beforeCapture);
            beforeCapture = nullptr;
            once();
        }
        // Comparing the optional with the object is false while the optional is empty, so no
        // separate check is needed. The exception stands for an object that can't be captured at
        // that moment, and the save has to turn it into a failed outcome.
        if (throwingCapture == object) {
            throw std::runtime_error("the DSP is between two frames");
        }
        return live_->CaptureState(object);
    }
    bool RestoreState(Object object, const nlohmann::json& state, std::string* error) override {
        // The index is the count before the increment, so an object's first restore is call 0. In
        // a load that gets rolled back, call 0 is the load's restore and call 1 the rollback's:
        // refusing {1} for the process lets the load pass and breaks the rollback. Refused calls
        // are counted too.
        const int call = calls[object]++;
        // Looking up an object with no entry adds an empty set, which refuses nothing. On a
        // refusal the live object isn't touched, so it still holds what it held before the call.
        // The error pointer is written without a check, so callers must pass one.
        if (refuse[object].count(call) != 0) {
            *error = std::string(WexorNativeGame::NativeA32StateObjectKey(object)) + " refuses";
            return false;
        }
        return live_->RestoreState(object, state, error);
    }

    // Empty means that captures don't throw. A test can reset it between two saves to show that
    // the second succeeds on the same session.
    std::optional<Object> throwingCapture;
    mutable std::function<void()> beforeCapture;  // runs once, at the first capture of a save
    // For each object, the call numbers to refuse. The numbers refer to the counter below, so a
    // test that makes a second load either clears the counter or counts on from where the first
    // one stopped.
    std::map<Object, std::set<int>> refuse;
    // Public so that tests can read how many restores each object saw, and clear it to start the
    // numbering at 0 again.
    std::map<Object, int> calls;

private:
    std::unique_ptr<WexorNativeGame::LiveNativeA32SavestateObjects> live_;
};

// Every file of the save-data folder with its size and a hash of its contents, in path order.
std::string SaveData(const fs::path& folder) {
    // The map sorts by relative path. Directory iteration has no fixed order, and without sorting
    // two equal folders could give different strings.
    std::map<std::string, std::string> files;
    std::error_code error;
    // The error-code overloads keep a missing folder from throwing: the walk ends at once and the
    // result is an empty string. Callers that need real files must check for that, as the replay
    // test does with its non-empty expectation.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) {
            std::ifstream file(it->path(), std::ios::binary);
            // Read whole in binary mode, so each byte counts towards the size and the hash. The
            // path is kept relative to the folder, leaving the temporary directory's name out of
            // the result.
            files[fs::relative(it->path(), folder).string()] =
                std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    std::string all;
    for (const auto& [name, contents] : files) {
        // std::hash promises equal results for equal input within one run of a program. That is
        // enough here, since both strings being compared are made in the same child process. Don't
        // store these values or compare them across processes.
        all += name + ":" + std::to_string(contents.size()) + ":" + std::to_string(std::hash<std::string>{}(contents)) +
               ";";
    }
    return all;
}

// A state file's document and its state hash (taken as a save takes it).
nlohmann::json ReadState(const fs::path& path, std::uint64_t* hash) {
    nlohmann::json document;
    std::string error;
    // On failure the returned document is null and the hash isn't written, so callers start it at
    // 0.
    if (!WexorNativeGame::ReadNativeA32StateDocument(path, document, nullptr, &error)) {
        ADD_FAILURE() << path << ": " << error;
        return {};
    }
    *hash = WexorNativeGame::NativeA32StateHash(document);
    // Removed after the hash has been taken, so the hash covers the document as it was read while
    // a field-by-field comparison ignores this counter. It may differ between two states whose
    // guests are otherwise equal.
    document["process"]["memory"].erase("write_generation");
    return document;
}

// Shared by the headless and the single-screen cases. A case may edit the launch record before
// calling Run, because the session is built from it inside the child.
class NativeA32WindowSavestatesTest : public testing::Test {
protected:
    // Sets the session up in a child with a recording renderer, runs `body` and returns its report with
    // "thrown", "out" and "err" added.
    Report Run(
        const std::function<void(NativeA32WindowSession&, wexor::test::RecordingPicaRenderBackend&, Report&)>& body) {
        // The body runs in the forked child. It can read the test's locals through its captures,
        // but what it assigns to them stays in the child. A value that the parent needs must go
        // into the report.
        const int status = boot_.RunInChild([&] {
            Report report;
            try {
                // Built within the try, so a setup that throws still produces a report, with the
                // reason under "thrown". Entries the body made before an exception are kept as
                // well.
                NativeA32WindowSession session(boot_.Launch());
                Access::Setup(session);
                // The boot title draws nothing, so it never allocates the linear heap the GPU's buffers
                // live in; the case maps it as a drawing title's allocation would.
                WexorNativeGame::NativeA32Memory& memory = Access::Memory(session);
                const auto& heap = Access::Regions(session).front();
                // Checked first, because a package that has already allocated the heap would
                // otherwise be mapped over. The tests need the heap present: their colour targets
                // lie in it, and a save writes overlays for those addresses.
                if (!memory.IsMapped(heap.virtual_address, static_cast<std::size_t>(heap.size))) {
                    std::string error;
                    if (!memory.MapRegion({"linear_heap", heap.virtual_address, heap.size, true, false, {}}, &error)) {
                        // Caught below and reported as "thrown", so the parent shows this text in
                        // place of a row of failed comparisons.
                        throw std::runtime_error("cannot map the linear heap: " + error);
                    }
                }
                // Declared after the session and therefore destroyed before it. That is why the
                // session's pointer is set to null once the body has returned.
                wexor::test::RecordingPicaRenderBackend backend;
                // Given after Setup, so whatever the renderer records comes from the body and not
                // from the session's start.
                Access::UseRenderer(session, &backend);
                body(session, backend, report);
                Access::UseRenderer(session, nullptr);
            } catch (const std::exception& error) {
                report["thrown"] = error.what();
            }
            // Written after the catch, so it is reached on success and on a reported exception
            // alike.
            std::ofstream file(boot_.Dir() / "report.txt");
            for (const auto& [key, value] : report) {
                std::string flat = value;
                for (char& c : flat) {
                    // The report holds one entry per line, so a value with line breaks would be
                    // cut at the first one. Multi-line outcome messages therefore reach the parent
                    // joined by '|', and the expectations are written that way.
                    c = c == '\n' ? '|' : c;
                }
                file << key << '=' << flat << '\n';
            }
        });
        // Not fatal: a child that crashed still has its standard error shown, and the caller's own
        // checks follow on whatever was written.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << boot_.Read("stderr.txt");
        Report report;
        std::istringstream lines(boot_.Read("report.txt"));
        for (std::string line; std::getline(lines, line);) {
            // Splitting at the first '=' lets values contain the character themselves. A line
            // without one is ignored.
            const auto equals = line.find('=');
            if (equals != std::string::npos) {
                report[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        // Added last, so these two keys and "err" belong to the captured streams: a body that used
        // the same names would have its entries replaced.
        report["out"] = boot_.Read("stdout.txt");
        report["err"] = boot_.Read("stderr.txt");
        return report;
    }

    // Owns the folder with the report, the captured output and the state files. As a fixture
    // member it lasts through the parent's assertions, which read those files after the child has
    // gone.
    HeadlessBootSession boot_{"wexor_savestates_"};
};

// Saves three guest targets and one foreign target, wipes both the renderer and the guest pixels,
// then loads. What comes back can therefore have come from the file alone. Formats differ per
// target so that exact, lossy and depthless cases are all met in one trip.
TEST_F(NativeA32WindowSavestatesTest, GuestTargetsTravelAsOverlaysInTheConsolesEncodingAndComeBackDecoded) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const fs::path path = boot_.Dir() / "a.state";
    const Report report = Run([&](NativeA32WindowSession& session, auto& backend, Report& out) {
        const PicaRenderTargetColorSnapshot full = Target(kColor, 0, kDepth, 3);           // RGBA8, D24S8
        const PicaRenderTargetColorSnapshot noDepth = Target(kSecondColor, 2, kDepth, 1);  // RGB565, format 1
        const PicaRenderTargetColorSnapshot noAddress = Target(kThirdColor, 1, 0, 2);      // RGB8, address 0
        // Another namespace's target is no guest buffer: left out, though its address maps nowhere.
        const PicaRenderTargetColorSnapshot other = Target(kUnmapped, 0, 0, 3, 2);
        // The foreign target sits second, in the middle of the list. The indexes used after the
        // load, 0 for the full target, 1 and 2 for the others, hold only if it is skipped and the
        // rest keep their order.
        backend.captured_color_targets = {full, other, noDepth, noAddress};
        out["saved"] = Access::Save(session, path) ? "1" : "0";
        out["file"] = fs::is_regular_file(path) ? "1" : "0";

        // Guest memory changes after the save must not leak into what the load restores.
        WexorNativeGame::NativeA32Memory& memory = Access::Memory(session);
        const auto colorGuest = MapPicaPhysicalToGuest(Access::Regions(session), kColor, 16 * 8 * 4);
        // One byte repeated over all 512 bytes of the colour buffer. It overwrites what the guest
        // holds there, so if the load left this memory alone the final comparison would see 0xEE.
        std::vector<std::uint8_t> scribble(16 * 8 * 4, 0xEE);
        memory.WriteHostBytes(*colorGuest, scribble);
        // Emptied so that the list read after the load holds what the load handed over, not what
        // the test put in.
        backend.captured_color_targets.clear();

        out["loaded"] = Access::Load(session, path) ? "1" : "0";
        const auto& restored = backend.captured_color_targets;
        out["restored"] = std::to_string(restored.size());
        // The lines below index up to 2, so a wrong count stops here. The parent asserts the count
        // before it looks up the keys that this return leaves out.
        if (restored.size() != 3) {
            return;
        }
        out["full_color"] = restored[0].colorRgba8 == full.colorRgba8 ? "same" : "differs";
        out["full_depth"] = restored[0].depth == full.depth ? "same" : "differs";
        out["full_stencil"] = restored[0].stencil == full.stencil ? "same" : "differs";
        // RGB565 keeps the top bits of each channel; RGB8 drops alpha (read back as 255).
        const auto through = [](const PicaRenderTargetColorSnapshot& target) {
            // The expected picture is made with the same encode and decode a state goes through.
            // Comparing with the source pixels would fail for RGB565, which can't hold eight bits
            // per channel.
            const auto bytes = Frelk::RendererDuomar::EncodePicaFramebuffer(target.colorRgba8, 16, 8, 16, 8,
                                                                            target.framebufferColorFormat);
            return Frelk::RendererDuomar::DecodePicaFramebuffer(bytes, 16, 8, target.framebufferColorFormat);
        };
        out["565_color"] = restored[1].colorRgba8 == through(noDepth) ? "same" : "differs";
        out["rgb8_color"] = restored[2].colorRgba8 == through(noAddress) ? "same" : "differs";
        for (std::size_t i : {std::size_t{1}, std::size_t{2}}) {
            // Size is tested before the values: an empty depth plane would otherwise pass the
            // loop, having no pixel to disagree.
            bool far = restored[i].depth.size() == 16 * 8;
            for (float value : restored[i].depth) {
                far = far && value == 1.0f;
            }
            out["far" + std::to_string(i)] = far ? "1" : "0";
            out["stencil" + std::to_string(i)] = std::to_string(restored[i].stencil.size());
        }
        std::vector<std::uint8_t> guest(16 * 8 * 4);
        memory.ReadBytes(*colorGuest, guest);
        // The guest's bytes must equal the encoded picture. This shows that the overlay went into
        // guest memory as well as to the renderer, over both the scribble and the memory held at
        // the save.
        out["guest_color"] = guest == Frelk::RendererDuomar::EncodePicaFramebuffer(full.colorRgba8, 16, 8, 16, 8, 0)
                                 ? "overlay"
                                 : "other";
        // The reference is read after one save and one load, so each counter shows a single trip:
        // three targets out and three back, the foreign one counted in neither.
        const NativeSavestateStats& stats = Access::Stats(session);
        out["stats"] = std::to_string(stats.saved_color_targets) + "/" + std::to_string(stats.restored_color_targets);
        // A state a save writes carries none of the renderer's own sections: each counted once as absent.
        out["absent"] =
            std::to_string(stats.missing_texture_caches) + "/" + std::to_string(stats.missing_presentation_states) +
            "/" + std::to_string(stats.missing_visual_replays) + "/" + std::to_string(stats.missing_color_targets);
        // Outside the single-screen profile the state's single-screen section is neither restored nor missed.
        out["topscreen_missing"] = std::to_string(stats.missing_topscreen_sections);
        // Draw number and held frames in one string: "0" means no drained draw and neither visual
        // frame, while a trailing "+" would reveal a frame left over from before the load.
        out["visual"] = std::to_string(Access::LastDrainedDraw(session)) + (Access::VisualFrames(session) ? "+" : "");
        // The overlays' bytes in the console's encodings: RGBA8 with D24S8, RGB565, RGB8.
        out["color_bytes"] = std::to_string(stats.saved_color_bytes);
        out["fingerprint"] = stats.last_semantic_fingerprint != 0 ? "set" : "zero";
        out["phases"] = stats.capture_seconds > 0.0 && stats.encode_seconds > 0.0 && stats.write_seconds > 0.0 &&
                                stats.read_seconds > 0.0 && stats.decode_seconds > 0.0
                            ? "timed"
                            : "untimed";
        // The state had no visual replay: the load restarted the visual history once.
        out["epoch"] = std::to_string(Access::VisualEpoch(session));
    });
    // The text after << is evaluated only when the assertion fails. That makes at("thrown") fine
    // on a good run, where the key is absent and the lookup would throw.
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("saved"), "1");
    EXPECT_EQ(report.at("file"), "1");
    EXPECT_EQ(report.at("loaded"), "1");
    ASSERT_EQ(report.at("restored"), "3");
    for (const char* same : {"full_color", "full_depth", "full_stencil", "565_color", "rgb8_color"}) {
        EXPECT_EQ(report.at(same), "same") << same;
    }
    EXPECT_EQ(report.at("far1"), "1");
    EXPECT_EQ(report.at("far2"), "1");
    // No depth format, no stencil: the plane comes back empty rather than filled with zeros.
    EXPECT_EQ(report.at("stencil1"), "0");
    EXPECT_EQ(report.at("guest_color"), "overlay");
    EXPECT_EQ(report.at("stats"), "3/3");
    EXPECT_EQ(report.at("absent"), "1/1/1/0");
    EXPECT_EQ(report.at("topscreen_missing"), "0");
    EXPECT_EQ(report.at("visual"), "0");
    // With 128 pixels this is 1024 bytes for the target with four colour and four depth bytes per
    // pixel, 256 for RGB565 and 384 for RGB8, 1664 in all. The two targets without usable depth
    // add nothing for it.
    EXPECT_EQ(report.at("color_bytes"), std::to_string(16 * 8 * (4 + 4) + 16 * 8 * 2 + 16 * 8 * 3));
    EXPECT_EQ(report.at("fingerprint"), "set");
    EXPECT_EQ(report.at("phases"), "timed");
    EXPECT_EQ(report.at("epoch"), "2");
    // Compares the whole of standard output, so an extra line fails the test as surely as a wrong
    // one. The frame is 0 because no frame has been run in this case.
    EXPECT_EQ(report.at("out"), "wexor_native_game: saved state at frame 0 to " + path.string() +
                                    "\nwexor_native_game: loaded state at frame 0 from " + path.string() + "\n");
}

// Goes through a table of targets that a save must refuse. Each is put to the library as a normal
// request, so the outcome message, the counters and the absence of a last state are tested along
// with the refusal itself.
TEST_F(NativeA32WindowSavestatesTest, ASaveTheRendererCannotBackFailsWithItsReasonAndKeepsNothing) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const auto scaled = [] {
        PicaRenderTargetColorSnapshot target = Target(kColor, 0, 0, 0);
        // Scale and extent agree with each other here, 2000 permille giving 32 by 16. The refusal
        // is therefore about not being at the guest's size, not about a contradiction within the
        // snapshot.
        target.renderScalePermille = 2000;
        target.imageWidth = 32;
        target.imageHeight = 16;
        return target;
    };
    const auto sized = [] {
        PicaRenderTargetColorSnapshot target = Target(kColor, 0, 0, 0);
        target.imageWidth = 15;  // scale 0 but not the PICA extent
        return target;
    };
    const auto short_ = [] {
        PicaRenderTargetColorSnapshot target = Target(kColor, 0, 0, 0);
        // Leaves 16 of the 512 bytes that a 16 by 8 RGBA picture needs. The extents still look
        // right, so the fault is met when the picture is encoded.
        target.colorRgba8.resize(16);
        return target;
    };
    const auto bad_format = [] { return Target(kColor, 9, 0, 0); };
    // The table's lambda holds this by reference and is called in the child, after the assignment
    // there. The parent's copy stays at its default, which does no harm as the parent reads just
    // the names and texts of the table.
    PicaRenderTargetColorSnapshot straddling;  // set in the child, where the heap's extent is known
    const struct {
        const char* name;
        std::function<PicaRenderTargetColorSnapshot()> target;  // null: the capture itself is refused
        std::string message;  // after "Save state failed: ", then the state file and the reason (if any)
        std::string reason;
    } cases[] = {
        {"refused", nullptr, "native PICA color capture failed", ": no targets today"},
        {"scaled", scaled, "native PICA color capture is not at the guest extent", ""},
        {"sized", sized, "native PICA color capture is not at the guest extent", ""},
        {"colour", [] { return Target(kUnmapped, 0, 0, 0); }, "native PICA color target lies outside emulated memory",
         ""},
        // A colour buffer that ends past its region is outside too, though it starts inside.
        {"straddle", [&] { return straddling; }, "native PICA color target lies outside emulated memory", ""},
        {"depth", [] { return Target(kColor, 0, kUnmapped, 0); },
         "native PICA depth target lies outside emulated memory", ""},
        {"short", short_, "native PICA framebuffer encode failed", ": "},
        {"format", bad_format, "native PICA framebuffer encode failed", ": "},
    };
    const Report report = Run([&](NativeA32WindowSession& session, auto& backend, Report& out) {
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        const auto& heap = Access::Regions(session).front();
        // Starts 16 bytes before the heap's end, so 16 of the 512 bytes fit and 496 fall outside.
        // A check on the start address alone would let it through.
        straddling = Target(heap.physical_address + static_cast<std::uint32_t>(heap.size) - 16, 0, 0, 0);
        for (const auto& test : cases) {
            // Each case starts with an empty list, or the previous bad target would be captured
            // again and decide this case's outcome.
            backend.captured_color_targets.clear();
            if (test.target) {
                backend.captured_color_targets.push_back(test.target());
            } else {
                // Makes the capture call itself fail once, with a reason of the renderer's own.
                // The save has to pass that reason on after its own text.
                backend.RefuseNext("CapturePicaColorTargets", "no targets today");
            }
            library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
            Access::ServiceRequests(session);
            const auto outcome = library.LastOutcome();
            out[std::string(test.name)] =
                outcome ? (outcome->succeeded ? "ok: " : "failed: ") + outcome->message : "none";
            // Taking a request returns nothing when the queue is empty. This proves that the
            // failed save was used up, and also keeps one case from leaking a request into the
            // next.
            out[std::string(test.name) + ".pending"] = library.TakeRequest() ? "1" : "0";
        }
        // Read after all the cases: a failed save must not become the state that a later load
        // without a path would pick.
        out["held"] = library.LastState() ? "last" : "none";
        out["failed"] = std::to_string(Access::Stats(session).failed_saves);
        out["saves"] = std::to_string(Access::Stats(session).saves);
        out["folder"] = library.Directory().string();
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown");
    // Each refusal names the state file it did not write, once, and then its reason.
    const std::string file = report.at("folder") + "/state-";
    for (const auto& test : cases) {
        const std::string& outcome = report.at(test.name);
        // Searching backwards with start 0 can match at position 0 alone, so this is a test for
        // the prefix, timestamped remainder left open.
        EXPECT_EQ(outcome.rfind("failed: Save state failed: " + test.message + ": " + file, 0), 0u)
            << test.name << ": " << outcome;
        const std::size_t named = outcome.find(".wexorsav");
        ASSERT_NE(named, std::string::npos) << outcome;
        // The extension ".wexorsav" is 9 characters long, so the comparison begins right after the
        // file name. An empty reason compares nothing; ": " checks that some detail follows
        // without fixing the encoder's wording.
        EXPECT_EQ(outcome.substr(named + 9, test.reason.size()), test.reason) << outcome;
        // Looks for the path a second time, starting one character after the first hit. Finding
        // none shows that the layers didn't each add the file name to the message.
        EXPECT_EQ(outcome.find(file, outcome.find(file) + 1), std::string::npos) << outcome;
        EXPECT_EQ(report.at(std::string(test.name) + ".pending"), "0") << test.name;  // a failure is not retried
    }
    EXPECT_EQ(report.at("held"), "none");
    // All eight cases must count, and each once: a refusal that was retried or counted by two
    // layers would push the number higher.
    EXPECT_EQ(report.at("failed"), std::to_string(std::size(cases)));
    EXPECT_EQ(report.at("saves"), "0");
    // Each refusal also goes to standard error, once.
    const std::size_t line = report.at("err").find("wexor_native_game: native PICA color capture failed: " + file);
    ASSERT_NE(line, std::string::npos) << report.at("err");
    EXPECT_NE(report.at("err").find(".wexorsav: no targets today\n", line), std::string::npos) << report.at("err");
}

// Serves a chain of requests on one session, each building on the state the one before left as the
// last. The order matters: the load with settings first meets a file without them, then one that
// has them, and the identity is changed at the very end.
TEST_F(NativeA32WindowSavestatesTest, RequestsLoadTheLastSavedStateAndRefuseAnotherBuildsState) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const Report report = Run([&](NativeA32WindowSession& session, auto& backend, Report& out) {
        backend.captured_color_targets = {Target(kColor, 0, kDepth, 2)};
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        // Queues, services once and stores the outcome under a key, with "ok: " or "failed: " in
        // front. Nothing is busy in this test, so a single service is enough for each request.
        const auto serve = [&](const WexorNativeGame::SavestateRequest& request, const std::string& key) {
            library.Request(request);
            Access::ServiceRequests(session);
            const auto outcome = library.LastOutcome();
            out[key] = outcome ? (outcome->succeeded ? "ok: " : "failed: ") + outcome->message : "none";
        };
        // Outside the single-screen profile a state keeps the session's pause route, but a load takes none back.
        Access::Routing(session).pauseRoute = {5, 1, 300};
        serve({WexorNativeGame::SavestateRequestKind::Save, false, ""}, "save");
        // The file name alone, since that is how success messages name a state. Failure messages
        // carry the full path.
        out["last"] = library.LastState() ? library.LastState()->filename().string() : "none";
        // A Game Over draw in flight goes back to idle with the load; the counters and the sampler go on.
        NativeCandidateDispatchState& dispatch = Access::Dispatch(session);
        // These fields are set after the save, so the file knows nothing of them. The load must
        // therefore reset the draw in flight by itself, not by copying something back.
        dispatch.gameOverPhase = 3;
        dispatch.gameOverSavedArgs = {1, 2, 3, 4};
        dispatch.gameOverSavedLr = 0x00300004;
        dispatch.rendererVisibilityRoute.fade_step = 24;
        // Counter and sampler belong to the running session rather than to a draw. They are
        // changed here to recognisable values that the load has to leave as they are.
        dispatch.candidateCalls = 9;
        dispatch.samplerState = 0x55;
        // With an empty path the request loads the state saved last, so no file name has to be
        // passed along.
        serve({WexorNativeGame::SavestateRequestKind::Load, false, ""}, "load");
        out["game_over_idle"] = dispatch.gameOverPhase == 0 && dispatch.gameOverSavedLr == 0 &&
                                        dispatch.gameOverSavedArgs == std::array<std::uint32_t, 4>{} &&
                                        dispatch.rendererVisibilityRoute.fade_step == 0
                                    ? "1"
                                    : "0";
        out["counters_kept"] = dispatch.candidateCalls == 9 && dispatch.samplerState == 0x55 ? "1" : "0";
        // Read after the load. The planted 5/1/300 must be gone, which shows that a load clears
        // the route here even though the saved file came from a session that had one.
        const WexorNativeGame::TopScreenPauseRouteState& route = Access::Routing(session).pauseRoute;
        out["route"] = std::to_string(route.previous_pause_state) + "/" + std::to_string(route.release_latch) + "/" +
                       std::to_string(route.release_hold);
        // Asks for settings from a file that has none. This counts as a success with a note: the
        // guest is loaded and the session's settings stay.
        serve({WexorNativeGame::SavestateRequestKind::Load, true, ""}, "load_settings");
        // A state saved with settings brings its block back, section by section, after the message.
        serve({WexorNativeGame::SavestateRequestKind::Save, true, ""}, "save_settings");
        // The save just before made the file with settings the last state, so the same request now
        // finds a settings block and reports on each section.
        serve({WexorNativeGame::SavestateRequestKind::Load, true, ""}, "load_block");
        // The same state presented by a build with another source snapshot is refused before anything changes.
        const std::uint64_t before = Access::Memory(session).ContentFingerprint();
        // Changes what the running session claims to be, leaving the file as it is. The load
        // compares the two and must refuse.
        Access::Compatibility(session).a32_source_snapshot_id = "0123456789abcdef";
        serve({WexorNativeGame::SavestateRequestKind::Load, false, ""}, "other_build");
        out["other_build_file"] = library.LastState() ? library.LastState()->string() : "none";
        // The fingerprint was taken before the attempt. Equality shows that the refusal came
        // before any guest memory was written, so there was nothing to roll back.
        out["unchanged"] = Access::Memory(session).ContentFingerprint() == before ? "1" : "0";
        out["loads"] = std::to_string(Access::Stats(session).loads);
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown");
    const std::string last = report.at("last");
    EXPECT_EQ(last.rfind("state-", 0), 0u) << last;
    EXPECT_EQ(report.at("save"), "ok: State saved: " + last);
    EXPECT_EQ(report.at("load"), "ok: State loaded: " + last);
    EXPECT_EQ(report.at("game_over_idle"), "1");
    EXPECT_EQ(report.at("counters_kept"), "1");
    EXPECT_EQ(report.at("route"), "0/0/0");
    // Flattened: the note follows the message on its own line.
    EXPECT_EQ(report.at("load_settings"),
              "ok: State and settings loaded: " + last + "|this state has no saved settings; current settings kept");
    // Cuts the fixed prefix off the message to get the file name, which the next load's message is
    // then expected to contain.
    const std::string withSettings =
        report.at("save_settings").substr(std::string("ok: State and settings saved: ").size());
    EXPECT_NE(withSettings.find("+settings.wexorsav"), std::string::npos) << withSettings;
    // The headless session's controls have no file to store them in; the language is the one in force.
    EXPECT_EQ(report.at("load_block"), "ok: State and settings loaded: " + withSettings +
                                           "|Graphics: applied (display mode kept)"
                                           "|Controls: no native control config path is selected|Language: unchanged");
    EXPECT_EQ(report.at("other_build"), "failed: Load failed: " + report.at("other_build_file") +
                                            ": savestate A32 source snapshot is incompatible");
    EXPECT_EQ(report.at("unchanged"), "1");
    // Three loads succeeded: the plain one, the one that found no settings and the one that did.
    // The refused fourth isn't counted.
    EXPECT_EQ(report.at("loads"), "3");
}

// The regions are mapped on demand and not by the boot, so this checks that a state brings back
// memory of that kind, and that the bank's own view of it agrees after the load.
TEST_F(NativeA32WindowSavestatesTest, TheObjectBankRegionsComeBackWithTheGuestMemory) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        WexorNativeGame::ObjectBankExtension& bank = Access::ObjectBank(session);
        WexorNativeGame::NativeA32Memory& memory = Access::Memory(session);
        std::string error;
        // Both mappings have to exist before the bytes below are written, since the addresses
        // belong to those regions. A failure is thrown and reaches the parent as text.
        if (!bank.EnsureRegion(&error) || !bank.EnsureReleaseQueue(&error)) {
            throw std::runtime_error("cannot map the object bank regions: " + error);
        }
        memory.Write8(0x06200000, 2);  // two extension entries
        memory.Write8(0x06201000, 1);  // one queued release
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        Access::ServiceRequests(session);
        // Clears both counts in the live guest after the save. The 2 and the 1 expected later can
        // then come from the loaded state and nowhere else.
        memory.Write8(0x06200000, 0);
        memory.Write8(0x06201000, 0);
        library.Request({WexorNativeGame::SavestateRequestKind::Load, false, ""});
        Access::ServiceRequests(session);
        out["load"] = library.LastOutcome() && library.LastOutcome()->succeeded ? "ok" : "failed";
        out["regions"] = bank.HasRegion() && bank.HasReleaseQueue() ? "1" : "0";
        // Asked through the bank rather than read from memory, which shows that the bank works on
        // the restored bytes and not on a count of its own from before the load.
        out["count"] = std::to_string(bank.Count().count);
        out["queued"] = std::to_string(bank.QueuedReleases());
        // Nothing was in progress when the state was taken, so the bank must not come out of the
        // load believing an operation is open.
        out["pending"] = bank.Pending() ? "1" : "0";
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown");
    EXPECT_EQ(report.at("load"), "ok");
    EXPECT_EQ(report.at("regions"), "1");
    EXPECT_EQ(report.at("count"), "2");
    EXPECT_EQ(report.at("queued"), "1");
    EXPECT_EQ(report.at("pending"), "0");
}

// Covers both directions of waiting on one session. The request must stay queued and unreported
// while the transaction is open, then be served without being asked for again.
TEST_F(NativeA32WindowSavestatesTest, SavesAndLoadsDuringAPauseTransactionWaitSilentlyUntilItHasFinished) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        // Before the first served request there is no outcome at all, and "none" stands for that.
        // After one, this is the text of the latest outcome, even while a newer request waits.
        const auto message = [&] { return library.LastOutcome() ? library.LastOutcome()->message : "none"; };
        // Starts a transaction that stays open, since no frame is run that could carry it on. The
        // test alone decides when it ends.
        Access::PauseTransaction(session).RequestStartClose();
        library.Request({WexorNativeGame::SavestateRequestKind::Save, true, ""});
        for (int frame = 0; frame < 3; ++frame) {  // one service per host frame
            Access::ServiceRequests(session);
        }
        out["while_busy"] = message();
        out["deferred"] = std::to_string(Access::Stats(session).deferred_saves);
        out["note"] = Access::Note(session);
        // Ends the transaction by force. The request queued earlier is still there, so the next
        // service carries it out.
        Access::PauseTransaction(session).Reset();
        Access::ServiceRequests(session);
        out["after"] = message();
        // The served request must have left the queue, or each later frame would save again.
        out["pending"] = library.TakeRequest() ? "1" : "0";
        out["saves"] = std::to_string(Access::Stats(session).saves);

        // A load waits the same way: the guest it would replace is inside the transaction.
        WexorNativeGame::NativeA32Memory& memory = Access::Memory(session);
        const std::uint64_t saved = memory.ContentFingerprint();
        // One byte of the heap is changed after the save, giving the guest two tellable states:
        // the saved fingerprint and the changed one.
        memory.Write8(Access::Regions(session).front().virtual_address, 0xEE);
        const std::uint64_t changed = memory.ContentFingerprint();
        Access::PauseTransaction(session).RequestStartClose();
        library.Request({WexorNativeGame::SavestateRequestKind::Load, false, ""});
        for (int frame = 0; frame < 3; ++frame) {
            Access::ServiceRequests(session);
        }
        // The last outcome is still the save's. An unchanged message therefore means that the
        // waiting load has reported nothing, while any other text is passed on for the failure
        // message.
        out["load_while_busy"] = message() == out["after"] ? "unreported" : message();
        // A load that had already begun would have changed the byte back. Matching the changed
        // fingerprint shows the guest wasn't touched during the wait.
        out["guest_while_busy"] = memory.ContentFingerprint() == changed ? "kept" : "replaced";
        Access::PauseTransaction(session).Reset();
        Access::ServiceRequests(session);
        out["load_after"] = message();
        out["guest_after"] = memory.ContentFingerprint() == saved ? "saved" : "other";
        out["load_pending"] = library.TakeRequest() ? "1" : "0";
        out["loads"] = std::to_string(Access::Stats(session).loads);
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown");
    EXPECT_EQ(report.at("while_busy"), "none");
    EXPECT_EQ(report.at("deferred"), "3");
    EXPECT_EQ(report.at("note"), "");
    const std::string saved = report.at("after");
    EXPECT_EQ(saved.rfind("State and settings saved: state-", 0), 0u) << saved;
    EXPECT_EQ(report.at("pending"), "0");
    EXPECT_EQ(report.at("saves"), "1");
    EXPECT_EQ(report.at("load_while_busy"), "unreported");
    EXPECT_EQ(report.at("guest_while_busy"), "kept");
    // The message follows what the request asked for and not what the file holds: this file has
    // settings, but the load didn't ask for them, so they aren't mentioned.
    EXPECT_EQ(report.at("load_after"),
              "State loaded: " + saved.substr(std::string("State and settings saved: ").size()));
    EXPECT_EQ(report.at("guest_after"), "saved");
    EXPECT_EQ(report.at("load_pending"), "0");
    EXPECT_EQ(report.at("loads"), "1");
    // Nothing is said while either waits: the report lines are the two successes.
    const std::string& outText = report.at("out");
    std::size_t lines = 0;
    // Counts occurrences, moving one character past each hit. Two requests were served, so two
    // lines are due; a line per waiting frame would give eight, as each request waited three
    // frames.
    for (auto at = outText.find("savestate request"); at != std::string::npos;
         at = outText.find("savestate request", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << outText;
}

// The name is chosen before the capture and the file written after it, so another writer can take
// the name in between. The hook makes that happen every time. The save must then use a different
// name and leave the other file alone.
TEST_F(NativeA32WindowSavestatesTest, ANameAnotherWriterTakesDuringTheSaveIsKeptAndTheNextNameIsUsed) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        FaultyStateObjects objects(Access::LiveObjects(session));
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        std::vector<fs::path> theirs;
        // Another run saves into the same folder while this save captures: it takes the name this save
        // chose (made in this second or, across a second's edge, the one before).
        objects.beforeCapture = [&] {
            // State names depend on the time in whole seconds. Should the clock tick between the
            // save's choice and this hook, the chosen name belongs to the second before, so both
            // names are taken.
            const auto now = std::chrono::system_clock::now();
            for (const auto when : {now, now - std::chrono::seconds(1)}) {
                const fs::path name = library.NewStatePath(false, when);
                // The hook may run before anything has been saved, when the folder need not exist
                // yet. Without it the stream would fail to open and no name would be taken.
                fs::create_directories(name.parent_path());
                std::ofstream(name, std::ios::binary) << "theirs";
                theirs.push_back(name);
            }
        };
        Access::UseStateObjects(session, &objects);
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        Access::ServiceRequests(session);
        // The wrapper is a local of this lambda, so the session has to let go of it before the
        // lambda ends.
        Access::UseStateObjects(session, nullptr);
        out["outcome"] = library.LastOutcome() ? library.LastOutcome()->message : "none";
        out["last"] = library.LastState() ? library.LastState()->string() : "none";
        std::string kept;
        for (const fs::path& path : theirs) {
            // Both planted files must still hold their text. One that had been overwritten would
            // contain a state instead.
            kept += vuri_test::ReadFile(path) == "theirs" ? "theirs," : "replaced,";
        }
        out["theirs"] = kept;
        out["size"] = library.LastState() ? std::to_string(fs::file_size(*library.LastState())) : "0";
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("outcome"), "State saved: " + fs::path(report.at("last")).filename().string());
    EXPECT_EQ(report.at("theirs"), "theirs,theirs,");
    // The planted text is 6 bytes long. A size above 40 shows that the last state points to a file
    // with real content, not to one of those.
    EXPECT_GT(std::stoull(report.at("size")), 40u);
}

// An exception from one object's capture must end as a failed outcome, not as an exception out of
// the service call. The test then goes on with the same session to show that nothing stayed locked
// or half done.
TEST_F(NativeA32WindowSavestatesTest, ACaptureThatThrowsFailsTheSaveWithItsMessageAndTheGameGoesOn) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        FaultyStateObjects objects(Access::LiveObjects(session));
        // The process and the other objects can still be captured, so the save fails with part of
        // its data already gathered and has to drop it.
        objects.throwingCapture = WexorNativeGame::NativeA32StateObject::Dsp;
        Access::UseStateObjects(session, &objects);
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        Access::ServiceRequests(session);
        out["outcome"] = library.LastOutcome() ? library.LastOutcome()->message : "none";
        out["pending"] = library.TakeRequest() ? "1" : "0";
        out["last"] = library.LastState() ? "set" : "none";
        out["failed"] = std::to_string(Access::Stats(session).failed_saves);
        std::size_t files = 0;
        // Searches the whole test folder, not just the library's, for any name that starts like a
        // state. This also catches a partly written file that kept the state's name as its
        // beginning.
        for (const auto& entry : fs::recursive_directory_iterator(boot_.Dir())) {
            const std::string name = entry.path().filename().string();
            files += name.rfind("state-", 0) == 0 ? 1 : 0;
        }
        out["files"] = std::to_string(files);
        const std::uint32_t frame = Access::GuestFrame(session);
        // One ordinary frame after the failure: the guest refresh count has to rise, which it
        // wouldn't if the failed capture had left the guest stopped.
        Access::RunFrame(session);
        out["ran_on"] = Access::GuestFrame(session) > frame ? "1" : "0";
        // Takes the fault away and asks again. A success here shows that the earlier failure left
        // nothing behind that blocks later saves.
        objects.throwingCapture.reset();
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        Access::ServiceRequests(session);
        out["again"] = library.LastOutcome() ? library.LastOutcome()->message : "none";
        out["folder"] = library.Directory().string();
        Access::UseStateObjects(session, nullptr);
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    // The state file it did not write is named, then why.
    const std::string named = "savestate capture failed: " + report.at("folder") + "/state-";
    EXPECT_EQ(report.at("outcome").rfind("Save state failed: " + named, 0), 0u) << report.at("outcome");
    // The exception's own text has to close the message, right after the file name, so the reason
    // isn't lost on its way through the layers.
    EXPECT_TRUE(report.at("outcome").ends_with(".wexorsav: the DSP is between two frames")) << report.at("outcome");
    EXPECT_EQ(report.at("pending"), "0");
    EXPECT_EQ(report.at("last"), "none");
    EXPECT_EQ(report.at("failed"), "1");
    EXPECT_EQ(report.at("files"), "0");
    EXPECT_EQ(report.at("ran_on"), "1");
    EXPECT_EQ(report.at("again").rfind("State saved: state-", 0), 0u) << report.at("again");
    const std::size_t line = report.at("err").find("wexor_native_game: " + named);
    ASSERT_NE(line, std::string::npos) << report.at("err");
    EXPECT_NE(report.at("err").find(".wexorsav: the DSP is between two frames\n", line), std::string::npos)
        << report.at("err");
}

// Two loads of the same file, both refused by the last object restored. In the first the rollback
// works and the session lives on; in the second the rollback fails as well, and going on would
// mean running a guest made of two states.
TEST_F(NativeA32WindowSavestatesTest, ARefusedRestoreRollsTheGuestBackAndAFailedRollbackEndsTheRun) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const fs::path path = boot_.Dir() / "faulty.state";
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        using Object = WexorNativeGame::NativeA32StateObject;
        out["saved"] = Access::Save(session, path) ? "1" : "0";
        WexorNativeGame::NativeA32Memory& memory = Access::Memory(session);
        // Makes the running guest differ from the file. Without this change, a load that was never
        // rolled back would leave the same fingerprint as one that was.
        memory.Write8(Access::Regions(session).front().virtual_address, 0xEE);
        const std::uint64_t before = memory.ContentFingerprint();
        FaultyStateObjects objects(Access::LiveObjects(session));
        Access::UseStateObjects(session, &objects);
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);

        // The DSP, restored last, refuses: the four restored before it go back to the running guest.
        objects.refuse = {{Object::Dsp, {0}}};
        // Names the file itself, because the direct save above went to a path of the test's
        // choosing.
        library.Request({WexorNativeGame::SavestateRequestKind::Load, false, path.string()});
        Access::ServiceRequests(session);
        out["refused"] = library.LastOutcome() ? library.LastOutcome()->message : "none";
        // Compared with the guest as it was just before the load, changed byte included: a
        // rollback returns to the running guest and not to the saved one.
        out["rolled_back"] = memory.ContentFingerprint() == before ? "1" : "0";
        out["restores"] =
            std::to_string(objects.calls[Object::Process]) + "/" + std::to_string(objects.calls[Object::Dsp]);

        // The process then refuses its rollback copy: the machine is half restored, and the frame ends the run.
        objects.calls.clear();
        objects.refuse = {{Object::Dsp, {0}}, {Object::Process, {1}}};
        library.Request({WexorNativeGame::SavestateRequestKind::Load, false, path.string()});
        try {
            // A whole frame this time, since the question is whether the run ends. The frame
            // services the queued load itself, and the exception has to come out of it.
            Access::RunFrame(session);
            out["rollback"] = "ran on";
        } catch (const std::runtime_error& error) {
            // The text is kept for the parent, which expects both reasons in it: what refused the
            // load and what refused the rollback.
            out["rollback"] = error.what();
        }
        Access::UseStateObjects(session, nullptr);
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("saved"), "1");
    EXPECT_EQ(report.at("refused"), "Load failed: " + path.string() + ": dsp_hle refuses");
    EXPECT_EQ(report.at("rolled_back"), "1");
    EXPECT_EQ(report.at("restores"), "2/2");  // the load's and the rollback's
    EXPECT_EQ(report.at("rollback"), "savestate rollback failed after dsp_hle refuses: process refuses");
}

// The first half shows that an actor whose change still has to be undone holds up a save; the
// second that a load drops all such bookkeeping, as it describes a guest that no longer exists.
TEST_F(NativeA32WindowSavestatesTest, ASaveWaitsForAnActorsCullingRestoreAndALoadForgetsTheWalk) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const fs::path path = boot_.Dir() / "actors.state";
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        WexorNativeGame::NativeActorVisibilityState& actors = Access::ActorVisibility(session);
        // The state has to point at this session's memory, since the restores it keeps track of
        // are writes to that memory.
        out["memory"] = actors.memory == &Access::Memory(session) ? "1" : "0";
        WexorNativeGame::NativeActorVisibilityReservation changed;
        changed.actor = 0x08000000;
        changed.restorePending = true;
        actors.reservations.push_back(changed);
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        library.Request({WexorNativeGame::SavestateRequestKind::Save, true, ""});
        for (int frame = 0; frame < 2; ++frame) {
            Access::ServiceRequests(session);
        }
        out["while_pending"] = library.LastOutcome() ? library.LastOutcome()->message : "none";
        out["deferred"] = std::to_string(Access::Stats(session).deferred_saves);
        // The entry stays in the list and just its flag is cleared. The save that follows shows
        // that a pending restore is what blocks it, not the mere presence of a reservation.
        actors.reservations.front().restorePending = false;
        Access::ServiceRequests(session);
        out["after"] = library.LastOutcome() ? library.LastOutcome()->message : "none";

        out["saved"] = Access::Save(session, path) ? "1" : "0";
        // From here on each part of the walk is given a non-empty value after the save, so the
        // load has something to clear in all of them, a pending restore included.
        actors.budgetActive = true;
        actors.epoch = 9;
        actors.reservations.front().restorePending = true;
        actors.retained.push_back({1, 2});
        out["loaded"] = Access::Load(session, path) ? "1" : "0";
        // The terms are unsigned, so a sum of 0 means that both lists are empty and the epoch is
        // 0. The suffix reports the remaining flag.
        out["walk_left"] = std::to_string(actors.reservations.size() + actors.retained.size() + actors.epoch) +
                           (actors.budgetActive ? "+active" : "");
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown");
    EXPECT_EQ(report.at("memory"), "1");
    EXPECT_EQ(report.at("while_pending"), "none");
    EXPECT_EQ(report.at("deferred"), "2");
    EXPECT_EQ(report.at("after").rfind("State and settings saved: state-", 0), 0u) << report.at("after");
    EXPECT_EQ(report.at("saved"), "1");
    EXPECT_EQ(report.at("loaded"), "1");
    EXPECT_EQ(report.at("walk_left"), "0");
}

// The five real objects of a booted and played session, saved to a file and loaded into a fresh session's
// objects in place of its boot, save again as they were saved: any field a capture and restore pair
// forgets shows as a difference of the two documents or their state hashes.
TEST_F(NativeA32WindowSavestatesTest, ALoadStateAtSetupTakesThePlaceOfTheBootAndSavesAgainAsItWasSaved) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const fs::path path = boot_.Dir() / "start.state";
    const fs::path again = boot_.Dir() / "again.state";
    // Doesn't use Run, which makes a single session and gives it a renderer. Here two sessions
    // follow one another in the same child, and the second needs a launch record of its own.
    const int status = boot_.RunInChild([&] {
        // Opened outside the try, so the handler can still add the reason to what has been written
        // up to then.
        std::ofstream file(boot_.Dir() / "report.txt");
        try {
            std::uint64_t saved = 0;
            std::uint32_t frame = 0;
            {
                // Lives in an inner block, so this session is fully gone before the second is
                // built. The fingerprint and the frame are copied out to variables that outlast
                // it.
                NativeA32WindowSession first(boot_.Launch());
                Access::Setup(first);
                for (int i = 0; i < 3; ++i) {
                    Access::RunFrame(first);  // past the boot, so that a boot could not give the same guest
                }
                file << "saved=" << (Access::Save(first, path) ? 1 : 0) << '\n';
                saved = Access::Memory(first).ContentFingerprint();
                frame = Access::GuestFrame(first);
            }
            WexorNativeGameLaunch launch = boot_.Launch();
            // Set on a copy of the launch record, leaving the fixture's own without a state to
            // load. Setup reads it and takes the guest from the file.
            launch.loadStatePath = path;
            NativeA32WindowSession second(launch);
            Access::Setup(second);
            // Compared right after Setup, before any frame: equality with the first session's
            // memory can't be the result of running on.
            file << "same_guest=" << (Access::Memory(second).ContentFingerprint() == saved ? 1 : 0) << '\n';
            file << "frame=" << Access::GuestFrame(second) << "/" << frame << '\n';
            file << "loads=" << Access::Stats(second).loads << '\n';
            // This second file is the heart of the test. No frame lies between loading and saving,
            // so each difference between the files is something the trip lost or altered.
            file << "saved_again=" << (Access::Save(second, again) ? 1 : 0) << '\n';
        } catch (const std::exception& error) {
            file << "thrown=" << error.what() << '\n';
        }
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << boot_.Read("stderr.txt");
    const std::string report = boot_.Read("report.txt");
    EXPECT_EQ(report.find("thrown="), std::string::npos) << report;
    EXPECT_NE(report.find("saved=1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("same_guest=1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("loads=1\n"), std::string::npos) << report;
    // Fatal, unlike the checks above it, because the code below opens both files.
    ASSERT_NE(report.find("saved_again=1\n"), std::string::npos) << report;
    std::uint64_t savedHash = 0;
    std::uint64_t againHash = 0;
    const nlohmann::json first = ReadState(path, &savedHash);
    const nlohmann::json second = ReadState(again, &againHash);
    for (const auto& [key, value] : first.items()) {
        // The runtime section is compared member by member so that a failure names the member. A
        // member that the second file lacks yields null and shows up as a difference, not as an
        // exception.
        if (key == "runtime") {
            for (const auto& [member, block] : value.items()) {
                EXPECT_EQ(second["runtime"].value(member, nlohmann::json()), block) << "runtime." << member;
            }
        } else {
            // The containment test has to come first: the document is const, and looking up an
            // absent key in a const JSON object isn't allowed.
            EXPECT_TRUE(second.contains(key) && second[key] == value) << key;
        }
    }
    // The loop walks the first document's keys, so a top-level section present in the second alone
    // would slip by. The equal sizes rule that out.
    EXPECT_EQ(second.size(), first.size());
    EXPECT_EQ(againHash, savedHash);
    const auto at = report.find("frame=");
    ASSERT_NE(at, std::string::npos) << report;
    // Skips the 6 characters of "frame=" and stops at the line's end. A line "frame=3/3" gives
    // "3/3", and the parts before and after the slash must agree.
    const std::string frames = report.substr(at + 6, report.find('\n', at) - at - 6);
    EXPECT_EQ(frames.substr(0, frames.find('/')), frames.substr(frames.find('/') + 1)) << frames;
    // Setup announces the state with wording of its own, "loaded initial state", which tells this
    // path apart from a load into a running session.
    EXPECT_NE(boot_.Read("stdout.txt")
                  .find("wexor_native_game: loaded initial state at frame " + frames.substr(0, frames.find('/')) +
                        " from " + path.string() + "\n"),
              std::string::npos)
        << boot_.Read("stdout.txt");
}

// Plays six frames after a save, loads, and plays six again. The guest must arrive at the same
// memory, refresh count and save files. Hidden host state that a load failed to put back would
// send the second run another way.
TEST_F(NativeA32WindowSavestatesTest, RunningOnFromALoadedStateReplaysTheSameGuest) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    constexpr int kFrames = 6;
    const fs::path path = boot_.Dir() / "replay.state";
    const Report report = Run([&](NativeA32WindowSession& session, auto& backend, Report& out) {
        // The renderer holds what guest memory holds, as it does after any load, so the overlays change
        // nothing and the two runs must agree byte for byte.
        PicaRenderTargetColorSnapshot target = Target(kColor, 0, 0, 0);
        WexorNativeGame::NativeA32Memory& memory = Access::Memory(session);
        const auto guest = MapPicaPhysicalToGuest(Access::Regions(session), kColor, 16 * 8 * 4);
        std::vector<std::uint8_t> bytes(16 * 8 * 4);
        memory.ReadBytes(*guest, bytes);
        // Decodes the guest's own bytes into the renderer's picture. Encoding them again for the
        // overlay gives the same bytes, so saving and loading don't alter the guest by themselves.
        target.colorRgba8 = Frelk::RendererDuomar::DecodePicaFramebuffer(bytes, 16, 8, 0);
        // Moves the session off its boot state, so the load has to return to a point that a fresh
        // start wouldn't give.
        for (int frame = 0; frame < 2; ++frame) {
            Access::RunFrame(session);
        }
        backend.captured_color_targets = {target};
        // The base for the counts below. They are reported as distances from the save, so both
        // runs can be compared directly.
        const std::uint32_t savedAt = Access::GuestFrame(session);
        out["saved"] = Access::Save(session, path) ? "1" : "0";
        out["file"] = fs::is_regular_file(path) ? "1" : "0";
        out["at_save.memory"] = std::to_string(memory.ContentFingerprint());
        // Called once before the load and once after it, with the run's name as key prefix. Both
        // calls have to do exactly the same, or the comparison in the parent would mean nothing.
        const auto play = [&](const std::string& run) {
            for (int frame = 0; frame < kFrames; ++frame) {
                Access::RunFrame(session);
            }
            out[run + ".memory"] = std::to_string(memory.ContentFingerprint());
            out[run + ".frame"] = std::to_string(Access::GuestFrame(session) - savedAt);
            // Save files live on the host, outside the guest memory that the fingerprint covers,
            // so they are compared separately.
            out[run + ".save_data"] = SaveData(boot_.Launch().saveDataDirectory);
        };
        play("first");
        out["loaded"] = Access::Load(session, path) ? "1" : "0";
        out["back_at"] = std::to_string(Access::GuestFrame(session) - savedAt);
        // Taken before the second run starts. If this already differs, the load is to blame; if
        // just the later value differs, the replay is.
        out["at_load.memory"] = std::to_string(memory.ContentFingerprint());
        play("second");
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("saved"), "1");
    EXPECT_EQ(report.at("file"), "1");
    EXPECT_EQ(report.at("loaded"), "1");
    EXPECT_EQ(report.at("back_at"), "0");
    // Without this, two runs that did nothing would agree and the test would pass.
    EXPECT_NE(report.at("first.frame"), "0");  // the guest did run on
    EXPECT_EQ(report.at("second.frame"), report.at("first.frame"));
    EXPECT_EQ(report.at("at_load.memory"), report.at("at_save.memory"));
    EXPECT_EQ(report.at("second.memory"), report.at("first.memory"));
    EXPECT_NE(report.at("first.save_data"), "");  // the boot wrote its save file
    EXPECT_EQ(report.at("second.save_data"), report.at("first.save_data"));
}

}  // namespace

namespace {

using NativeA32WindowSavestatesTopScreenTest = NativeA32WindowSavestatesTest;

// Under the single-screen profile a state saved inside a pause transition carries the session's pause
// route, its touch latch and the minimap projection, and a load continues them (the minimap's visibility
// following the session's configuration).
TEST_F(NativeA32WindowSavestatesTopScreenTest, ALoadInsideAPauseTransitionContinuesItsRouteAndProjection) {
    WEXOR_REQUIRE_ISOLATED("app_window_savestates_topscreen");
    // Set on the fixture's record before Run, as the session is built from it in the child. This
    // profile is what makes a state carry the single-screen section.
    boot_.Launch().uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    boot_.Launch().processManifestPath = (fs::path(WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR) / "manifest.json").string();
    const fs::path path = boot_.Dir() / "pause.state";
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        // A reference into the session, held across the load. The description made afterwards
        // reads the same object, so the load has to put the values into it in place.
        WexorNativeGame::TopScreenPauseProjectionState& projection = Access::Projection(session);
        // Puts the route, latch and projection into one string, so a failed comparison shows all
        // of them side by side. The same function describes the state before the save and after
        // the load.
        const auto describe = [&] {
            const WexorNativeGame::TopScreenPauseRouteState& route = Access::Routing(session).pauseRoute;
            return std::to_string(route.previous_pause_state) + "/" + std::to_string(route.release_latch) + "/" +
                   std::to_string(route.release_hold) + " latch " +
                   std::to_string(Access::Dispatch(session).touchRuntimeSceneLatch) + " offset " +
                   std::to_string(projection.offset_x) + " map " + std::to_string(projection.map_x.address) + ":" +
                   std::to_string(projection.map_x.game_value) + (projection.map_x.captured ? "+" : "-") +
                   (projection.visible ? " shown" : " hidden");
        };
        // The values print as "5/1/300": previous pause state, release latch, release hold. All
        // differ from the zeros of a cleared route.
        Access::Routing(session).pauseRoute = {5, 1, 300};
        Access::Dispatch(session).touchRuntimeSceneLatch = 1;
        projection.offset_x = 12.5f;
        // Address, game value, a second value and the captured flag. The address prints as 5242880
        // in decimal, and both floats have exact binary forms, so nothing is lost to rounding.
        projection.map_x = {0x00500000, 1.5f, 14.0f, true};
        projection.visible = false;  // as the session's toggle leaves it
        out["saved_state"] = describe();
        out["saved"] = Access::Save(session, path) ? "1" : "0";
        std::uint64_t hash = 0;
        // Reads the file back in the child, so the stored form is checked by itself. A save and a
        // load that shared the same mistake would otherwise cancel out.
        const nlohmann::json document = ReadState(path, &hash);
        out["section"] = document["runtime"]["topscreen_temporal_state"].dump();

        // Clears the live route, latch and projection, so that what is described after the load
        // had to come from the file.
        Access::Routing(session).pauseRoute = {};
        Access::Dispatch(session).touchRuntimeSceneLatch = 0;
        projection = {};
        out["loaded"] = Access::Load(session, path) ? "1" : "0";
        out["loaded_state"] = describe();
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("saved"), "1");
    EXPECT_EQ(report.at("loaded"), "1");
    EXPECT_EQ(report.at("saved_state"), "5/1/300 latch 1 offset 12.500000 map 5242880:1.500000+ hidden");
    // The minimap is shown by the configuration's default, whatever the state says.
    EXPECT_EQ(report.at("loaded_state"), "5/1/300 latch 1 offset 12.500000 map 5242880:1.500000+ shown");
    const nlohmann::json section = nlohmann::json::parse(report.at("section"));
    EXPECT_EQ(section["available"], true);
    EXPECT_EQ(section["profile_active"], true);
    EXPECT_EQ(section["pause_route_previous_runtime_mode"], 5);
    EXPECT_EQ(section["pause_route_transition_phase"], 1);
    EXPECT_EQ(section["pause_route_remaining_calls"], 300);
    // A number in the session, a boolean in the file: the latch value 1 is stored as true and read
    // back as 1.
    EXPECT_EQ(section["touch_coordinate_runtime_scene_latch"], true);
    // Floats are stored as their bit patterns, which keeps them exact: 1.5 is 0x3FC00000 =
    // 1069547520 and 14.0 is 0x41600000 = 1096810496. The address and the flag are stored as they
    // are.
    EXPECT_EQ(section["projection"]["map_x"], nlohmann::json::parse("[5242880, 1069547520, 1096810496, true]"));
}

// The native hooks' own pause route and the page redraw travel in the single-screen section; a load puts
// them back and closes a pause child suppression and the redraw counters of the abandoned timeline.
TEST_F(NativeA32WindowSavestatesTopScreenTest, ALoadRestoresTheHooksPauseRouteAndPageRedrawAndClosesTheSuppression) {
    WEXOR_REQUIRE_ISOLATED("app_window_savestates_topscreen");
    boot_.Launch().uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    boot_.Launch().processManifestPath = (fs::path(WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR) / "manifest.json").string();
    const fs::path path = boot_.Dir() / "hooks.state";
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        NativeCandidateDispatchState& dispatch = Access::Dispatch(session);
        NativeWidescreenProjectionState& policy = Access::Policy(session);
        // Covers values that the load must bring back, the route and the redraw, next to those it
        // must close, the child, the redraw count and the two phases. One string thus shows both
        // halves of the rule.
        const auto describe = [&] {
            const WexorNativeGame::TopScreenPauseRouteState& route = dispatch.pauseRouteState;
            return std::to_string(route.previous_pause_state) + "/" + std::to_string(route.release_latch) + "/" +
                   std::to_string(route.release_hold) + " redraw " +
                   std::to_string(policy.pausePageRedraw.redraw_hold) +
                   (policy.pausePageRedrawActive != 0 ? " active" : " idle") + " child " +
                   std::to_string(policy.pauseChildActive) + " redraws " + std::to_string(policy.pauseDrawRedraws) +
                   " phases " + std::to_string(dispatch.viewportDrawPhase) +
                   std::to_string(dispatch.pauseControllerDrawPhase);
        };
        // Different from the 5/1/300 of the session's own route in the previous test, and stored
        // under separate keys: the hooks keep a route of their own.
        dispatch.pauseRouteState = {4, 2, 123};
        policy.pausePageRedraw.redraw_hold = 42;
        policy.pausePageRedrawActive = 1;
        // Set before the save, yet expected as 0 after the load: this count isn't continued from
        // the state.
        policy.pauseDrawRedraws = 9;
        out["saved"] = Access::Save(session, path) ? "1" : "0";
        std::uint64_t hash = 0;
        out["section"] = ReadState(path, &hash)["runtime"]["topscreen_temporal_state"].dump();

        dispatch.pauseRouteState = {};
        policy.pausePageRedraw = {};
        policy.pausePageRedrawActive = 0;
        // Opened after the save, because a suppression that is open makes a requested save wait.
        // It plays the part of the timeline that the load abandons.
        policy.pauseChildActive = 1;
        // The two phases are given different values, 2 and 3, so that the expected "00" shows each
        // of them cleared.
        dispatch.viewportDrawPhase = 2;
        dispatch.pauseControllerDrawPhase = 3;
        out["loaded"] = Access::Load(session, path) ? "1" : "0";
        out["loaded_state"] = describe();
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("saved"), "1");
    EXPECT_EQ(report.at("loaded"), "1");
    // The first part comes from the file, the rest from the load's reset: child 1, redraws 9 and
    // phases 2 and 3 have all become 0.
    EXPECT_EQ(report.at("loaded_state"), "4/2/123 redraw 42 active child 0 redraws 0 phases 00");
    const nlohmann::json section = nlohmann::json::parse(report.at("section"));
    EXPECT_EQ(section["aot_pause_route_previous_runtime_mode"], 4);
    EXPECT_EQ(section["aot_pause_route_transition_phase"], 2);
    EXPECT_EQ(section["aot_pause_route_remaining_calls"], 123);
    EXPECT_EQ(section["pause_page_redraw_delay_calls"], 42);
    EXPECT_EQ(section["pause_page_redraw_active"], true);
}

// A save asked for while a pause child suppression is open (between the pause UI draw and its return)
// waits, without a report, until the suppression has ended.
TEST_F(NativeA32WindowSavestatesTopScreenTest, ASaveWhileAPauseChildSuppressionIsOpenWaitsUntilItEnds) {
    WEXOR_REQUIRE_ISOLATED("app_window_savestates_topscreen");
    boot_.Launch().uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    boot_.Launch().processManifestPath = (fs::path(WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR) / "manifest.json").string();
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        const auto message = [&] { return library.LastOutcome() ? library.LastOutcome()->message : "none"; };
        // Set by hand in place of a pause draw in progress. No frame is run in this test, so it
        // stays until the test clears it.
        Access::Policy(session).pauseChildActive = 1;
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        for (int frame = 0; frame < 3; ++frame) {
            Access::ServiceRequests(session);
        }
        out["while_busy"] = message();
        // One deferral for each of the three services, which shows that the request was looked at
        // each time and kept.
        out["deferred"] = std::to_string(Access::Stats(session).deferred_saves);
        Access::Policy(session).pauseChildActive = 0;
        // The request isn't repeated: this service finds the one queued above and carries it out.
        Access::ServiceRequests(session);
        out["after"] = message();
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("while_busy"), "none");
    EXPECT_EQ(report.at("deferred"), "3");
    EXPECT_EQ(report.at("after").rfind("State saved: state-", 0), 0u) << report.at("after");
}

// A save asked for while one of the wide items runtime's guest call sequences runs waits, without a
// report, until the sequence has ended: the guest is inside one of the runtime's calls.
TEST_F(NativeA32WindowSavestatesTopScreenTest, ASaveDuringAWideItemsSequenceWaitsUntilItHasEnded) {
    WEXOR_REQUIRE_ISOLATED("app_window_savestates_topscreen");
    boot_.Launch().uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    boot_.Launch().processManifestPath = (fs::path(WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR) / "manifest.json").string();
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        const auto message = [&] { return library.LastOutcome() ? library.LastOutcome()->message : "none"; };
        WexorNativeGame::TopScreenWideItemsRuntime& items = Access::WideItems(session);
        // Holding a hook's address is what marks the sequence as running, so setting this one
        // field is enough to make the runtime busy without any guest code.
        items.itemsUpdate.hookPc = WexorNativeGame::kTopScreenItemsUpdateHookPc;  // a sequence in a call
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        for (int frame = 0; frame < 3; ++frame) {
            Access::ServiceRequests(session);
        }
        out["while_busy"] = message();
        out["deferred"] = std::to_string(Access::Stats(session).deferred_saves);
        // Returns the runtime to idle, as if the sequence were over, and the queued save may go
        // ahead.
        items.Reset();
        Access::ServiceRequests(session);
        out["after"] = message();
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("while_busy"), "none");
    EXPECT_EQ(report.at("deferred"), "3");
    EXPECT_EQ(report.at("after").rfind("State saved: state-", 0), 0u) << report.at("after");
}

// A save asked for while the gameplay runtime's landing roll is inside the game's animation call waits,
// without a report, until the call is over (here: until a load's reset abandons it).
TEST_F(NativeA32WindowSavestatesTopScreenTest, ASaveDuringAGameplayRuntimeCallWaitsUntilItHasEnded) {
    WEXOR_REQUIRE_ISOLATED("app_window_savestates_topscreen");
    boot_.Launch().uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    boot_.Launch().processManifestPath = (fs::path(WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR) / "manifest.json").string();
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        const auto message = [&] { return library.LastOutcome() ? library.LastOutcome()->message : "none"; };
        WexorNativeGame::TopScreenGameplayRuntime& gameplay = Access::Gameplay(session);
        // The hero, its landing table and the caller's stack in a page of their own.
        constexpr std::uint32_t kPage = 0x0A000000;
        // Freshly mapped memory for the registers below to point at, away from the guest's own
        // data. A failure is put under "thrown" by hand and ends the body, so the parent's usual
        // check reports it.
        if (!Access::Memory(session).MapRegion({"landing", kPage, 0x1000, true, false, {}})) {
            out["thrown"] = "cannot map the landing page";
            return;
        }
        wexor::recomp::a32::GuestState guest{};
        guest.r[4] = kPage;
        guest.r[11] = kPage;
        // The stack pointer starts in the middle of the 0x1000-byte page, leaving 0x800 bytes on
        // either side for whatever the call pushes or reads.
        guest.r[13] = kPage + 0x800;
        gameplay.config.landing_roll_fix = true;
        // Runs the real hook instead of setting a busy field: the runtime itself enters the game's
        // call and stays inside it, as no guest code is run to finish it. The result is reported,
        // since without a started call there would be nothing to wait for.
        out["started"] = gameplay.Execute(0x004BBE10, guest, nullptr, nullptr) ? "1" : "0";
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        for (int frame = 0; frame < 3; ++frame) {
            Access::ServiceRequests(session);
        }
        out["while_busy"] = message();
        out["deferred"] = std::to_string(Access::Stats(session).deferred_saves);
        // Abandons the call instead of completing it. That is enough to free the save, which waits
        // for the runtime to be idle and not for the animation.
        gameplay.Reset();
        Access::ServiceRequests(session);
        out["after"] = message();
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("started"), "1");
    EXPECT_EQ(report.at("while_busy"), "none");
    EXPECT_EQ(report.at("deferred"), "3");
    EXPECT_EQ(report.at("after").rfind("State saved: state-", 0), 0u) << report.at("after");
}

// A free-camera update runs in six phases between the game's own camera steps; a save asked for in the
// middle waits, without a report, until the update has returned to its first phase.
TEST_F(NativeA32WindowSavestatesTopScreenTest, ASaveDuringAFreeCameraUpdateWaitsUntilItHasEnded) {
    WEXOR_REQUIRE_ISOLATED("app_window_savestates_topscreen");
    boot_.Launch().uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    boot_.Launch().processManifestPath = (fs::path(WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR) / "manifest.json").string();
    const Report report = Run([&](NativeA32WindowSession& session, auto&, Report& out) {
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        const auto message = [&] { return library.LastOutcome() ? library.LastOutcome()->message : "none"; };
        WexorNativeGame::TopScreenFreeCameraState& camera = Access::Dispatch(session).freeCameraState;
        // Any phase but the first counts as in the middle. Here the phase is set directly, with no
        // camera step run before it.
        camera.phase = 3;  // between the collision preparation and its commit
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        for (int frame = 0; frame < 3; ++frame) {
            Access::ServiceRequests(session);
        }
        out["while_busy"] = message();
        out["deferred"] = std::to_string(Access::Stats(session).deferred_saves);
        // Uses the update's own reset rather than writing the phase, so whatever else belongs to
        // an update in progress is put back as well.
        WexorNativeGame::ResetTopScreenFreeCameraGuestUpdate(camera);
        Access::ServiceRequests(session);
        out["after"] = message();
    });
    ASSERT_EQ(report.count("thrown"), 0u) << report.at("thrown") << "\n" << report.at("err");
    EXPECT_EQ(report.at("while_busy"), "none");
    EXPECT_EQ(report.at("deferred"), "3");
    EXPECT_EQ(report.at("after").rfind("State saved: state-", 0), 0u) << report.at("after");
}

}  // namespace

namespace {

// A window session on the Vulkan renderer (lavapipe in an X window, validation on): it saves its state to
// a file, runs on, loads the file and runs the same guest refreshes again. The renderer captures its colour
// targets and resets its state for the load, so the round trip runs whole.
TEST(NativeA32WindowSavestatesWindowedTest, AWindowSessionSavesToAFileAndReplaysTheGuestFromIt) {
    WEXOR_REQUIRE_ISOLATED("app_window_savestates_windowed");
    constexpr int kFrames = 3;
    HeadlessBootSession boot("wexor_savestates_windowed_");
    WexorNativeGameLaunch& launch = boot.Launch();
    // Together with the renderer and the backend below, this replaces the headless defaults of the
    // boot session. The small window keeps software rendering quick.
    launch.headless = false;
    launch.renderer = "nri";
    launch.windowBackendId = Frelk::kWindowBackendWexorVulkan;
    launch.width = 320;
    launch.height = 240;
    const fs::path path = boot.Dir() / "windowed.state";
    // Created empty in the parent and filled by the second callable in the child. The body uses
    // the guard without a check, so that callable has to run before the body does.
    std::optional<wexor::test::vulkan::LavapipeEnvironment> lavapipe;
    std::optional<wexor::test::vulkan::ValidationGuard> guard;
    const int status = boot.RunInChild(
        [&] {
            std::ofstream file(boot.Dir() / "report.txt");
            try {
                NativeA32WindowSession session(launch);
                // No recording renderer is put in here: the session keeps the one its setup made,
                // so capture and reset are those of the real renderer.
                Access::Setup(session);
                WexorNativeGame::NativeA32Memory& memory = Access::Memory(session);
                // Host frames run the guest's refreshes as the clock allows (none, one or two a frame), so a
                // run records the guest memory after every host frame by the refreshes run so far, until it
                // has run kFrames of them (or the host frames run out).
                const auto play = [&](const std::string& run) {
                    const std::uint32_t start = Access::GuestFrame(session);
                    // Allows at most 60 host frames. The cap ends the loop even if the clock
                    // grants no refreshes at all, and the lines written up to then are still
                    // compared.
                    for (int frame = 0; frame < 20 * kFrames && Access::GuestFrame(session) - start < kFrames;
                         ++frame) {
                        Access::RunFrame(session);
                        // The key holds the refreshes run since the start of this run. A host
                        // frame without a refresh writes the same key again, and the later line
                        // wins when the parent reads them; one with two refreshes skips a number.
                        file << run << ".at" << Access::GuestFrame(session) - start << '='
                             << memory.ContentFingerprint() << '\n';
                    }
                    file << run << ".frames=" << Access::GuestFrame(session) - start << '\n';
                    file << run << ".memory=" << memory.ContentFingerprint() << '\n';
                };
                // Gets the session past its start, so the state is saved from a game that has
                // already been drawing.
                play("boot");
                const bool saved = Access::Save(session, path);
                file << "saved=" << (saved ? 1 : 0) << '\n';
                // Written whatever the result, so that a refused save can be shown with its
                // reason.
                file << "note=" << Access::Note(session) << '\n';
                file << "file=" << (fs::exists(path) ? 1 : 0) << '\n';
                file << "at_save.memory=" << memory.ContentFingerprint() << '\n';
                // Runs even when the save was refused: a failed save mustn't stop the game, and
                // the parent checks that before it looks at the save's result.
                play("first");
                if (saved) {
                    file << "loaded=" << (Access::Load(session, path) ? 1 : 0) << '\n';
                    file << "at_load.memory=" << memory.ContentFingerprint() << '\n';
                    play("second");
                }
                // Collected while the session and its renderer still exist, and after the load, so
                // messages from the capture and the reset are among them. The first one is
                // reported.
                const std::vector<std::string> lines = guard->Take();
                file << "validation=" << (lines.empty() ? "" : lines.front()) << '\n';
            } catch (const std::exception& error) {
                file << "thrown=" << error.what() << '\n';
            }
        },
        [&] {
            lavapipe.emplace();
            guard.emplace();
        });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << boot.Read("stderr.txt");
    Report report;
    std::istringstream lines(boot.Read("report.txt"));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            report[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    ASSERT_EQ(report.count("thrown"), 0u) << report["thrown"] << "\n" << boot.Read("stderr.txt");
    EXPECT_EQ(report["validation"], "");
    // Checked ahead of the fatal assertion on the save, so this finding isn't hidden by a refused
    // save.
    EXPECT_NE(report["first.frames"], "0");  // the game went on after the save, whatever its outcome
    // The Vulkan renderer captures its colour targets and resets its state for the load.
    ASSERT_EQ(report["saved"], "1") << report["note"];
    EXPECT_EQ(report["file"], "1");
    EXPECT_EQ(report["loaded"], "1");
    // Compares the guest directly at both ends of the trip, before any refresh is replayed. A
    // later mismatch then points to the replay.
    EXPECT_EQ(report["at_load.memory"], report["at_save.memory"]);
    // After the same number of guest refreshes the replay holds the same memory.
    int compared = 0;
    // Goes one past kFrames because a run at 2 refreshes may get two more from its last host frame
    // and stop at 4.
    for (int refreshes = 1; refreshes <= kFrames + 1; ++refreshes) {
        const std::string key = ".at" + std::to_string(refreshes);
        // The clock decides which counts a run passes through, so the two runs may have recorded
        // different ones. Counts that one of them skipped say nothing and are left out.
        if (report.count("first" + key) != 0 && report.count("second" + key) != 0) {
            EXPECT_EQ(report["second" + key], report["first" + key]) << refreshes << " refreshes";
            ++compared;
        }
    }
    // If the runs had no count in common, the loop would compare nothing and pass. At least one
    // real comparison is demanded.
    EXPECT_GT(compared, 0) << "no refresh count both runs reached";
}

}  // namespace
