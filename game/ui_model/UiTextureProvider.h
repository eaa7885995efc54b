#pragma once

// Where the UI renderer takes the pixels of the textures its primitives name. Revision() changes whenever
// pixels resolved earlier may have gone stale; a provider whose content never changes stays at 0, so the
// renderer never re-uploads its textures.

#include <cstdint>
#include <string>

#include "game/ui_model/UiPrimitive.h"

namespace wexor::ui {

class UiTextureProvider {
public:
    virtual ~UiTextureProvider() = default;
    // Fills pixels and answers true, or answers false with a message in error when one is given.
    virtual bool Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels, std::string* error) const = 0;
    virtual std::uint64_t Revision() const { return 0; }
};

}  // namespace wexor::ui
