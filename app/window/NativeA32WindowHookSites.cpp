#include "app/window/NativeA32WindowHookSites.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace WexorA32Window {

namespace {

void Append(std::vector<std::uint32_t>& out, std::span<const std::uint32_t> pcs) {
    out.insert(out.end(), pcs.begin(), pcs.end());
}

void AppendContractPcs(std::vector<std::uint32_t>& out, std::span<const NativeControlFlowSite> contracts) {
    for (const NativeControlFlowSite& contract : contracts) {
        out.push_back(contract.guestPc);
    }
}

// The single-screen sites every list shares, after its own leading group.
void AppendTopScreenContractSites(std::vector<std::uint32_t>& out, const NativeHookSiteTables& tables) {
    AppendContractPcs(out, tables.controlFlowContracts);
    Append(out, tables.floatLoadContractPcs);
    Append(out, tables.dungeonMapIconSites);
    Append(out, tables.itemDispatchEntries);
}

}  // namespace

void SortUniquePcs(std::vector<std::uint32_t>& pcs) {
    std::sort(pcs.begin(), pcs.end());
    pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
}

std::vector<std::uint32_t> BuildNativeHookSiteSet(const NativeHookSiteTables& tables, NativeHookSiteChoices choices) {
    std::vector<std::uint32_t> sites(kProjectionSites.begin(), kProjectionSites.end());
    Append(sites, tables.actorVisibilityHooks);
    Append(sites, tables.objectBankHooks);
    Append(sites, tables.rainHooks);
    Append(sites, tables.compositionHooks);
    if (choices.playerTemporalBridge) {
        Append(sites, tables.playerTemporalHooks);
    }
    Append(sites, tables.uiLifecycleEntries);
    if (choices.topScreen) {
        sites.push_back(kPauseUiUpdate);
        Append(sites, kTopScreenHookGroupA);
        Append(sites, kTopScreenHookGroupB);
        AppendTopScreenContractSites(sites, tables);
        sites.push_back(kTopScreenInputUpdateBoundary);
        Append(sites, tables.gameplayRuntimeHooks);
    }
    if (choices.extendedDiagnostics) {
        Append(sites, kDiagnosticSites);
    }
    Append(sites, tables.hdFontSites);
    SortUniquePcs(sites);
    return sites;
}

NativeTopScreenSites BuildNativeTopScreenSites(const NativeHookSiteTables& tables) {
    NativeTopScreenSites result;
    std::vector<std::uint32_t>& native = result.nativeSites;
    native.assign(kTopScreenNativeGroup.begin(), kTopScreenNativeGroup.end());
    AppendTopScreenContractSites(native, tables);
    native.push_back(kTopScreenGameplayCompositionPrefix);
    native.push_back(kTopScreenInputUpdateBoundary);
    Append(native, tables.gameplayRuntimeHooks);

    result.dispatchSites = native;
    result.dispatchSites.push_back(kPauseRendererVisibilityNativeDraw);
    Append(result.dispatchSites, tables.itemDispatchEntries);
    std::sort(result.dispatchSites.begin(), result.dispatchSites.end());

    std::vector<std::uint32_t>& required = result.requiredBlockStarts;
    required = result.dispatchSites;
    for (const NativeControlFlowSite& contract : tables.controlFlowContracts) {
        required.push_back(contract.targetPc);
    }
    for (std::uint32_t pc : tables.floatLoadContractPcs) {
        required.push_back(pc + 4);
    }
    for (std::uint32_t pc : tables.dungeonMapIconSites) {
        required.push_back(pc + 4);
    }
    required.push_back(kTopScreenCompositionResume);
    return result;
}

std::vector<std::uint32_t> ObjectBankRequiredBlockStarts(const NativeHookSiteTables& tables) {
    std::vector<std::uint32_t> required;
    for (std::span<const std::uint32_t> table :
         {tables.objectBankHooks, tables.objectBankResumes, tables.objectBankNativeCalls, tables.rainHooks,
          tables.rainResumes, tables.rainNativeCalls}) {
        Append(required, table);
    }
    return required;
}

void RequireTitleModuleBlockStarts(std::span<const std::uint32_t> moduleEntries,
                                   std::span<const std::uint32_t> required, std::string_view what) {
    std::vector<std::uint32_t> entries(moduleEntries.begin(), moduleEntries.end());
    std::sort(entries.begin(), entries.end());
    std::string missing;
    for (std::uint32_t pc : required) {
        if (!std::binary_search(entries.begin(), entries.end(), pc)) {
            char text[16];
            std::snprintf(text, sizeof(text), " 0x%08X", pc);
            missing += text;
        }
    }
    if (!missing.empty()) {
        throw std::runtime_error("the title module does not start a block at the " + std::string(what) + " sites" +
                                 missing + "; rebuild it with whole_aot_observed_sites.json");
    }
}

}  // namespace WexorA32Window
