#include "game/ui/frontend/SolvaneFrontendSettings.h"

namespace SolvaneFrontend {

OxbrimScreenProbe NativeScreenProbe;

void Settings::Initialize(const std::filesystem::path& manifestPath) {
    (void)manifestPath;
}

void Settings::Apply(WexorNativeGame::NativeA32Process& process) {
    (void)process;
}

Settings& Current() {
    static Settings settings;
    return settings;
}

void OxbrimScreenProbe::Initialize(const std::filesystem::path& manifestPath) {
    (void)manifestPath;
}

bool OxbrimScreenProbe::Apply(WexorNativeGame::NativeA32Process& process, std::uint64_t frameNumber) {
    (void)process;
    (void)frameNumber;
    return false;
}

}  // namespace SolvaneFrontend
