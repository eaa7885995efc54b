// Names of the composition domains, layers and provenances.

#include "runtime/pica/frontend/WexorPicaComposition.h"

namespace WexorNativeGame {

// Returns a string literal, so the pointer stays valid and must not be freed. Unknown and any
// unlisted value give "unknown", never null.
const char* WexorPicaCompositionDomainName(WexorPicaCompositionDomain domain) {
    switch (domain) {
        case WexorPicaCompositionDomain::Scene:
            return "scene";
        case WexorPicaCompositionDomain::Ui:
            return "ui";
        default:
            return "unknown";
    }
}

// The Ui layer yields the same text as the Ui domain, so a reader of the output has to know which
// of the two it was given.
const char* WexorPicaCompositionLayerName(WexorPicaCompositionLayer layer) {
    switch (layer) {
        case WexorPicaCompositionLayer::OpaqueWorld:
            return "opaque_world";
        case WexorPicaCompositionLayer::TransparentWorld:
            return "transparent_world";
        case WexorPicaCompositionLayer::Atmosphere:
            return "atmosphere";
        case WexorPicaCompositionLayer::Ui:
            return "ui";
        default:
            return "unknown";
    }
}

// The text does not follow the enumerator names: ModelDrawPass gives "native_qmd_draw_pass". Code
// that matches on these strings must use the literals below.
const char* WexorPicaCompositionProvenanceName(WexorPicaCompositionProvenance provenance) {
    switch (provenance) {
        case WexorPicaCompositionProvenance::ModelDrawPass:
            return "native_qmd_draw_pass";
        case WexorPicaCompositionProvenance::ControlFlow:
            return "native_control_flow";
        case WexorPicaCompositionProvenance::UiLifecycle:
            return "native_ui_lifecycle";
        default:
            return "unknown";
    }
}

}  // namespace WexorNativeGame
