// The connected-gamepad manager against SDL's own virtual joysticks and mapping database.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/support/sdl/VirtualPad.h"
#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

namespace {

using wexor::test::VirtualPad;
using wexor::test::VirtualPadDesc;

// SDL's hints and subsystems are process-wide, so the cases run in their own process. The joystick
// subsystem stays up around the manager so pads can be attached before its Initialize.
class ConnectedPhysicalDeviceManagerTest : public testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("vuri_gamepad_manager");
        // The driver is named before the first SDL start because SDL picks its video driver when
        // the video subsystem comes up. The final 1 overwrites a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // SDL counts the starts of each subsystem, so this one holds joysticks up until the
        // matching quit in TearDown, however often other code starts and quits in balance.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override {
        // The manager is destroyed while SDL's joysticks are still running, so its cleanup never
        // meets a subsystem that has already quit.
        mManager.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // gtest builds a fresh fixture for each test, so no manager state carries over. Initialize is
    // left to the tests, which may attach a device first and choose the database path.
    std::unique_ptr<Vuri::ConnectedPhysicalDeviceManager> mManager =
        std::make_unique<Vuri::ConnectedPhysicalDeviceManager>();
};

TEST_F(ConnectedPhysicalDeviceManagerTest, HotPluggedPadDrivesPortZeroOnlyAndLeavesEverySetWhenDetached) {
    ASSERT_TRUE(mManager->Initialize(""));
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(0).empty());

    auto pad = std::make_unique<VirtualPad>(VirtualPadDesc{.name = "Late pad"});
    const SDL_JoystickID first = pad->id();
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(0).empty());  // nothing before a refresh
    mManager->RefreshConnectedSDLGamepads();
    // Refreshing twice must change nothing: the pad is still counted once in the set and once
    // among the names.
    mManager->RefreshConnectedSDLGamepads();
    ASSERT_EQ(mManager->GetConnectedSDLGamepadsForPort(0).size(), 1u);
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(0).contains(first));
    EXPECT_EQ(mManager->GetConnectedSDLGamepadNames().size(), 1u);
    // Ports 1 to 3 put a new pad on their ignore lists, and that is why their sets are empty. Port
    // 0 alone takes it without being told.
    for (uint8_t port = 1; port < 4; ++port) {
        EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(port).empty()) << int(port);
        EXPECT_TRUE(mManager->PortIsIgnoringInstanceId(port, first)) << int(port);
    }
    EXPECT_FALSE(mManager->PortIsIgnoringInstanceId(0, first));

    // Ignoring is kept per port and takes effect at once, with no refresh between the change and
    // the check.
    mManager->UnignoreInstanceIdForPort(2, first);
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(2).contains(first));
    mManager->IgnoreInstanceIdForPort(0, first);
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(0).empty());
    // Port 0 gets the pad back, so that its empty set after the detach comes from the detach and
    // not from this ignore entry.
    mManager->UnignoreInstanceIdForPort(0, first);

    pad->Detach();
    mManager->RefreshConnectedSDLGamepads();
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(0).empty());
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadNames().empty());
    // Ports 1 and 3 still ignored the pad when it was detached. The refresh has to drop those
    // entries too, or ids of departed devices would pile up.
    for (uint8_t port = 0; port < 4; ++port) {
        EXPECT_TRUE(mManager->GetIgnoredInstanceIdsForPort(port).empty()) << int(port);
    }

    // SDL gives a reattached device a new instance id even under the same name, so ignore choices
    // made for the old id do not apply to it.
    pad = std::make_unique<VirtualPad>(VirtualPadDesc{.name = "Late pad"});
    EXPECT_NE(pad->id(), first);
    // The connect handler is enough by itself: the pad reaches port 0 and the ignore lists of the
    // others without an explicit refresh.
    mManager->HandlePhysicalDeviceConnect(0);
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(0).contains(pad->id()));
    EXPECT_TRUE(mManager->PortIsIgnoringInstanceId(3, pad->id()));
    EXPECT_EQ(mManager->GetConnectedSDLGamepadNames().at(pad->id()), "Late pad");

    // Shutdown forgets everything and a later refresh touches nothing.
    mManager->Shutdown();
    // The pad is still attached here, so the empty results show that the manager is stopped, not
    // that there is no device to find.
    mManager->RefreshConnectedSDLGamepads();
    EXPECT_TRUE(mManager->GetConnectedSDLGamepadsForPort(0).empty());
    EXPECT_TRUE(mManager->GetIgnoredInstanceIdsForPort(1).empty());
}

TEST_F(ConnectedPhysicalDeviceManagerTest, UnknownJoystickNeedsADatabaseLine) {
    // A joystick of no game-controller type is opened only once the database maps its GUID.
    VirtualPad stick(VirtualPadDesc{.name = "Plain stick", .product = 77, .type = SDL_JOYSTICK_TYPE_UNKNOWN});
    vuri_test::TempDir dir;
    {
        VuriTest::LogCapture log;
        ASSERT_TRUE(mManager->Initialize(""));
        EXPECT_FALSE(log.Contains("Loaded "));
        EXPECT_FALSE(log.Contains("Controller mappings unavailable"));
        EXPECT_TRUE(log.Contains("SDL Joystick (GUID: " + stick.guid() + ") not recognized as gamepad."));
        // The stick counts as a joystick but not as a gamepad, hence 1 and 0.
        EXPECT_TRUE(log.Contains("SDL controllers initialized: 1 joystick(s), 0 mapped gamepad(s)"));
        log.Clear();
        mManager->RefreshConnectedSDLGamepads();
        EXPECT_TRUE(log.Contains("not recognized as gamepad"));  // again at every refresh
    }
    // Without this the next Initialize would find the manager started and never read the database.
    mManager->Shutdown();

    const std::string database = (dir.Path() / "gamecontrollerdb.txt").string();
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before Initialize opens it. SDL skips lines for other platforms, and the comment line is no
    // mapping, which leaves one loaded.
    std::ofstream(database) << "# fixture\n"
                            << stick.guid() << ",Fixture Named Pad,a:b0,b:b1,leftx:a0,lefty:a1,platform:Linux,\n";
    VuriTest::LogCapture log;
    ASSERT_TRUE(mManager->Initialize(database));
    EXPECT_TRUE(log.Contains("Loaded 1 SDL controller mappings from '" + database + "'")) << log.Text();
    EXPECT_TRUE(log.Contains("1 mapped gamepad(s)"));
    const auto names = mManager->GetConnectedSDLGamepadNames();
    ASSERT_EQ(names.size(), 1u);
    // The name is taken from the database line, not from the joystick's own "Plain stick".
    EXPECT_EQ(names.begin()->second, "Fixture Named Pad");

    // Started already: nothing is read again, not even a path that does not exist.
    log.Clear();
    EXPECT_TRUE(mManager->Initialize((dir.Path() / "elsewhere.txt").string()));
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    EXPECT_EQ(mManager->GetDatabasePath(), database);
}

TEST_F(ConnectedPhysicalDeviceManagerTest, MissingOrUnreadableDatabaseOnlyWarns) {
    vuri_test::TempDir dir;
    const std::string missing = (dir.Path() / "absent.txt").string();
    // SDL would open a directory and then try to read it whole.
    const std::string unreadable = dir.Path().string();
    for (const std::string& path : {missing, unreadable}) {
        VuriTest::LogCapture log;
        EXPECT_TRUE(mManager->Initialize(path)) << path;
        EXPECT_TRUE(log.Contains("[warning] Controller mappings unavailable at '" + path + "': ")) << log.Text();
        EXPECT_TRUE(log.Contains("SDL built-in mappings remain active."));
        EXPECT_FALSE(log.Contains("Loaded "));
        // Each path needs a real start. If the manager stayed up, the second Initialize would
        // return early and log no warning.
        mManager->Shutdown();
    }
}

}  // namespace
