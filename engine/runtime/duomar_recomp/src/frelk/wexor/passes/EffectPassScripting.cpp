/*
 * Plays a preset script in place of a real pass, with availability taken from its own state. Calls
 * are counted even when they are refused, and Execute drops the last output and barriers first, so
 * a failed run leaves no old results behind.
 */
#include "frelk/wexor/passes/EffectPassScripting.h"

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"

namespace Frelk::Wexor {

void EffectPassScripting::Set(std::optional<EffectPassScript> script) {
    script_ = std::move(script);
    calls_ = {};
    barriers_ = {};
    Invalidate();
}

const std::string& EffectPassScripting::Reason() const {
    // Static, so the returned reference stays valid when there is no script.
    static const std::string kNone;
    return script_ ? script_->reason : kNone;
}

bool EffectPassScripting::Configure(const NriEffectGraphTransientImageBinding* output) {
    ++calls_.configures;
    // Available() has to be false without a script, because script_ is dereferenced right after
    // it.
    if (!Available() || !script_->configures) {
        configured_.reset();
        return false;
    }
    // A null output still counts as configured, with default values.
    EffectPassOutput configured;
    if (output != nullptr) {
        configured = {output->texture.image, output->texture.shaderResourceView,
                      output->format,        output->width,
                      output->height,        script_->encoding};
    }
    configured_ = configured;
    return true;
}

bool EffectPassScripting::Execute(bool needsConfiguration) {
    ++calls_.executes;
    output_.reset();
    barriers_ = {};
    if (!Available() || (needsConfiguration && !configured_) || !script_->executes) {
        return false;
    }
    output_ = script_->output.value_or(configured_.value_or(EffectPassOutput{}));
    barriers_ = script_->barriers;
    return true;
}

bool EffectPassScripting::Clear() {
    ++calls_.clears;
    return Available() && configured_.has_value() && script_->executes;
}

// Keeps the script, the call counts and the barriers.
void EffectPassScripting::Invalidate() {
    output_.reset();
    configured_.reset();
}

}  // namespace Frelk::Wexor
