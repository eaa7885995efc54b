// Controller hot-plug through SDL's event queue and the GUI's device event handler.

#include <memory>

#include <SDL.h>
#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/support/sdl/VirtualPad.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/controller/controldeck/ControlDeck.h"

namespace {

class PlainDeck : public Vuri::ControlDeck {
public:
    void WriteToPad(void* /*pads*/) override {}
};

class DeviceHotPlugTest : public vuri_test::GuiTestContext {};

// Counts without removing: SDL_PEEKEVENT with a null buffer leaves the queue as it is. Pumping
// first moves pending device changes into the queue.
int QueuedControllerEvents() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMAPPED);
}

TEST_F(DeviceHotPlugTest, OneGuiFrameTakesTheAddedEventAndRefreshes) {
    WEXOR_REQUIRE_ISOLATED("vuri_control_deck_hotplug");
    auto deck = std::make_shared<PlainDeck>();
    ASSERT_TRUE(context_->InitControlDeck(deck));
    const auto manager = deck->GetConnectedPhysicalDeviceManager();
    ASSERT_TRUE(manager->Initialize(""));
    OpenWindow();
    // Handles whatever opening the window queued, before the pad appears.
    Frame();

    wexor::test::VirtualPad pad(wexor::test::VirtualPadDesc{.name = "Plugged pad"});
    EXPECT_GE(QueuedControllerEvents(), 1);
    // Being queued isn't enough; the manager learns of the pad only when a frame handles the
    // event.
    EXPECT_TRUE(manager->GetConnectedSDLGamepadsForPort(0).empty());
    Frame();
    EXPECT_TRUE(manager->GetConnectedSDLGamepadsForPort(0).contains(pad.id()));
    EXPECT_EQ(QueuedControllerEvents(), 0);

    // A synthetic added event refreshes as well: the detached pad leaves the open set.
    pad.Detach();
    SDL_PumpEvents();
    // Drops the removal event that detaching queued, so only the added event pushed below can
    // cause the refresh.
    SDL_FlushEvents(SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMAPPED);
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // For an added event this is a device index, not an instance id.
    added.cdevice.which = 0;
    ASSERT_EQ(SDL_PushEvent(&added), 1);
    Frame();
    EXPECT_TRUE(manager->GetConnectedSDLGamepadsForPort(0).empty());
    EXPECT_EQ(QueuedControllerEvents(), 0);
    manager->Shutdown();
}

}  // namespace
