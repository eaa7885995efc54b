/*
 * Runs an element's InitElement once, however often Init is called.
 */
#include "vuri/window/gui/GuiElement.h"

namespace Vuri {

void GuiElement::Init() {
    if (mIsInitialized) {
        return;
    }
    InitElement();
    mIsInitialized = true;
}

}  // namespace Vuri
