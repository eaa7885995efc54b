/*
 * Keeps one State record that changes when the save folder is configured, a save is committed, or
 * the user flips the switch or settles a conflict. Each public method takes lock_ itself, and
 * std::mutex is not recursive, so these methods must not call one another. KeepThisDevice takes no
 * lock because Resolve already holds it. The same lock serialises access to defaults_, which has
 * no locking of its own.
 */
#include "app/savesync/SaveSyncBookkeeping.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/savesync/SaveSnapshot.h"
#include "vuri/utils/filesystemtools/FileHelper.h"

namespace WexorNativeGame {

namespace {

bool IsValidUtf8(const char* text) {
    // The JSON writer refuses invalid UTF-8 strictly (overlong forms and surrogates included).
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// A random version-4 UUID in its canonical upper-case text form.
std::string NewUuid() {
    std::random_device source;
    uint8_t bytes[16];
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(source());
    }
    // Sets the version and variant bits and keeps the other random bits: 0xAB in byte 6 becomes
    // 0x4B, 0x3F in byte 8 becomes 0xBF.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens and the terminating NUL.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace

void SaveSyncBookkeeping::Configure(const char* root) {
    std::lock_guard guard(lock_);
    if (root != nullptr && IsValidUtf8(root)) {
        state_.root = root;
    } else {
        state_.root.reset();
    }
    // The stored flag means "disabled", so a missing or unreadable preference leaves
    // synchronisation on.
    state_.enabled = !defaults_.ReadBool(kDisabledKey, false);
    ++state_.generation;
    state_.conflict = false;
    // Unlike a commit, configuring replaces latestLocal even with an absent snapshot, so nothing
    // from a former root remains.
    state_.latestLocal = state_.root ? save_sync::Snapshot(*state_.root) : std::nullopt;
}

void SaveSyncBookkeeping::Tick(bool) {
    std::lock_guard guard(lock_);
}

void SaveSyncBookkeeping::Request() {
    std::lock_guard guard(lock_);
}

void SaveSyncBookkeeping::Committed() {
    std::lock_guard guard(lock_);
    if (!state_.root) {
        return;
    }
    // An absent snapshot keeps the last good one. An empty snapshot, meaning no save files exist,
    // still counts as present and replaces it.
    if (std::optional<std::string> snapshot = save_sync::Snapshot(*state_.root)) {
        state_.latestLocal = std::move(snapshot);
    }
}

bool SaveSyncBookkeeping::Enabled() {
    std::lock_guard guard(lock_);
    return state_.enabled;
}

void SaveSyncBookkeeping::SetEnabled(bool value) {
    std::lock_guard guard(lock_);
    state_.enabled = value;
    ++state_.generation;
    state_.conflict = false;
    // Stores the inverse of the switch, matching the negation in Configure.
    defaults_.WriteBool(kDisabledKey, !value);
}

void SaveSyncBookkeeping::Status(char* buffer, size_t size) {
    std::lock_guard guard(lock_);
    if (size == 0 || buffer == nullptr) {
        return;
    }
    // One byte is held back for the NUL: a size of 8 copies at most 7 bytes, a size of 1 writes
    // only the NUL.
    const size_t length = std::min(state_.status.size(), size - 1);
    std::memcpy(buffer, state_.status.data(), length);
    buffer[length] = '\0';
}

bool SaveSyncBookkeeping::Conflict() {
    std::lock_guard guard(lock_);
    return state_.conflict;
}

void SaveSyncBookkeeping::Resolve(bool useCloud) {
    std::lock_guard guard(lock_);
    if (!state_.conflict) {
        return;
    }
    // Cleared before the choice is carried out; KeepThisDevice sets it again when its backup
    // fails.
    state_.conflict = false;
    if (useCloud) {
        // Hashes the files as they are on disk now, not latestLocal, which may be older. Without a
        // root or any save files the expected digest is "".
        state_.pendingExpected = save_sync::Hash(state_.root ? save_sync::Snapshot(*state_.root) : std::nullopt);
        state_.status = "Cloud saves will be restored before starting the game.";
        return;
    }
    KeepThisDevice();
}

void SaveSyncBookkeeping::KeepThisDevice() {
    bool backed_up = false;
    if (state_.root && competingCloudSnapshot_) {
        // The backup goes into the root's parent folder under a fresh UUID, so earlier backups
        // keep their own names.
        const std::filesystem::path backup =
            std::filesystem::path(*state_.root).parent_path() / ("cloud-conflict-" + NewUuid());
        const std::string& snapshot = *competingCloudSnapshot_;
        backed_up =
            Vuri::FileHelper::WriteAllBytes(backup.string(), std::vector<uint8_t>(snapshot.begin(), snapshot.end()));
    }
    // The digest is recorded only once the competing snapshot has been written; otherwise the
    // conflict is raised again so that the user can still decide.
    if (backed_up) {
        state_.forceRemoteDigest = save_sync::Hash(competingCloudSnapshot_);
        state_.status = "Keeping this device's saves; preparing upload.";
    } else {
        state_.conflict = true;
        state_.status = "Could not back up competing cloud saves. Nothing changed.";
    }
}

void SaveSyncBookkeeping::AccountChanged() {
    std::lock_guard guard(lock_);
    ++state_.generation;
    state_.conflict = false;
    state_.status = "iCloud account changed; checking saves again.";
}

SaveSyncBookkeeping::State SaveSyncBookkeeping::Inspect() {
    // Returns a copy made under the lock, so the caller sees fields that belong together.
    std::lock_guard guard(lock_);
    return state_;
}

}  // namespace WexorNativeGame
