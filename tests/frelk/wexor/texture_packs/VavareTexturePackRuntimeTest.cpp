// The texture-pack runtime's renderer requests: Disabled before any configuration, the installed test
// script's answers in place of the runtime's, and the empty script that takes them away again.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace {

using namespace Wexor::Renderer;

// These tests use a runtime that is never configured, or no runtime at all. An installed script
// takes over texture lookups, polls and material lookups, and installing an empty one brings back
// the Disabled answers; this test does so for textures, the next for materials. The later tests
// need no script: one reports failed uploads straight to the runtime, the other checks the slots
// and the identity of a material by itself.
TEST(VavareTexturePackRuntimeTest, RendererRequestsAnswerDisabledUnlessAScriptAnswers) {
    VavareTexturePackRuntime runtime;
    const std::vector<std::uint8_t> encoded(32, 1);
    const std::vector<std::uint8_t> decoded(64, 2);
    VavareTextureRequest request;
    request.width = 4;
    request.height = 4;
    request.format = 12;
    request.native = encoded;
    request.rgba8 = decoded;
    VavareTextureResolveResult none = runtime.ResolveOrQueue(request);
    EXPECT_EQ(none.status, VavareResolveStatus::Disabled);
    EXPECT_EQ(none.hash, 0u);
    EXPECT_FALSE(none.hashValid);
    EXPECT_EQ(none.replacement, nullptr);
    EXPECT_EQ(runtime.PollQueued(0x55).status, VavareResolveStatus::Disabled);

    std::size_t seenEncoded = 0;
    VavareTexturePackScript script;
    script.resolve = [&](const VavareTextureRequest& asked) {
        seenEncoded = asked.native.size();
        VavareTextureResolveResult queued;
        queued.status = VavareResolveStatus::Pending;
        queued.hash = 0x55;
        return queued;
    };
    script.poll = [](std::uint64_t packHash) {
        VavareTextureResolveResult ready;
        ready.status = VavareResolveStatus::Ready;
        ready.hash = packHash;
        ready.hashValid = true;
        ready.replacement = std::make_shared<const VavareTextureReplacement>(
            VavareTextureReplacement{4, 4, 0, 0x77, 3, std::make_shared<const std::vector<std::uint8_t>>(64, 9), {}});
        return ready;
    };
    runtime.InstallScript(script);
    EXPECT_EQ(runtime.ResolveOrQueue(request).status, VavareResolveStatus::Pending);
    EXPECT_EQ(seenEncoded, 32u);
    const VavareTextureResolveResult ready = runtime.PollQueued(0x55);
    EXPECT_EQ(ready.status, VavareResolveStatus::Ready);
    ASSERT_NE(ready.replacement, nullptr);
    EXPECT_EQ(ready.replacement->contentHash, 0x77u);
    EXPECT_EQ(ready.replacement->generation, 3u);
    EXPECT_EQ(ready.replacement->pixels->size(), 64u);
    EXPECT_TRUE(ready.hashValid);

    runtime.InstallScript({});
    EXPECT_EQ(runtime.ResolveOrQueue(request).status, VavareResolveStatus::Disabled);
    EXPECT_EQ(runtime.PollQueued(0x55).status, VavareResolveStatus::Disabled);
}

// A material script returns only a pointer, and the runtime builds the answer around it: a
// material that is found becomes Ready.
TEST(VavareTexturePackRuntimeTest, MaterialRequestsAnswerDisabledUnlessAScriptAnswers) {
    VavareTexturePackRuntime runtime;
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(0xAB, 0).status, VavareResolveStatus::Disabled);
    // The script holds a reference to this variable, so it must live for as long as the script is
    // installed.
    std::uint64_t seenGeneration = 0;
    VavareTexturePackScript script;
    script.material = [&](std::uint64_t hash, std::uint64_t generation) -> std::shared_ptr<const VavarePbrMaterial> {
        seenGeneration = generation;
        if (hash != 0xAB) {
            return nullptr;
        }
        auto material = std::make_shared<VavarePbrMaterial>();
        material->hash = hash;
        material->targetUnit = 1;
        return material;
    };
    runtime.InstallScript(script);
    const VavareMaterialResolveResult found = runtime.ResolveMaterialOrQueue(0xAB, 6);
    EXPECT_EQ(found.status, VavareResolveStatus::Ready);
    const std::shared_ptr<const VavarePbrMaterial> material = found.material;
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->targetUnit, 1u);
    // The generation arrives as the caller gave it. The runtime was never configured, and yet 6 is
    // accepted and not turned away as stale.
    EXPECT_EQ(seenGeneration, 6u);
    // The script returns null for a hash other than 0xAB, and the answer then carries no material.
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(0xCD, 6).material, nullptr);
    EXPECT_EQ(VavarePbrMaterial{}.targetUnit, 255u) << "a material targets any unit unless it names one";
    runtime.InstallScript({});
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(0xAB, 6).status, VavareResolveStatus::Disabled);
}

}  // namespace

namespace {

// What the settings panel shows of material uploads: how many materials failed and the last message.
TEST(VavareTexturePackRuntimeTest, MaterialUploadFailuresOfTheCurrentGenerationAreCountedAndShown) {
    using namespace Wexor::Renderer;
    VavareTexturePackRuntime runtime;
    EXPECT_EQ(runtime.Snapshot().failedMaterials, 0u);
    EXPECT_EQ(runtime.Snapshot().lastError, "");
    // Reports need neither a script nor a loaded material, only the current generation, which is
    // why it is read afresh for each call.
    runtime.ReportMaterialUploadFailure(0xAB, runtime.Generation(), "PBR material 00000000000000AB: first");
    runtime.ReportMaterialUploadFailure(0xCD, runtime.Generation(), "PBR material 00000000000000CD: second");
    // One generation ahead of the current one. If it were accepted, the last error would end in
    // "again".
    runtime.ReportMaterialUploadFailure(0xAB, runtime.Generation() + 1, "PBR material 00000000000000AB: again");
    const VavareTexturePackStatus status = runtime.Snapshot();
    // Counts the materials 0xAB and 0xCD, one report each.
    EXPECT_EQ(status.failedMaterials, 2u);
    EXPECT_EQ(status.lastError, "PBR material 00000000000000CD: second") << "a report of another generation is ignored";
}

// Every image gets its own content hash, so the hash that Image returns tells which slot it came
// from.
TEST(VavareTexturePackRuntimeTest, AMaterialsSlotsAreItsFourMapsThenItsBaseColour) {
    using namespace Wexor::Renderer;
    VavarePbrMaterial material;
    for (std::size_t i = 0; i < material.maps.size(); ++i) {
        // Slot i gets content hash i + 1: the normal map in slot 0 has 1 and the height map in
        // slot 3 has 4.
        material.maps[i] =
            std::make_shared<const VavareTextureReplacement>(VavareTextureReplacement{1, 1, 0, i + 1, 0, nullptr});
    }
    // An empty slot must come back as null and not fall through to another image.
    material.maps[VavarePbrMaterial::kEmissive] = nullptr;
    // The base colour is a member of its own outside `maps`, but Image reaches it by index like
    // the others.
    material.baseColor =
        std::make_shared<const VavareTextureReplacement>(VavareTextureReplacement{1, 1, 0, 9, 0, nullptr});
    EXPECT_EQ(material.Image(VavarePbrMaterial::kNormal)->contentHash, 1u);
    EXPECT_EQ(material.Image(VavarePbrMaterial::kHeight)->contentHash, 4u);
    EXPECT_EQ(material.Image(VavarePbrMaterial::kEmissive), nullptr);
    EXPECT_EQ(material.Image(VavarePbrMaterial::kBaseColor)->contentHash, 9u);

    // The copy shares the same image pointers, so only the fields changed below can make the two
    // differ.
    VavarePbrMaterial other = material;
    other.generation = 7;  // another revision of the same material
    EXPECT_TRUE(material.SameIdentity(other));
    // The hash kind is part of the identity, unlike the generation: the same number under the
    // other kind of hash names a different material.
    other.newHash = true;
    EXPECT_FALSE(material.SameIdentity(other));
}

}  // namespace
