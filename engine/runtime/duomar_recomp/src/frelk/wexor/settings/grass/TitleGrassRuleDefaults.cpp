// The process-wide store of the title's default grass rules.

#include "frelk/wexor/settings/grass/TitleGrassRuleDefaults.h"

#include <mutex>

#include <nlohmann/json.hpp>

namespace Frelk::Wexor {
namespace {

// `document` is touched only with `mutex` held. An empty optional means nothing is installed,
// which differs from an installed JSON null.
struct TitleGrassRuleStore {
    std::mutex mutex;
    std::optional<nlohmann::json> document;
};

// Built on first use, so callers need not care about initialization order between files.
TitleGrassRuleStore& Store() {
    static TitleGrassRuleStore store;
    return store;
}

}  // namespace

void InstallTitleGrassRuleDefaults(const nlohmann::json& document) {
    TitleGrassRuleStore& store = Store();
    std::lock_guard lock(store.mutex);
    store.document = document;
}

void ClearTitleGrassRuleDefaults() {
    TitleGrassRuleStore& store = Store();
    std::lock_guard lock(store.mutex);
    store.document.reset();
}

// The copy is made before the lock is released, so later installs cannot alter it.
std::optional<nlohmann::json> CopyTitleGrassRuleDefaults() {
    TitleGrassRuleStore& store = Store();
    std::lock_guard lock(store.mutex);
    return store.document;
}

}  // namespace Frelk::Wexor
