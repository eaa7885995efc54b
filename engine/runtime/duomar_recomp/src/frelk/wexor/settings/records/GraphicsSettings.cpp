/*
 * Moves a settings record so that the source's texture directories and its grass and reflection
 * lists end up empty. Other members of the source may keep their old values.
 */
#include "frelk/wexor/settings/records/GraphicsSettings.h"

#include <utility>

namespace Frelk::Wexor {

// A new member needs an entry here: one left out would silently take its default instead of the
// source's value.
GraphicsSettings::GraphicsSettings(GraphicsSettings&& other) noexcept
    : Preset(other.Preset),
      Window(other.Window),
      Output(other.Output),
      RenderScale(other.RenderScale),
      AA(other.AA),
      FrameRate(other.FrameRate),
      Presentation(other.Presentation),
      Camera(other.Camera),
      Grass(std::move(other.Grass)),
      GrassSavedPreset(std::move(other.GrassSavedPreset)),
      Effects(std::move(other.Effects)),
      TexturePacks(std::move(other.TexturePacks)) {
    // A moved-from string is only "valid but unspecified"; the lists are empty after a move already.
    other.TexturePacks.Vavare.LoadDirectory.clear();
    other.TexturePacks.Vavare.DumpDirectory.clear();
    other.Grass.Sources.clear();
    other.Grass.Masks.clear();
    other.GrassSavedPreset.Sources.clear();
    other.GrassSavedPreset.Masks.clear();
    other.Effects.Reflections.Materials.clear();
}

}  // namespace Frelk::Wexor
