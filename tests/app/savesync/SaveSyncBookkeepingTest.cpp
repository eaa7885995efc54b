/*
 * Drives the save-sync state through its public calls and compares what Inspect returns, what the
 * defaults file holds and what the status text says. A fresh temporary folder per test holds both
 * the saves and the defaults file, so no choice stored by one test reaches another. Most tests
 * call Configure first, because it supplies the saves root and takes the first snapshot; the later
 * calls then act on that root. Configure reads the stored choice and SetEnabled writes it, which
 * is why one test builds a second object over the same file.
 */
#include "app/savesync/SaveSyncBookkeeping.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/savesync/SaveSnapshot.h"
#include "tests/vuri/support/TempDir.h"

namespace WexorNativeGame {
namespace {

namespace fs = std::filesystem;

// The status before any conflict or account change. The truncation test also cuts its expected
// text from it: the first 15 characters are "iCloud sync is ", trailing space included.
constexpr const char* kInitialStatus = "iCloud sync is unavailable in this signing configuration.";

// Nothing in this system raises a conflict; the resolution branches are reached by raising one here.
class ConflictedBookkeeping : public SaveSyncBookkeeping {
public:
    using SaveSyncBookkeeping::SaveSyncBookkeeping;
    // Writes the inherited state directly, so it takes the inherited lock itself. The generation
    // is left alone, which lets the tests put any later rise down to the call they examine.
    void RaiseConflict() {
        std::lock_guard guard(lock_);
        state_.conflict = true;
    }
};

// Compares the fields one by one. A field added to State has to be added here too, or the test
// that expects Resolve to change nothing would miss a change in it.
bool SameState(const SaveSyncBookkeeping::State& a, const SaveSyncBookkeeping::State& b) {
    return a.status == b.status && a.enabled == b.enabled && a.root == b.root && a.latestLocal == b.latestLocal &&
           a.pendingExpected == b.pendingExpected && a.forceRemoteDigest == b.forceRemoteDigest &&
           a.generation == b.generation && a.conflict == b.conflict;
}

class SaveSyncBookkeepingTest : public testing::Test {
protected:
    // Lies beside the "data" folder, not around it, so the defaults file can never end up in a
    // snapshot of the saves.
    fs::path Saves() const { return dir.Path() / "saves"; }
    fs::path DefaultsFile() const { return dir.Path() / "data" / "user-defaults.json"; }
    // The size decides whether a snapshot can be taken: these tests use 5340 bytes for a save that
    // is accepted and 5339 for one that is not.
    void PutSave(const std::string& name, size_t size, char fill) {
        vuri_test::WriteFile(Saves() / name, std::string(size, fill));
    }
    // With exceptions switched off, malformed text yields a discarded JSON value, which fails the
    // comparison in the test instead of ending it with a parse error.
    nlohmann::json StoredDefaults() const {
        return nlohmann::json::parse(vuri_test::ReadFile(DefaultsFile()), nullptr, false);
    }

    // Creates only the saves folder. The "data" folder stays absent, so a SetEnabled that stores
    // its choice has to create the folder as well.
    void SetUp() override { fs::create_directories(Saves()); }

    // Must stay declared before bookkeeping: members are built in declaration order, and the
    // initializer of bookkeeping calls DefaultsFile(), which reads this path.
    vuri_test::TempDir dir;
    ConflictedBookkeeping bookkeeping{UserDefaults(DefaultsFile())};
};

TEST_F(SaveSyncBookkeepingTest, ConfigureTakesTheSnapshotAndIsEnabledWithoutAStoredDefault) {
    PutSave("save00.bin", 5340, 'a');
    EXPECT_TRUE(bookkeeping.Enabled());
    bookkeeping.Configure(Saves().c_str());
    const SaveSyncBookkeeping::State state = bookkeeping.Inspect();
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.root, Saves().string());
    EXPECT_EQ(state.latestLocal, save_sync::Snapshot(Saves()));
    // Two empty optionals would also compare equal above, so this makes sure the snapshot really
    // has content.
    EXPECT_FALSE(state.latestLocal->empty());
    EXPECT_EQ(state.generation, 1u);
    EXPECT_EQ(state.status, kInitialStatus);
    EXPECT_FALSE(fs::exists(DefaultsFile()));  // reading never writes
}

TEST_F(SaveSyncBookkeepingTest, ACommitThatCannotBeSnapshottedKeepsThePreviousSnapshot) {
    PutSave("save00.bin", 5340, 'a');
    bookkeeping.Configure(Saves().c_str());
    const std::optional<std::string> first = bookkeeping.Inspect().latestLocal;

    // One byte short. The valid save00.bin next to it does not help: a single bad file fails the
    // whole snapshot, and Committed then keeps the old one.
    PutSave("save01.bin", 5339, 'b');
    bookkeeping.Committed();
    EXPECT_EQ(bookkeeping.Inspect().latestLocal, first);

    PutSave("save01.bin", 5340, 'b');
    bookkeeping.Committed();
    EXPECT_EQ(bookkeeping.Inspect().latestLocal, save_sync::Snapshot(Saves()));
    EXPECT_NE(bookkeeping.Inspect().latestLocal, first);
}

TEST_F(SaveSyncBookkeepingTest, ARootThatIsNotUtf8TakesNoSnapshots) {
    PutSave("save00.bin", 5340, 'a');
    bookkeeping.Configure(Saves().c_str());
    // C0 AF spells 0x2F in two bytes, which UTF-8 forbids. The root of the first Configure must
    // not survive this second one, otherwise Committed would go on taking snapshots of the old
    // folder.
    bookkeeping.Configure("saves\xC0\xAF");  // an overlong "/"
    const SaveSyncBookkeeping::State state = bookkeeping.Inspect();
    EXPECT_FALSE(state.root.has_value());
    EXPECT_FALSE(state.latestLocal.has_value());
    bookkeeping.Committed();
    EXPECT_FALSE(bookkeeping.Inspect().latestLocal.has_value());
}

TEST_F(SaveSyncBookkeepingTest, SetEnabledAlwaysCountsClearsTheConflictAndWritesTheDefault) {
    bookkeeping.Configure(Saves().c_str());
    // Sync is already enabled in both rounds, so neither call changes the choice. The generation
    // still goes from 1 to 2 and then to 3.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Deleting the file proves that the second round writes it again although the value is the
        // same. In the first round there is no file yet, and remove accepts that.
        fs::remove(DefaultsFile());
        bookkeeping.RaiseConflict();
        bookkeeping.SetEnabled(true);
        EXPECT_EQ(bookkeeping.Inspect().generation, 2u + round);
        EXPECT_FALSE(bookkeeping.Conflict());
        // The stored key has the opposite sense of the argument: SetEnabled(true) stores false.
        EXPECT_EQ(StoredDefaults(), nlohmann::json({{"SolvaneSaveSync.Disabled", false}}));
    }
    bookkeeping.SetEnabled(false);
    EXPECT_EQ(StoredDefaults()["SolvaneSaveSync.Disabled"], true);
    EXPECT_EQ(bookkeeping.Inspect().status, kInitialStatus);

    // A later configure reads the stored choice back.
    ConflictedBookkeeping again{UserDefaults(DefaultsFile())};
    again.Configure(Saves().c_str());
    EXPECT_FALSE(again.Enabled());
}

TEST_F(SaveSyncBookkeepingTest, AnUnreadableDefaultsFileIsMovedAsideNotOverwritten) {
    fs::create_directories(DefaultsFile().parent_path());
    // Cut off inside the word true. Nothing is salvaged from it: Enabled() below reports the
    // default, not the disabled state the text was about to spell.
    vuri_test::WriteFile(DefaultsFile(), "{\"SolvaneSaveSync.Disabled\": tru");
    bookkeeping.Configure(Saves().c_str());
    EXPECT_TRUE(bookkeeping.Enabled());
    bookkeeping.SetEnabled(false);
    EXPECT_EQ(StoredDefaults(), nlohmann::json({{"SolvaneSaveSync.Disabled", true}}));
    // Exactly one renamed copy with the original bytes must remain, next to the new file that
    // holds only the new choice.
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(DefaultsFile().parent_path())) {
        if (entry.path().filename().string().starts_with("user-defaults.json.corrupt-")) {
            EXPECT_EQ(vuri_test::ReadFile(entry.path()), "{\"SolvaneSaveSync.Disabled\": tru");
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1);
}

TEST_F(SaveSyncBookkeepingTest, StatusIsCutToTheBufferAndAlwaysTerminated) {
    const struct {
        size_t size;
        std::string expected;
    } cases[] = {
        {16, std::string(kInitialStatus, 15)},
        {1, ""},
        {384, kInitialStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Larger than the largest size tried, so buffer[c.size] is still inside the array and
        // shows whether the byte after the limit was touched.
        char buffer[400];
        std::memset(buffer, 'X', sizeof(buffer));
        bookkeeping.Status(buffer, c.size);
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(buffer[c.size], 'X');  // nothing written past the given size
    }
    char untouched[4] = {'X', 'X', 'X', 'X'};
    // With size 0 there is no room even for the terminator, so nothing may be written. The array
    // has no terminator of its own, hence the explicit length in the comparison.
    bookkeeping.Status(untouched, 0);
    EXPECT_EQ(std::string(untouched, 4), "XXXX");
}

TEST_F(SaveSyncBookkeepingTest, ResolveWithoutAConflictChangesNothing) {
    PutSave("save00.bin", 5340, 'a');
    bookkeeping.Configure(Saves().c_str());
    const SaveSyncBookkeeping::State before = bookkeeping.Inspect();
    bookkeeping.Resolve(true);
    bookkeeping.Resolve(false);
    EXPECT_TRUE(SameState(bookkeeping.Inspect(), before));
}

TEST_F(SaveSyncBookkeepingTest, ResolvingTowardsTheCloudRecordsTheLocalDigest) {
    PutSave("save05.bin", 5340, 'c');
    bookkeeping.Configure(Saves().c_str());
    bookkeeping.RaiseConflict();
    bookkeeping.Resolve(true);
    const SaveSyncBookkeeping::State state = bookkeeping.Inspect();
    EXPECT_FALSE(state.conflict);
    // The saves have not changed since Configure, so hashing a new snapshot gives the digest of
    // the one that was held when the conflict was resolved.
    EXPECT_EQ(state.pendingExpected, save_sync::Hash(save_sync::Snapshot(Saves())));
    EXPECT_EQ(state.pendingExpected->size(), 64u);
    EXPECT_EQ(state.status, "Cloud saves will be restored before starting the game.");
}

TEST_F(SaveSyncBookkeepingTest, KeepingThisDeviceFailsWithoutACompetingCloudSnapshot) {
    bookkeeping.Configure(Saves().c_str());
    bookkeeping.RaiseConflict();
    // No cloud snapshot was ever supplied, so there is nothing to back up. The conflict has to
    // stay raised, and no digest may be recorded that would force the local saves over the cloud.
    bookkeeping.Resolve(false);
    const SaveSyncBookkeeping::State state = bookkeeping.Inspect();
    EXPECT_TRUE(state.conflict);
    EXPECT_FALSE(state.forceRemoteDigest.has_value());
    EXPECT_EQ(state.status, "Could not back up competing cloud saves. Nothing changed.");
    // Looks in the parent of the saves folder for a backup left behind by the failed attempt.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("cloud-conflict-"));
    }
}

TEST_F(SaveSyncBookkeepingTest, AnAccountChangeCountsClearsTheConflictAndSaysSo) {
    bookkeeping.Configure(Saves().c_str());
    bookkeeping.RaiseConflict();
    bookkeeping.AccountChanged();
    const SaveSyncBookkeeping::State state = bookkeeping.Inspect();
    // Configure accounts for the first count and the account change for the second.
    EXPECT_EQ(state.generation, 2u);
    EXPECT_FALSE(state.conflict);
    EXPECT_EQ(state.status, "iCloud account changed; checking saves again.");
}

}  // namespace
}  // namespace WexorNativeGame
