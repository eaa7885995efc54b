// The DSP driver's state document: capture and the all-or-nothing restore.

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/dsp/NativeA32DspHleImpl.h"
#include "runtime/services/dsp/StateJson.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

// RestoreState compares this before reading anything else, so changing the text makes it reject
// every document captured earlier.
constexpr const char* kSchema = "wexor_native_dsp_hle_v1";

}  // namespace

// The physical map is fixed at construction but is stored so that a restore can check it. Voices
// are written in id order, which is how RestoreState matches them. The working copies and mixes
// are left out because each frame refills what it uses of them.
nlohmann::json NativeA32DspHle::CaptureState() const {
    nlohmann::json regions = nlohmann::json::array();
    for (const NativeA32DspPhysicalRegion& region : impl->physical_regions) {
        regions.push_back({
            {"physical_address", region.physical_address},
            {"virtual_address", region.virtual_address},
            {"size", region.size},
        });
    }
    nlohmann::json sources = nlohmann::json::array();
    for (const AudioCore::HLE::Source& source : impl->sources) {
        sources.push_back(source.CaptureState());
    }
    return {
        {"schema", kSchema},
        {"physical_regions", std::move(regions)},
        {"sources", std::move(sources)},
        {"mixers", impl->mixers.CaptureState()},
    };
}

// Returning false leaves the live voices and mixers as they were. The checks run from cheap to
// costly: schema, counts, physical map, then each voice and the mixers.
bool NativeA32DspHle::RestoreState(const nlohmann::json& document, std::string* error) {
    using AudioCore::StateJson::Member;
    using AudioCore::StateJson::ReadInteger;

    if (!AudioCore::StateJson::HasSchema(document, kSchema)) {
        Fail(error, "invalid native DSP HLE state schema");
        return false;
    }
    try {
        const nlohmann::json& regions = Member(document, "physical_regions");
        const nlohmann::json& sources = Member(document, "sources");
        // The counts are settled first, so the loops below can index both arrays without going
        // past their ends.
        if (!regions.is_array() || regions.size() != impl->physical_regions.size() || !sources.is_array() ||
            sources.size() != AudioCore::HLE::kDspSourceCount) {
            Fail(error, "native DSP HLE state layout mismatch");
            return false;
        }
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const nlohmann::json& entry = regions[i];
            const NativeA32DspPhysicalRegion region{
                ReadInteger<std::uint32_t>(Member(entry, "physical_address", "physical_regions.physical_address"),
                                           "physical_regions.physical_address"),
                ReadInteger<std::uint32_t>(Member(entry, "virtual_address", "physical_regions.virtual_address"),
                                           "physical_regions.virtual_address"),
                ReadInteger<std::uint64_t>(Member(entry, "size", "physical_regions.size"), "physical_regions.size"),
            };
            // Voices keep physical addresses in their state, so the same map has to be in place
            // for them to find the same samples. Entries must match in order and in all three
            // fields; an equal physical base with a different guest address is refused.
            if (region != impl->physical_regions[i]) {
                Fail(error, "native DSP HLE physical-memory layout mismatch");
                return false;
            }
        }

        // The replacement is built beside the live state and swapped in only when all of it was read.
        std::vector<AudioCore::HLE::Source> restored_sources = impl->MakeSources();
        // Entry i goes into the voice with id i. These voices come from MakeSources, so they
        // already carry this driver's resolver, which the document cannot supply.
        for (std::size_t i = 0; i < restored_sources.size(); ++i) {
            std::string message;
            if (!restored_sources[i].RestoreState(sources[i], &message)) {
                Fail(error, std::move(message));
                return false;
            }
        }
        auto restored_mixers = std::make_unique<AudioCore::HLE::Mixers>();
        restored_mixers->Reset();
        std::string message;
        // The mixers are looked up only after all voices have been read, yet a missing member
        // still changes nothing, because the live state is replaced further down.
        if (!restored_mixers->RestoreState(Member(document, "mixers"), &message)) {
            Fail(error, std::move(message));
            return false;
        }

        // Nothing after this point reads the document, so a malformed one can no longer leave
        // voices and mixers from different states. The moved voices stay bound to this same Impl.
        impl->sources = std::move(restored_sources);
        impl->mixers = *restored_mixers;
        // Until the next frame attaches its access, the restored voices resolve no sample data.
        impl->active_access = nullptr;
        return true;
    } catch (const std::exception& e) {
        // A malformed document that throws while being read ends as a false return with a message,
        // and the half-built replacement is discarded on the way out.
        Fail(error, std::string("invalid native DSP HLE state: ") + e.what());
    } catch (...) {
        Fail(error, "invalid native DSP HLE state: unknown error");
    }
    return false;
}

}  // namespace WexorNativeGame
