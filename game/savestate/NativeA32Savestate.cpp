#include "game/savestate/NativeA32Savestate.h"

namespace WexorNativeGame {

bool LoadNativeA32State(const std::filesystem::path&, const NativeA32SavestateCompatibility&,
                        NativeA32SavestateRuntimeState&, NativeA32Process&, NativeA32DmrHostServices&,
                        WexorNativePicaFrontend&, WexorNativePicaSubmissionQueue&, NativeA32DspHle*,
                        NativeA32SavestateIoResult&, std::string* error) {
    if (error != nullptr) {
        *error = kSavestateFilesUnavailable;
    }
    return false;
}

bool SaveNativeA32State(const std::filesystem::path&, const NativeA32SavestateCompatibility&,
                        const NativeA32SavestateRuntimeState&, NativeA32Process&, NativeA32DmrHostServices&,
                        WexorNativePicaFrontend&, WexorNativePicaSubmissionQueue&, NativeA32DspHle*,
                        NativeA32SavestateIoResult&, std::string* error) {
    if (error != nullptr) {
        *error = kSavestateFilesUnavailable;
    }
    return false;
}

std::string CaptureSavestateSettings(const SavestateSettingsOwners&) {
    return {};
}

SavestateSettingsApplyResult ApplySavestateSettings(const std::string&, const SavestateSettingsOwners&) {
    return {};
}

}  // namespace WexorNativeGame
