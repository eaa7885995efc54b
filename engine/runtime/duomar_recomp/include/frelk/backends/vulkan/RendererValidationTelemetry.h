#pragma once
// Counts the validation messages of the renderer by source (the Vulkan layer, NRI) and severity, for
// the diagnostics. Record may be called from any thread (validation callbacks run where the driver
// calls them); the enable flags are written during initialisation only. A message is counted whether
// or not its source is enabled.
#include <array>
#include <atomic>
#include <cstdint>

namespace Frelk::Wexor {

enum class RendererValidationSource : std::uint8_t { Vulkan = 0, Nri = 1 };
enum class RendererValidationSeverity : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

struct RendererValidationSnapshot {
    bool vulkanEnabled = false;
    bool nriEnabled = false;
    std::uint64_t vulkanInfo = 0;
    std::uint64_t vulkanWarning = 0;
    std::uint64_t vulkanError = 0;
    std::uint64_t nriInfo = 0;
    std::uint64_t nriWarning = 0;
    std::uint64_t nriError = 0;

    bool operator==(const RendererValidationSnapshot&) const = default;
};

class RendererValidationTelemetry {
public:
    // Any source other than Vulkan is NRI; any severity other than warning and error is info, so a
    // value out of range from a callback is still counted.
    void SetEnabled(RendererValidationSource source, bool enabled);
    void Record(RendererValidationSource source, RendererValidationSeverity severity);
    void Reset();
    RendererValidationSnapshot Snapshot() const;

private:
    static std::size_t CounterIndex(RendererValidationSource source, RendererValidationSeverity severity);

    bool vulkanEnabled_ = false;
    bool nriEnabled_ = false;
    // Vulkan info, warning, error, then NRI info, warning, error.
    std::array<std::atomic<std::uint64_t>, 6> counters_{};
};

}  // namespace Frelk::Wexor
