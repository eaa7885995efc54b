#pragma once

// Cloud-save bookkeeping for the game's save-data folder: the latest local snapshot, the user's choice
// whether saves are synchronised (kept as the user default "SolvaneSaveSync.Disabled"), a status line and
// a conflict flag that waits for the user's decision. No transfer to or from a cloud store exists, so the
// tick and the sync request only take the lock, and the digests and generation are kept for such a
// transfer. Every operation may be called from any thread and holds one lock for its whole run, file
// reads and hashing included; none calls out to another component while holding it. No operation reports
// an error: a snapshot that cannot be taken is absent.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "app/savesync/UserDefaults.h"

namespace WexorNativeGame {

class SaveSyncBookkeeping {
public:
    struct State {
        std::string status = "iCloud sync is unavailable in this signing configuration.";
        bool enabled = true;
        std::optional<std::string> root;
        std::optional<std::string> latestLocal;
        std::optional<std::string> pendingExpected;
        std::optional<std::string> forceRemoteDigest;
        uint64_t generation = 0;
        bool conflict = false;
    };

    static constexpr const char* kDisabledKey = "SolvaneSaveSync.Disabled";

    explicit SaveSyncBookkeeping(UserDefaults defaults) : defaults_(std::move(defaults)) {}

    // A root that is not valid UTF-8 leaves no root, so commits take no snapshot.
    void Configure(const char* root);
    void Tick(bool startupVisible);
    void Request();
    void Committed();
    bool Enabled();
    void SetEnabled(bool value);
    // Copies the status cut to size - 1 bytes and NUL-terminated; a size of 0 leaves the buffer alone.
    void Status(char* buffer, size_t size);
    bool Conflict();
    // Settles a waiting conflict; without one nothing changes.
    void Resolve(bool useCloud);
    // The cloud account changed: check the saves again.
    void AccountChanged();

    State Inspect();

protected:
    std::mutex lock_;
    State state_;

private:
    void KeepThisDevice();

    UserDefaults defaults_;
    // Only a cloud transfer could supply the snapshot that competes with the local one; none exists here.
    std::optional<std::string> competingCloudSnapshot_;
};

}  // namespace WexorNativeGame
