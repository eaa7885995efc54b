#pragma once
// The tuning of the diffuse GI temporal stage: how fast the history follows the current sample, when a
// real change of light raises the blend weight, and which geometry counts as the same surface across
// frames. The defaults are the pass defaults. Validation returns a static text, empty when valid, else the
// first failing rule's message; a NaN fails every rule it reaches.
#include <cstdint>

namespace Frelk::Renderer::DiffuseGi {

struct TemporalSettings {
    bool enabled = true;      // off makes every frame a reset
    bool reconstruct = true;  // the window mean as the current sample; honoured only with tileLog2 above 0
    std::uint32_t tileLog2 = 2;
    double alphaMin = 0.03125;
    double varianceFrames = 4.0;
    double changeLow = 3.0;
    double changeHigh = 6.0;
    double changeFloorJ = 0.02;  // times the larger luminance
    double changeFloorA = 0.01;  // absolute
    double planeSine = 0.05;
    double planeDepth = 0.001;
    double normalCos = 0.9;
    double movingFlow = 0.25;  // pixels
    double movingDepth = 0.05;
    double movingConfidence = 0.25;
    std::uint8_t exposureReset = 0;   // 1: any pre-exposure change resets; else the history is rescaled
    std::uint32_t workerThreads = 1;  // CPU reference only
    bool shadingNormals = false;
    double hardEdgeRatio = 0.5;
};

const char* ValidateTemporalSettings(const TemporalSettings& settings);

}  // namespace Frelk::Renderer::DiffuseGi
