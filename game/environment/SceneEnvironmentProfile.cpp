/*
 * Builds the base profile from the header's member defaults plus a few assignments, so changing
 * the default of an unassigned member, such as fogStrength, changes this profile too.
 */
#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

SceneEnvironmentProfile BaseSceneEnvironmentProfile() {
    SceneEnvironmentProfile profile;
    profile.enabled = true;
    profile.preserveSceneBrightness = false;
    profile.nativeAmbientStrength = 0.6f;
    profile.ambientIntensity = 0.0f;
    profile.keyLightDirection = KeyLightDirection::SceneMain;
    profile.rimLight.enabled = true;
    profile.shadowCasterFaces = ShadowCasterFaces::InteriorShells;
    return profile;
}

}  // namespace WexorNativeGame
