#include "app/savesync/SaveSync.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The exported functions share one process-wide state, so they run in a process of their own, with the
// data folder pointed at a fresh folder.
TEST(SolvaneSaveSync, ExportedFunctionsServeTheProcessWideBookkeeping) {
    WEXOR_REQUIRE_ISOLATED("app_save_sync_exports");
    vuri_test::TempDir dir;
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    fs::create_directories(dir.Path() / "saves");

    // The names are plain C symbols of the program.
    for (const char* name : {"SolvaneSaveSyncConfigure", "SolvaneSaveSyncTick", "SolvaneSaveSyncRequest",
                             "SolvaneSaveSyncCommitted", "SolvaneSaveSyncEnabled", "SolvaneSaveSyncSetEnabled",
                             "SolvaneSaveSyncStatus", "SolvaneSaveSyncConflict", "SolvaneSaveSyncResolve"}) {
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }

    SolvaneSaveSyncConfigure((dir.Path() / "saves").c_str());
    SolvaneSaveSyncTick(true);
    SolvaneSaveSyncRequest();
    SolvaneSaveSyncCommitted();
    EXPECT_TRUE(SolvaneSaveSyncEnabled());
    EXPECT_FALSE(SolvaneSaveSyncConflict());
    char status[384];
    SolvaneSaveSyncStatus(status, sizeof(status));
    EXPECT_STREQ(status, "iCloud sync is unavailable in this signing configuration.");

    SolvaneSaveSyncSetEnabled(false);
    EXPECT_TRUE(fs::exists(dir.Path() / "Velloru SolVane" / "user-defaults.json"));
    SolvaneSaveSyncConfigure((dir.Path() / "saves").c_str());
    EXPECT_FALSE(SolvaneSaveSyncEnabled());

    WexorNativeGame::SolvaneSaveSyncAccountChanged();
    SolvaneSaveSyncStatus(status, sizeof(status));
    EXPECT_STREQ(status, "iCloud account changed; checking saves again.");
}

}  // namespace
