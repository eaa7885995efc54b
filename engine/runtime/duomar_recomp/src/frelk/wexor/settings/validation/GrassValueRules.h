#pragma once
// The value rules of the live interactive grass block: its scalar values (silent) and its two rule
// lists, whose repairs the validation pass reports from the counts returned here. Private to the
// validation code; the saved grass block is never validated.
#include <cstddef>

#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

void NormalizeGrassValues(InteractiveGrassSettings& grass);

struct GrassRuleRepairs {
    bool masksTruncated = false;
    std::size_t masksRemoved = 0;  // invalid or duplicate targets, one issue each
    bool sourcesTruncated = false;
    std::size_t sourceIdsReplaced = 0;  // one issue each
};

// Masks first (cut to 256, normalised, those without a full target or with a target an earlier mask
// holds removed), then the source rules (cut to 256, ids made unique, every rule brought into range).
GrassRuleRepairs NormalizeGrassRules(InteractiveGrassSettings& grass);

}  // namespace Frelk::Wexor
