#pragma once
// The order in which a renderer state reset drops the screen-sized resources of the effect passes. Each
// published scene surface is retired right after the passes that produce it and before the passes that
// read it, so no reader is left holding a surface whose images are gone. A template over the set of passes
// so that the order can be checked against recording stand-ins.
#include <cstddef>

namespace Frelk {

// `passes` names each pass as a member; `retireSurface(i)` retires the display effect graph's surface i
// (0..4) when it is published.
template <class Passes, class RetireSurface>
void InvalidatePicaScreenResources(Passes& passes, RetireSurface&& retireSurface) {
    passes.ambientOcclusion.InvalidateScreenResources();
    passes.cacao.InvalidateScreenResources();
    passes.mxao.InvalidateScreenResources();
    passes.sssr.InvalidateScreenResources();
    passes.brixelizerGi.InvalidateScreenResources();
    passes.screenSpaceGi.InvalidateScreenResources();
    passes.reflectionMaterialResolve.InvalidateScreenResources();
    passes.reflectionIbl.InvalidateProfile();  // the next use bakes the image-based lighting again
    passes.linearSceneColor.InvalidateScreenResources();
    passes.hiZDepthPyramid.InvalidateScreenResources();
    retireSurface(std::size_t{0});
    passes.hiZReflection.InvalidateScreenResources();
    retireSurface(std::size_t{1});
    passes.motionVectors.InvalidateScreenResources();
    retireSurface(std::size_t{2});
    passes.upscaler.InvalidateScreenResources();
    passes.upscalerGuide.InvalidateScreenResources();
    passes.nativeUiOverlay.InvalidateScreenResources();
    retireSurface(std::size_t{3});
    passes.sceneComposite.InvalidateScreenResources();
    passes.smaa.InvalidateScreenResources();
    passes.transientArena.InvalidateScreenResources();
    retireSurface(std::size_t{4});
    passes.taa.InvalidateScreenResources();
}

}  // namespace Frelk
