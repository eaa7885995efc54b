/*
 * Answers a pass's configure, execute and clear calls from a preset script instead of doing GPU
 * work, and counts the calls. The caller passes in availability each time. A successful Configure
 * stores the output that Execute and Clear later rely on, and Set starts over.
 */
#include "frelk/wexor/passes/EffectPassScriptHolder.h"

#include <utility>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"

namespace Frelk::Wexor {

void EffectPassScriptHolder::Set(std::optional<EffectPassScript> script) {
    script_ = std::move(script);
    calls_ = {};
    Invalidate();
    barriers_ = {};
}

bool EffectPassScriptHolder::Configure(const NriEffectGraphTransientImageBinding* output, bool available) {
    ++calls_.configures;
    // A refused call also forgets the previous configuration.
    if (!script_ || !available || !script_->configures) {
        configured_.reset();
        return false;
    }
    EffectPassOutput configured;
    if (output != nullptr) {
        configured = {output->texture.image, output->texture.shaderResourceView,
                      output->format,        output->width,
                      output->height,        script_->encoding};
    }
    configured_ = configured;
    return true;
}

bool EffectPassScriptHolder::Execute(bool available, bool needsConfiguration) {
    ++calls_.executes;
    output_.reset();
    barriers_ = {};
    if (!script_ || !available || (needsConfiguration && !configured_) || !script_->executes) {
        return false;
    }
    // The script's own output wins, then the configured one, then an empty one.
    output_ = script_->output.value_or(configured_.value_or(EffectPassOutput{}));
    barriers_ = script_->barriers;
    return true;
}

bool EffectPassScriptHolder::Clear(bool available) {
    ++calls_.clears;
    return script_ && available && configured_.has_value() && script_->executes;
}

}  // namespace Frelk::Wexor
