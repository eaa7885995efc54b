// The song-text runtime: its capture sequence driven through the guest-call protocol (allocate, construct,
// capture, finish, release, registers back), its failures, when it captures again, the captured glyph
// textures it serves, and that every other texture is the wrapped provider's, answer and message unchanged.

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/song/TopScreenVelloruBrowser.h"
#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"
#include "tests/game/topscreen/song/SongPageImage.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::ui::UiTextureIdentity;
using wexor::ui::UiTexturePixels;
using WexorTestSupport::GuestRoutineDriver;
using WexorTestSupport::SongPageImage;

// Guest address the runtime is entered at: Rig puts it in r15, and the capture test expects it as
// the link register of each guest call, so a finished call leads back here for the next step.
constexpr std::uint32_t kHook = 0x0041E988;

// Stands in for the wrapped provider with a single known key. Its success carries
// replacement_pending = true and its failure names the key asked for, so a test can tell an answer
// that was passed through from one made up by the runtime.
class OneTextureProvider : public wexor::ui::UiTextureProvider {
public:
    bool Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels, std::string* error) const override {
        if (identity.key != "wexor/native/pause_shared/item_icons") {
            *error = "unknown " + identity.key;
            return false;
        }
        pixels.width = 1;
        pixels.height = 1;
        pixels.rgba = {1, 2, 3, 4};
        pixels.replacement_pending = true;
        return true;
    }
    // Not 0, so the runtime's own revision of 0 cannot be this value handed on.
    std::uint64_t Revision() const override { return 7; }
};

// The glyph textures of the game: pixels chosen per texture object, every request counted.
class GlyphTextureProvider : public wexor::ui::UiTextureProvider {
public:
    bool Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels, std::string* error) const override {
        // Counted before the lookup, so a failed request shows up too. The map is mutable because
        // Resolve is const.
        ++requests[identity.object_address];
        const auto found = textures.find(identity.object_address);
        // Both the generated-text key and a registered object address are needed. A captured key
        // that the runtime has dropped therefore ends here with "no glyph texture", which the
        // clearing test relies on.
        if (identity.key != "wexor/native/generated_text" || found == textures.end()) {
            *error = "no glyph texture";
            return false;
        }
        pixels = found->second;
        return true;
    }
    // Keyed by the guest address of the texture object. Erasing an entry makes the capture of that
    // texture fail.
    std::map<std::uint32_t, UiTexturePixels> textures;
    mutable std::map<std::uint32_t, int> requests;
};

// The 64-bit FNV-1a hash: xor first, then multiply, with the product wrapping modulo 2^64. It
// recomputes the hash part of a captured texture's key independently of the runtime.
std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return hash;
}

// A guest image with one known, selected song and a two-quad text, plus the runtime over it.
// Declaration order matters: runtime is initialised from page's memory and provider's address, so
// both must come before it.
struct Rig {
    // Stack pointer at the hook. The guest calls run 32 bytes lower, at 0x0FFFEFE0, so the memory
    // just below must be mapped.
    static constexpr std::uint32_t kSp = 0x0FFFF000;

    SongPageImage page;
    GlyphTextureProvider provider;
    TopScreenVelloruTextRuntime runtime{page.image.Memory(), &provider};
    TopScreenVelloruBrowser browser;
    std::uint32_t messageSystem = 0;
    std::uint32_t shadowTexture = 0;
    std::uint32_t nameTexture = 0;
    std::uint32_t owner = 0;
    // Registers as they stand at the hook. The runs work on this object itself, which is why tests
    // copy it first and compare afterwards.
    GuestState guest{};

    explicit Rig(bool sharedTexture = false) {
        // Bit 3 marks song 3 as known, matching the selection on the next line. With Know(0) the
        // same selection yields message 0 and no text.
        page.Know(1u << 3);
        browser.selected = 3;
        // Large enough for the language word at offset 3900, which ends at byte 3904.
        messageSystem = page.image.Allocate(4000);
        // The runtime finds the language through this pointer, so replacing it is enough to make
        // Prepare fail.
        page.image.WriteCodeWord(0x003448C8, messageSystem);
        page.image.Write32(messageSystem + 3900, 1);
        shadowTexture = page.image.BuildTextureObject(0x08100000);
        // With a shared texture both models name the same object, which must lead to one captured
        // record instead of two.
        nameTexture = sharedTexture ? shadowTexture : page.image.BuildTextureObject(0x08200000);
        provider.textures[shadowTexture] = {2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, false};
        // When the texture is shared this overwrites the entry just made, leaving the 1x1 pixels
        // for both quads. The pending flag is set here and not on the shadow, so it can be
        // followed into the captured copy.
        provider.textures[nameTexture] = {1, 1, {9, 9, 9, 9}, true};
        const auto shadow = page.BuildTextModel({{10, 20, 8, 12, 0, 0, 0.5f, 0.5f}}, shadowTexture);
        const auto name = page.BuildTextModel({{11, 21, 8, 12, 0, 0, 0.5f, 0.5f}}, nameTexture);
        owner = page.BuildTextOwner(shadow, name);
        // A different value in each register makes a lost or swapped one visible: r1 holds 0x201,
        // r2 0x202 and so on. The loop also fills r13 and r15, so their real values have to be set
        // after it.
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x200 + index;
        }
        guest.r[13] = kSp;
        guest.r[15] = kHook;
        guest.thread_pointer = 0x1FF82000;
    }

    // Reads the geometry afresh from guest memory and hands it to the runtime, so changes a test
    // makes to the image take effect only after another call. A failed ASSERT leaves this helper,
    // not the calling test.
    void Prepare() {
        TopScreenVelloruGeometry geometry;
        std::string error;
        ASSERT_TRUE(ReadTopScreenVelloruGeometry(page.image.Memory(), browser, &geometry, &error)) << error;
        ASSERT_TRUE(runtime.Prepare(geometry, &error)) << error;
    }

    // r0 of the allocation and of the constructor.
    WexorTestSupport::GuestRoutineCallRun Run(GuestRoutineDriver& driver, std::uint32_t allocated,
                                              std::uint32_t constructed) {
        GuestRoutineDriver::GuestCallScript script;
        // Records one stack word per call, enough for the constructor's fifth argument.
        script.stackWords = 1;
        // Calls are numbered from 0: the allocation answers with allocated, the constructor with
        // constructed, and the later finish and release calls with 0.
        script.result = [=](std::size_t call) { return call == 0 ? allocated : call == 1 ? constructed : 0; };
        return driver.RunGuestCalls([this](GuestState& state, ExecutionResult* result,
                                           std::uint32_t* blocks) { return runtime.Execute(state, result, blocks); },
                                    kHook, guest, script);
    }
    // The good case: the constructor returns the same owner the allocation gave, which the runtime
    // requires.
    WexorTestSupport::GuestRoutineCallRun Run() {
        GuestRoutineDriver driver(page.image.Memory());
        return Run(driver, owner, owner);
    }
};

// Walks one successful capture from hook to hook, then checks what it produced, how it is served,
// and that a second Prepare with the same input starts nothing.
TEST(TopScreenVelloruTextRuntime, ACaptureRunsTheFourCallsAndGivesTheHookItsRegistersBack) {
    Rig rig;
    rig.Prepare();
    ASSERT_TRUE(rig.runtime.NeedsExecution());
    // Fills the stack argument's place with ones, so the 0 found there during the constructor call
    // must have been written by the runtime.
    ASSERT_TRUE(rig.page.image.Memory().Write32(Rig::kSp - 32, 0xFFFFFFFF));
    const GuestState atHook = rig.guest;
    const auto run = rig.Run();

    const std::uint32_t message = 300 + 2477;
    // Each row is the function followed by r0 to r3. The constructor call sets all four; the
    // others set r0 alone and leave r1 to r3 at the hook's 0x201 to 0x203, which shows the
    // registers are restored between calls.
    const std::vector<std::array<std::uint32_t, 5>> expected = {
        {0x00313CE0, 76, 0x201, 0x202, 0x203},
        {0x002F57F0, rig.owner, message, 32, 30},
        {0x002F6944, rig.owner, 0x201, 0x202, 0x203},
        {0x003525D4, rig.owner, 0x201, 0x202, 0x203},
    };
    ASSERT_EQ(run.calls.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        const auto& call = run.calls[index];
        EXPECT_EQ(call.function, expected[index][0]);
        EXPECT_EQ(call.args, (std::array<std::uint32_t, 4>{expected[index][1], expected[index][2], expected[index][3],
                                                           expected[index][4]}))
            << "every call starts from the hook's registers";
        // The same 32-byte frame serves all four calls; it does not grow from one step to the
        // next.
        EXPECT_EQ(call.sp, Rig::kSp - 32);
        EXPECT_EQ(call.lr, kHook);
    }
    EXPECT_EQ(run.calls[1].stack, std::vector<std::uint32_t>{0}) << "the constructor's stack argument";
    // The streamed front() is evaluated only if the check fails, so it is never reached on an
    // empty list.
    EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    EXPECT_FALSE(run.resumed) << "the game's block at the hook runs as if nothing happened";
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, atHook), "");
    EXPECT_FALSE(rig.runtime.CaptureRunning());
    EXPECT_FALSE(rig.runtime.NeedsExecution());
    EXPECT_EQ(rig.runtime.Executions(), 1u);
    // Captures counts successes, while Executions also counts a sequence that ends in an error, as
    // the failing-constructor test shows.
    EXPECT_EQ(rig.runtime.Captures(), 1u);
    EXPECT_EQ(rig.runtime.Stats().text_builds, 1u);
    EXPECT_EQ(rig.runtime.Stats().text_releases, 1u);

    std::vector<wexor::ui::UiPrimitive> primitives;
    rig.runtime.Append(primitives);
    ASSERT_EQ(primitives.size(), 2u);
    // Two records, because the shadow and the name use different texture objects with different
    // pixels.
    ASSERT_EQ(rig.runtime.CapturedTextures().size(), 2u);
    // The key is built from size and content: width x height, then the hash of the RGBA bytes in
    // hex without leading zeros. The buffer holds at most 16 digits and the terminator.
    const std::string shadowKey = "wexor/topscreen/song_text/2x1/" + [](std::uint64_t h) {
        char text[17];
        std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(h));
        return std::string(text);
    }(Fnv1a64({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(primitives[0].texture.key, shadowKey);
    // A captured texture is looked up by key alone, so the identity no longer points at a guest
    // object that the release may have freed.
    EXPECT_EQ(primitives[0].texture.object_address, 0u);
    // The tag packs the pixel data address into the upper 32 bits and the object address into the
    // lower 32. The shift binds tighter than the or, so no further parentheses are needed.
    EXPECT_EQ(rig.runtime.CapturedTextures()[0].tag, std::uint64_t{0x08100000} << 32 | rig.shadowTexture);
    EXPECT_EQ(primitives[1].layer, 23u);

    // The captured pixels are served under their key, without asking the wrapped provider.
    rig.provider.requests.clear();
    UiTexturePixels pixels;
    std::string error;
    ASSERT_TRUE(rig.runtime.Resolve({0, 0, primitives[1].texture.key}, pixels, &error)) << error;
    EXPECT_EQ(pixels.rgba, (std::vector<std::uint8_t>{9, 9, 9, 9}));
    // The flag comes from the provider's entry for the name texture and must survive the copy.
    EXPECT_TRUE(pixels.replacement_pending);
    EXPECT_TRUE(rig.provider.requests.empty());

    // Nothing changed: the hook lets the game's block run untouched.
    rig.Prepare();
    // With nothing to capture, Execute returns false and must leave the registers alone, because
    // the game's own block runs next on them.
    const GuestState again = rig.guest;
    EXPECT_FALSE(rig.runtime.Execute(rig.guest, nullptr, nullptr));
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, again), "");
}

// The expected key in the capture test is only as good as this helper, so the helper is checked
// against a published FNV-1a value first.
TEST(TopScreenVelloruTextRuntime, TheFnvHashOfTheTestMatchesTheKnownVector) {
    EXPECT_EQ(Fnv1a64({'f', 'o', 'o', 'b', 'a', 'r'}), 0x85944171f73967e8ull);
}

// Once the allocation has succeeded, an error must not skip the finish and release calls. It is
// kept until both have run and is thrown at the end.
TEST(TopScreenVelloruTextRuntime, AnotherOwnerFromTheConstructorStillFinishesAndReleasesBeforeItThrows) {
    Rig rig;
    rig.Prepare();
    const GuestState atHook = rig.guest;
    GuestRoutineDriver driver(rig.page.image.Memory());
    std::vector<std::uint32_t> returned;
    // Stands in for finish and release and notes the order in which they are called; the
    // constructor is left to the scripted result.
    for (const std::uint32_t function : {0x002F6944u, 0x003525D4u}) {
        driver.AddRoutine(function,
                          [&returned, function](GuestState&, NativeA32Memory&) { returned.push_back(function); });
    }
    try {
        // The constructor answers 0x100 past the allocated owner, which the runtime has to reject.
        rig.Run(driver, rig.owner, rig.owner + 0x100);
        // Reached only if nothing was thrown; FAIL then leaves the test.
        FAIL() << "no throw";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "native song text: native text constructor returned a different owner");
    }
    EXPECT_EQ(returned, (std::vector<std::uint32_t>{0x002F6944, 0x003525D4}));
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, atHook), "") << "restored before the throw";
    EXPECT_FALSE(rig.runtime.CaptureRunning());
    EXPECT_EQ(rig.runtime.Executions(), 1u);
    EXPECT_EQ(rig.runtime.Captures(), 0u);
    EXPECT_EQ(rig.runtime.Stats().text_builds, 1u) << "built, then released although it failed";
    EXPECT_EQ(rig.runtime.Stats().text_releases, 1u);
    // Nothing from the failed capture may be drawn.
    std::vector<wexor::ui::UiPrimitive> primitives;
    rig.runtime.Append(primitives);
    EXPECT_TRUE(primitives.empty());
}

TEST(TopScreenVelloruTextRuntime, CaptureFailuresWaitForTheLastStepButStackAndAllocationThrowAtOnce) {
    {  // the glyph texture cannot be resolved: the provider's message, after finish and release
        Rig rig;
        // Removed before the capture, so the shadow still resolves and the name does not.
        rig.provider.textures.erase(rig.nameTexture);
        rig.Prepare();
        GuestRoutineDriver driver(rig.page.image.Memory());
        int released = 0;
        driver.AddRoutine(0x003525D4, [&released](GuestState&, NativeA32Memory&) { ++released; });
        // The inner handler checks the message and rethrows, so the outer macro can still check
        // that an exception of this type got out.
        EXPECT_THROW(
            {
                try {
                    rig.Run(driver, rig.owner, rig.owner);
                } catch (const std::runtime_error& failure) {
                    EXPECT_STREQ(failure.what(), "native song text: no glyph texture");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_EQ(released, 1);
    }
    {  // an allocation of 0: nothing to finish or release
        // Without an owner there is no object to pass to the later calls, so the error is thrown
        // straight after the allocation and neither counter moves.
        Rig rig;
        rig.Prepare();
        GuestRoutineDriver driver(rig.page.image.Memory());
        int constructed = 0;
        driver.AddRoutine(0x002F57F0, [&constructed](GuestState&, NativeA32Memory&) { ++constructed; });
        try {
            rig.Run(driver, 0, 0);
            FAIL() << "no throw";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "native song text allocation failed");
        }
        EXPECT_EQ(constructed, 0);
        EXPECT_EQ(rig.runtime.Stats().text_builds, 0u);
        EXPECT_EQ(rig.runtime.Stats().text_releases, 0u);
    }
    {  // too little stack below SP
        Rig rig;
        rig.Prepare();
        // A 32-byte frame below 16 would wrap around to 0xFFFFFFF0, so the sequence must be
        // refused before any call is made.
        rig.guest.r[13] = 16;
        EXPECT_THROW(rig.runtime.Execute(rig.guest, nullptr, nullptr), std::runtime_error);
        // The refusal leaves no sequence running, which is why the next attempt starts again from
        // the stack check.
        EXPECT_FALSE(rig.runtime.CaptureRunning());
        rig.guest.r[13] = 0x70000000;  // unmapped
        try {
            rig.runtime.Execute(rig.guest, nullptr, nullptr);
            FAIL() << "no throw";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "native song text has no valid caller stack");
        }
    }
}

// The runtime captures again when the language differs from the one last captured, and forgets its
// capture when there is no message.
TEST(TopScreenVelloruTextRuntime, NoSongClearsTheTextAndANewLanguageCapturesAgain) {
    Rig rig;
    rig.Prepare();
    ASSERT_TRUE(rig.Run().faults.empty());
    ASSERT_EQ(rig.runtime.Captures(), 1u);

    rig.page.image.Write32(rig.messageSystem + 3900, 2);  // the player changed the game's language
    rig.Prepare();
    EXPECT_TRUE(rig.runtime.NeedsExecution());
    ASSERT_TRUE(rig.Run().faults.empty());
    EXPECT_EQ(rig.runtime.Captures(), 2u);
    EXPECT_FALSE(rig.runtime.NeedsExecution());

    // Taken before the text is cleared, since the record is gone afterwards. at() throws on an
    // empty list instead of reading past it.
    const std::string key = rig.runtime.CapturedTextures().at(0).key;
    rig.page.Know(0);  // the song is no longer known: message 0
    rig.Prepare();
    EXPECT_FALSE(rig.runtime.NeedsExecution());
    std::vector<wexor::ui::UiPrimitive> primitives;
    rig.runtime.Append(primitives);
    EXPECT_TRUE(primitives.empty());
    UiTexturePixels pixels;
    std::string error;
    // The key is no longer captured, so the request falls through to the wrapped provider and
    // fails with that provider's message.
    EXPECT_FALSE(rig.runtime.Resolve({0, 0, key}, pixels, &error)) << "the captured texture is gone";
    EXPECT_EQ(error, "no glyph texture");

    // Known again with the same language: captured again, since the cleared text was forgotten.
    rig.page.Know(1u << 3);
    rig.Prepare();
    EXPECT_TRUE(rig.runtime.NeedsExecution());
}

TEST(TopScreenVelloruTextRuntime, PrepareKeepsASequenceInFlightAndFailsWithoutALanguage) {
    Rig rig;
    rig.Prepare();
    // Returning true means a guest call has been set up. The result and block count may be null
    // here as well as when nothing is done.
    ASSERT_TRUE(rig.runtime.Execute(rig.guest, nullptr, nullptr));  // the allocation call is on its way
    ASSERT_TRUE(rig.runtime.CaptureRunning());
    rig.page.Know(0);
    rig.Prepare();
    EXPECT_TRUE(rig.runtime.NeedsExecution()) << "a running sequence is not abandoned by Prepare";
    // Unlike Prepare, Reset drops a sequence halfway, and without a new Prepare nothing is left to
    // execute.
    rig.runtime.Reset();
    EXPECT_FALSE(rig.runtime.CaptureRunning());
    EXPECT_FALSE(rig.runtime.NeedsExecution());

    rig.page.Know(1u << 3);
    TopScreenVelloruGeometry geometry;
    std::string error;
    ASSERT_TRUE(ReadTopScreenVelloruGeometry(rig.page.image.Memory(), rig.browser, &geometry, &error));
    // Three unusable pointers: null, one whose language address wraps (0xFFFFF0C5 + 3900 gives 1),
    // and one that is not mapped. Each must give the same error.
    for (const std::uint32_t system : {0u, 0xFFFFF0C5u, 0x70000000u}) {
        rig.page.image.WriteCodeWord(0x003448C8, system);
        // Cleared each round, so the message must be set by this call and not left over from the
        // last.
        error.clear();
        EXPECT_FALSE(rig.runtime.Prepare(geometry, &error)) << system;
        EXPECT_EQ(error, "cannot read native message language") << system;
    }
}

// One texture object behind two quads is requested from the provider once, and both primitives
// carry the key of the single record.
TEST(TopScreenVelloruTextRuntime, GlyphQuadsSharingATextureGiveOneRecordUnderOneKey) {
    Rig rig(true);
    rig.Prepare();
    ASSERT_TRUE(rig.Run().faults.empty());
    std::vector<wexor::ui::UiPrimitive> primitives;
    rig.runtime.Append(primitives);
    ASSERT_EQ(primitives.size(), 2u);
    ASSERT_EQ(rig.runtime.CapturedTextures().size(), 1u);
    EXPECT_EQ(primitives[0].texture.key, rig.runtime.CapturedTextures()[0].key);
    EXPECT_EQ(primitives[1].texture.key, primitives[0].texture.key);
    EXPECT_EQ(rig.provider.requests[rig.shadowTexture], 1) << "resolved once";
}

TEST(TopScreenVelloruTextRuntime, TexturesItNeverCapturedAreTheWrappedProvidersUnchanged) {
    // An empty guest memory is enough: a key that was never captured goes straight to the
    // provider, and the addresses 0x10 and 0x20 are not read.
    NativeA32Memory memory;
    OneTextureProvider provider;
    TopScreenVelloruTextRuntime runtime(memory, &provider);
    UiTexturePixels pixels;
    std::string error;
    ASSERT_TRUE(runtime.Resolve({0x10, 0x20, "wexor/native/pause_shared/item_icons"}, pixels, &error)) << error;
    EXPECT_EQ(pixels.rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(pixels.replacement_pending);
    EXPECT_FALSE(runtime.Resolve({0, 0, "orbin/file_select/file_1"}, pixels, &error));
    EXPECT_EQ(error, "unknown orbin/file_select/file_1");
    // Its own textures never change once captured, so it never asks the renderer to re-upload.
    EXPECT_EQ(runtime.Revision(), 0u);
    std::vector<wexor::ui::UiPrimitive> primitives(2);
    runtime.Append(primitives);
    EXPECT_EQ(primitives.size(), 2u) << "Append keeps what the list already holds";
}

}  // namespace
