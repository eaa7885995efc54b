#include "frelk/wexor/settings_panel/VavareTexturePackPanel.h"

namespace Frelk::Wexor {

bool DrawVavareTexturePackPanel(VavareTexturePackSettings&, VavareTexturePackPanelState&) {
    return false;
}

}  // namespace Frelk::Wexor
