// The axis thresholds in the engine configuration file, read back by Python's json module.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/Context.h"
#include "vuri/controller/physicaldevice/GlobalSDLDeviceSettings.h"

namespace {

// The two thresholds as Python's json sees them in the saved file, "absent" for a missing one. The
// leading dot of the variables' names is an empty first key.
std::string SavedThresholds(const std::string& file) {
    // Emptied blocks may be left as null, so every step accepts a missing or non-object value.
    const std::string command =
        "python3 -c 'import json,sys\n"
        "c=json.load(open(sys.argv[1]))\n"
        "for k in (\"CVars\",\"\",\"Controllers\",\"GlobalSDLDeviceSettings\"): c=c.get(k) if isinstance(c,dict) else "
        "None\n"
        "c=c if isinstance(c,dict) else {}\n"
        "print(c.get(\"StickAxisThresholdPercentage\",\"absent\"),c.get(\"TriggerAxisThresholdPercentage\",\"absent\"))"
        "' " +
        file;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[128];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

TEST(GlobalSDLDeviceSettingsTest, DefaultsSavedAndErasedInTheConfigurationFile) {
    WEXOR_REQUIRE_ISOLATED("vuri_sdl_device_settings");
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    vuri_test::TempDir dir;
    setenv("VURI_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    const std::string file = (dir.Path() / "settings.json").string();

    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Test", "test", "settings.json");
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitConsoleVariables());
    {
        Vuri::GlobalSDLDeviceSettings settings;
        EXPECT_EQ(settings.GetStickAxisThresholdPercentage(), 25);
        EXPECT_EQ(settings.GetTriggerAxisThresholdPercentage(), 25);
        settings.SetStickAxisThresholdPercentage(150);  // no range is enforced
        settings.SetTriggerAxisThresholdPercentage(-3);
        EXPECT_EQ(settings.GetStickAxisThresholdPercentage(), 150);
        settings.SaveToConfig();
    }
    EXPECT_EQ(SavedThresholds(file), "150 -3\n");
    {
        // A new object reads the saved values once, at construction.
        Vuri::GlobalSDLDeviceSettings settings;
        EXPECT_EQ(settings.GetStickAxisThresholdPercentage(), 150);
        EXPECT_EQ(settings.GetTriggerAxisThresholdPercentage(), -3);
        settings.EraseFromConfig();
    }
    EXPECT_EQ(SavedThresholds(file), "absent absent\n");
    EXPECT_EQ(Vuri::GlobalSDLDeviceSettings().GetStickAxisThresholdPercentage(), 25);
    Vuri::Context::DestroyInstance();
}

}  // namespace
