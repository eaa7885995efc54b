// Events pushed into SDL's queue and what the backend makes of them.
#include <SDL.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/backends/gfx_sdl2/SdlWindowFixture.h"
#include "vuri/window/FileDropMgr.h"

namespace wexor::test {
namespace {

// The event is zeroed first, so it carries no modifiers and no repeat flag.
void PushKey(Uint32 type, int scancode) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    // SDL_PushEvent gives 1 when queued, 0 when filtered out and a negative value on error. A
    // failed ASSERT here leaves only this helper; the calling test runs on.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushButton(Uint32 type, int button) {
    SDL_Event event{};
    event.type = type;
    event.button.type = type;
    event.button.button = static_cast<Uint8>(button);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushWheel(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.x = x;
    event.wheel.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The window id decides whether the backend takes the event as its own, so callers pass a real id
// or one that belongs to no window they opened.
void PushWindowEvent(Uint8 what, Uint32 windowId) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.windowID = windowId;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushOfType(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST_F(SdlWindowTest, KeysReachTheEngineAsScanCodeSetOneNumbers) {
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    struct Case {
        int scancode;
        int code;
    };
    // Keys with an extended code carry 0x100 on top of the base code: the right arrow is 0x4D,
    // hence 0x14D. Keys without a code give 0 but are still reported, as "down 0" and "up 0".
    const Case cases[] = {
        {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_P, 0x19},         {SDL_SCANCODE_F2, 0x3C},
        {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_KP_ENTER, 0x11C}, {SDL_SCANCODE_RCTRL, 0x11D},
        {SDL_SCANCODE_RIGHT, 0x14D}, {SDL_SCANCODE_DELETE, 0x153},   {SDL_SCANCODE_F20, 0},
        {SDL_SCANCODE_AUDIOPLAY, 0}, {SDL_SCANCODE_UNKNOWN, 0x7F},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        PushKey(SDL_KEYDOWN, c.scancode);
        PushKey(SDL_KEYDOWN, c.scancode);  // a repeat is reported again
        PushKey(SDL_KEYUP, c.scancode);
        const std::string code = std::to_string(c.code);
        // Reports carry the code in decimal, so A, 0x1E, is expected as "down 30" twice and then
        // "up 30".
        expected.insert(expected.end(), {"down " + code, "down " + code, "up " + code});
    }
    backend.HandleEvents();
    EXPECT_EQ(g_reported, expected);
    // The first index past the table and a negative one both give 0 instead of reading outside it.
    EXPECT_EQ(backend.TranslateScancode(Frelk::kSdlScancodeCount), 0);
    EXPECT_EQ(backend.TranslateScancode(-1), 0);
}

// SDL counts buttons from 1 and the engine from 0, so button 4 is reported as 3. Presses are
// passed on for the first five buttons only; buttons 6 and 7 yield just "button-up 5" and
// "button-up 6".
TEST_F(SdlWindowTest, ExtraMouseButtonsReportOnlyTheirRelease) {
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    for (int button = 1; button <= 7; ++button) {
        PushButton(SDL_MOUSEBUTTONDOWN, button);
        PushButton(SDL_MOUSEBUTTONUP, button);
    }
    backend.HandleEvents();
    EXPECT_EQ(g_reported, (std::vector<std::string>{"button-down 0", "button-up 0", "button-down 1", "button-up 1",
                                                    "button-down 2", "button-up 2", "button-down 3", "button-up 3",
                                                    "button-down 4", "button-up 4", "button-up 5", "button-up 6"}));
}

// A later wheel event replaces the earlier one instead of adding to it: (1, 3) then (-2, 5) reads
// as (-2, 5), not (-1, 8). Reading clears the value, so a second read in the same frame gives
// zero.
TEST_F(SdlWindowTest, TheLastWheelEventOfAFrameCountsOnce) {
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    PushWheel(1, 3);
    PushWheel(-2, 5);
    backend.HandleEvents();
    float x = 0.0f;
    float y = 0.0f;
    backend.GetMouseWheel(&x, &y);
    EXPECT_EQ(x, -2.0f);
    EXPECT_EQ(y, 5.0f);
    backend.GetMouseWheel(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(SdlWindowTest, DroppedFilesReachTheFileDropManager) {
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    // The handler is registered as a plain function pointer, so the lambda cannot capture and
    // needs a list with static storage. Being static, the list outlives one run of the test and is
    // cleared first.
    static std::vector<std::string> handled;
    handled.clear();
    ASSERT_TRUE(context_->GetFileDropMgr()->RegisterDropHandler(+[](char* path) {
        handled.push_back(path);
        return true;
    }));
    SDL_Event event{};
    event.type = SDL_DROPFILE;
    // SDL hands out dropped paths from its own allocator for the receiver to release with
    // SDL_free, so a string literal would not do here.
    event.drop.file = SDL_strdup("/saves/slot 1.state");
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    backend.HandleEvents();
    EXPECT_TRUE(context_->GetFileDropMgr()->FileDropped());
    EXPECT_STREQ(context_->GetFileDropMgr()->GetDroppedFile(), "/saves/slot 1.state");
    EXPECT_EQ(handled, (std::vector<std::string>{"/saves/slot 1.state"}));
}

TEST_F(SdlWindowTest, QuitAndClosingThisWindowStopTheRun) {
    struct Case {
        const char* name;
        bool quit;
        bool this_window;
        bool running_after;
    };
    const Case cases[] = {
        {"quit", true, false, false},
        {"close of this window", false, true, false},
        {"close of another window", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
        const Uint32 id = SDL_GetWindowID(backend.GetNativeWindow());
        if (c.quit) {
            PushOfType(SDL_QUIT);
        } else {
            // An offset of 100 gives an id that is not this window's.
            PushWindowEvent(SDL_WINDOWEVENT_CLOSE, c.this_window ? id : id + 100);
        }
        // Queueing the event changes nothing yet; the run stops only when the events are handled.
        EXPECT_TRUE(backend.IsRunning());
        backend.HandleEvents();
        EXPECT_EQ(backend.IsRunning(), c.running_after);
        // Each case opens its own window, so the old one is destroyed before the next opens. The
        // reset also keeps TearDown from destroying the last one again.
        backend_->Destroy();
        backend_.reset();
    }
}

// A key held while the user switches to another window never sees its key-up here: losing the keyboard
// focus releases every key, once, in the order of the queue.
TEST_F(SdlWindowTest, LosingTheKeyboardFocusReleasesEveryKey) {
    struct Case {
        const char* name;
        Uint8 event;
        bool this_window;
        std::vector<std::string> reported;
    };
    // A (30) goes down before the window event and S (31) after it, so the place of "all-up" shows
    // that the release happens in queue order: A is released, and S, pressed later, stays down.
    const Case cases[] = {
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, true, {"down 30", "all-up 0", "down 31"}},
        {"focus lost by another window", SDL_WINDOWEVENT_FOCUS_LOST, false, {"down 30", "down 31"}},
        {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, true, {"down 30", "down 31"}},
        {"mouse left", SDL_WINDOWEVENT_LEAVE, true, {"down 30", "down 31"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
        backend.HandleEvents();  // what the driver queued when the window opened
        // Opening may itself have produced focus reports, which would spoil the exact comparison
        // below.
        g_reported.clear();
        const Uint32 id = SDL_GetWindowID(backend.GetNativeWindow());
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
        PushWindowEvent(c.event, c.this_window ? id : id + 100);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_S);
        backend.HandleEvents();
        EXPECT_EQ(g_reported, c.reported);
        backend_->Destroy();
        backend_.reset();
    }
    // Without the callback set, the focus loss is ignored.
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    // All three callbacks are cleared, so handling the focus loss must cope with a null one.
    backend.SetKeyboardCallbacks(nullptr, nullptr, nullptr);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, SDL_GetWindowID(backend.GetNativeWindow()));
    backend.HandleEvents();
    EXPECT_TRUE(backend.IsRunning());
}

TEST_F(SdlWindowTest, ControllerArrivalsStayQueuedForTheControlDeck) {
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    // Events queued by opening the window are dropped, so that the count of what remains is exact.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    PushOfType(SDL_CONTROLLERDEVICEADDED);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    PushOfType(SDL_CONTROLLERDEVICEREMOVED);
    PushOfType(SDL_CONTROLLERDEVICEREMAPPED);
    backend.HandleEvents();
    EXPECT_EQ(g_reported, (std::vector<std::string>{"down 30"}));
    SDL_Event left[4];
    // Peeking copies the events without removing them. The array has room for four, so a leftover
    // key or remap event would show up as a count above 2. The arrival and the removal stay, in
    // their original order, although a key between them was consumed.
    const int count = SDL_PeepEvents(left, 4, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(left[0].type, static_cast<Uint32>(SDL_CONTROLLERDEVICEADDED));
    EXPECT_EQ(left[1].type, static_cast<Uint32>(SDL_CONTROLLERDEVICEREMOVED));
}

}  // namespace
}  // namespace wexor::test
