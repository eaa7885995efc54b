// The shadow pass's side of the caster stability trace: one observation per execution of the frame's
// native casters (room shells never), and the pending lines when the pass goes away. Everything goes to
// standard error; nothing here changes what is rendered.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "frelk/wexor/passes/shadows/NriDirectionalShadowPassImpl.h"
#include "frelk/wexor/passes/shadows/ShadowKeyHash.h"

namespace Frelk::Wexor {

namespace {

void PrintTraceLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace

void NriDirectionalShadowPass::Impl::SampleCasterTrace(const NriDirectionalShadowExecuteDesc& desc) {
    const std::uint64_t target =
        ShadowKeyValue(ShadowKeyValue(kShadowKeyBasis, desc.targetKey.identity, 8), desc.targetKey.value, 4);
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    if (!casterTrace) {
        casterTrace = std::make_unique<ShadowCasterStabilityTrace>(
            CasterTraceWarmup(std::getenv("KESTROWE_SHADOW_CASTER_TRACE_WARMUP")));
    }
    const bool world = CasterTraceWorldRequested();
    traceSamples.clear();
    for (std::size_t i = 0; i < casters.size() && i < casterRecords.size(); ++i) {
        const RendererDuomar::PicaResolvedDrawRecord* record = casters[i].record;
        if (record == nullptr) {
            continue;  // a room shell
        }
        const RendererDuomar::VirtualShadowCaster& stored = record->shadowCaster;
        if (stored.objectIdentity == 0 && !world) {
            continue;
        }
        const RendererDuomar::PicaTemporalIdentity& identity = record->temporalIdentity;
        ShadowCasterTraceSample sample;
        sample.owner = stored.objectIdentity;
        // The owner-lifetime word and the third identity word are both the temporal lifetime: draws of one
        // owner group by it, and so do the ownerless draws of the world.
        sample.lifetime = identity.lifetime;
        // The three identity words are the ones a draw needs to have a history: instance, part, lifetime.
        std::uint64_t drawIdentity = kShadowKeyBasis;
        for (const std::uint64_t word : {identity.instance, identity.part, identity.lifetime}) {
            drawIdentity = ShadowKeyValue(drawIdentity, word, 8);
        }
        sample.drawIdentity = drawIdentity;
        sample.contentIdentity = casterRecords[i].contentIdentity;
        sample.geometryVersion = record->geometryContentVersion;
        sample.poseKey = stored.geometryKey;
        sample.buildKind = stored.buildKind;
        sample.dynamic = stored.dynamic ? 1 : 0;
        sample.promoted = record->shadowCasterPromoted ? 1 : 0;
        traceSamples.push_back(sample);
    }
    traceLines.clear();
    casterTrace->Observe(target, desc.frameIndex, now, traceSamples, traceLines);
    PrintTraceLines(traceLines);
}

void NriDirectionalShadowPass::Impl::FlushCasterTrace() {
    if (!casterTrace) {
        return;
    }
    traceLines.clear();
    casterTrace->Flush(traceLines);
    PrintTraceLines(traceLines);
    std::fflush(stderr);
}

}  // namespace Frelk::Wexor
