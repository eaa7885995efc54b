#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"

namespace WexorNativeGame {

std::span<const TopScreenControlFlowContract> TopScreenVerifiedControlFlowContracts() {
    return kTopScreenControlFlowContracts;
}

std::span<const TopScreenFloatLoadContract> TopScreenVerifiedFloatLoadContracts() {
    return kTopScreenFloatLoadContracts;
}

std::span<const std::uint32_t> TopScreenDungeonMapIconCoordinateSites() {
    return kTopScreenDungeonMapIconCoordinateSites;
}

std::span<const std::uint32_t> TopScreenItemDispatchEntries() {
    return kTopScreenItemDispatchEntries;
}

bool ApplyTopScreenVerifiedLayout(NativeA32Memory&, TopScreenLayoutApplyStats* stats, std::string*) {
    if (stats != nullptr) {
        *stats = {};
    }
    return true;
}

bool RebindTopScreenVerifiedRuntimeGeometry(NativeA32Memory&, TopScreenRuntimeGeometryApplyStats* stats, std::string*) {
    if (stats != nullptr) {
        *stats = {};
    }
    return true;
}

}  // namespace WexorNativeGame
