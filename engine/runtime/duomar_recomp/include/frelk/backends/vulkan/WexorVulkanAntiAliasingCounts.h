#pragma once
// What the display effect graph's anti-aliasing, upscaling and UI overlay did over the run: how often each
// pass produced its picture or failed, the upscalers' input and output extents of the last dispatch, the
// guide preparations and who owned the upscaled image. Plain counters, render thread only.
#include <cstdint>

namespace Frelk {

struct WexorVulkanAntiAliasingCounts {
    std::uint64_t temporalAa = 0;
    std::uint64_t fsrRuns = 0;
    std::uint64_t fsrFailures = 0;
    std::uint64_t fsrResets = 0;
    std::uint64_t dlssRuns = 0;
    std::uint64_t ngxFrames = 0;
    std::uint64_t nisRuns = 0;
    std::uint64_t nisFailures = 0;
    std::uint64_t upscalerOwnershipReports = 0;
    std::uint64_t upscalerOutputsOwnedByNri = 0;
    std::uint64_t guidePreparations = 0;
    std::uint64_t guideResamples = 0;
    std::uint64_t smaa = 0;
    std::uint64_t uiOverlays = 0;
    std::uint32_t lastInputWidth = 0;
    std::uint32_t lastInputHeight = 0;
    std::uint32_t lastOutputWidth = 0;
    std::uint32_t lastOutputHeight = 0;

    void RecordTemporalAa() { ++temporalAa; }
    void RecordFsrUpscale(bool ran, bool reset, std::uint32_t inputWidth, std::uint32_t inputHeight,
                          std::uint32_t outputWidth, std::uint32_t outputHeight) {
        ++(ran ? fsrRuns : fsrFailures);
        fsrResets += ran && reset ? 1 : 0;
        Extents(inputWidth, inputHeight, outputWidth, outputHeight);
    }
    void RecordDlssUpscale(std::uint32_t inputWidth, std::uint32_t inputHeight, std::uint32_t outputWidth,
                           std::uint32_t outputHeight) {
        ++dlssRuns;
        Extents(inputWidth, inputHeight, outputWidth, outputHeight);
    }
    // The frame record of the other API's NGX path: on Vulkan every value is false or 0, only counted.
    void RecordD3d12NgxFrame(bool, bool, std::uint32_t) { ++ngxFrames; }
    void RecordNisUpscale(bool ran, std::uint32_t inputWidth, std::uint32_t inputHeight, std::uint32_t outputWidth,
                          std::uint32_t outputHeight) {
        ++(ran ? nisRuns : nisFailures);
        Extents(inputWidth, inputHeight, outputWidth, outputHeight);
    }
    void RecordUpscalerOutputOwnership(bool ownedByNri) {
        ++upscalerOwnershipReports;
        upscalerOutputsOwnedByNri += ownedByNri ? 1 : 0;
    }
    void RecordUpscalerGuides(bool needsResample, std::uint32_t, std::uint32_t) {
        ++guidePreparations;
        guideResamples += needsResample ? 1 : 0;
    }
    void RecordSmaa1x() { ++smaa; }
    void RecordNativeUiOverlay() { ++uiOverlays; }

private:
    void Extents(std::uint32_t inputWidth, std::uint32_t inputHeight, std::uint32_t outputWidth,
                 std::uint32_t outputHeight) {
        lastInputWidth = inputWidth;
        lastInputHeight = inputHeight;
        lastOutputWidth = outputWidth;
        lastOutputHeight = outputHeight;
    }
};

}  // namespace Frelk
