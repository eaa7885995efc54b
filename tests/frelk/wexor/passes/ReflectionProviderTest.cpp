// The reflection provider per mode and availability, and the CPU form of the split-sum BRDF table where its
// value is known in closed form.
#include "frelk/wexor/passes/ReflectionProvider.h"

#include <cmath>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/ReflectionIblPass.h"

namespace {

using Frelk::Wexor::ReflectionMode;
using Frelk::Wexor::ReflectionProvider;
using Frelk::Wexor::ReflectionProviderAvailability;
using Frelk::Wexor::SelectReflectionProvider;

ReflectionProviderAvailability Everything() {
    return {true, true, true, true, true, true};
}

TEST(ReflectionProviderTest, ModeAndAvailabilityChooseTheProvider) {
    struct Case {
        const char* name;
        ReflectionMode mode;
        ReflectionProviderAvailability availability;
        ReflectionProvider expected;
    };
    const auto without = [](bool ReflectionProviderAvailability::*field, bool hiz = true) {
        ReflectionProviderAvailability availability = Everything();
        availability.*field = false;
        availability.hiz_usable = hiz;
        return availability;
    };
    using A = ReflectionProviderAvailability;
    for (const Case& c : {
             Case{"off", ReflectionMode::Off, Everything(), ReflectionProvider::None},
             Case{"SSSR with everything", ReflectionMode::FidelityFXSSSR, Everything(),
                  ReflectionProvider::FidelityFxSssr},
             Case{"SSSR without Hi-Z still runs", ReflectionMode::FidelityFXSSSR, without(&A::hiz_usable, false),
                  ReflectionProvider::FidelityFxSssr},
             Case{"SSSR without linear colour", ReflectionMode::FidelityFXSSSR, without(&A::linear_color_available),
                  ReflectionProvider::HiZ},
             Case{"SSSR without linear colour or Hi-Z", ReflectionMode::FidelityFXSSSR,
                  without(&A::linear_color_available, false), ReflectionProvider::None},
             Case{"SSSR without the chain", ReflectionMode::FidelityFXSSSR, without(&A::sssr_chain_available),
                  ReflectionProvider::HiZ},
             Case{"SSSR without motion vectors", ReflectionMode::FidelityFXSSSR, without(&A::motion_vectors_available),
                  ReflectionProvider::HiZ},
             Case{"SSSR without temporal metadata", ReflectionMode::FidelityFXSSSR,
                  without(&A::temporal_metadata_available), ReflectionProvider::HiZ},
             Case{"SSSR on W-buffer depth", ReflectionMode::FidelityFXSSSR, without(&A::depth_supported),
                  ReflectionProvider::HiZ},
             Case{"Hi-Z usable", ReflectionMode::HiZ, Everything(), ReflectionProvider::HiZ},
             Case{"Hi-Z unusable whatever the SSSR flags", ReflectionMode::HiZ, without(&A::hiz_usable, false),
                  ReflectionProvider::None},
             Case{"an unknown mode takes Hi-Z", static_cast<ReflectionMode>(7), Everything(), ReflectionProvider::HiZ},
         }) {
        EXPECT_EQ(SelectReflectionProvider(c.mode, c.availability), c.expected) << c.name;
    }
}

TEST(ReflectionIblBrdfTest, CpuIntegralAgreesWithClosedForms) {
    // A mirror reflects along the normal's reflection: visibility 1, so the terms are 1 - Fc and Fc with
    // Fc = (1 - n·v)^5.
    for (const float nDotV : {0.05f, 0.3f, 0.7f, 1.0f}) {
        const auto [scale, bias] = Frelk::Wexor::IntegrateReflectionBrdf(nDotV, 0.0f, 64);
        const float fresnel = std::pow(1.0f - nDotV, 5.0f);
        EXPECT_NEAR(scale, 1.0f - fresnel, 1e-5f) << nDotV;
        EXPECT_NEAR(bias, fresnel, 1e-5f) << nDotV;
    }
    // Rough surfaces lose energy; no texel exceeds 1, and the terms only fall with roughness at normal view.
    float previous = 2.0f;
    for (const float roughness : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const auto [scale, bias] = Frelk::Wexor::IntegrateReflectionBrdf(1.0f, roughness, 256);
        EXPECT_GE(scale, 0.0f);
        EXPECT_GE(bias, 0.0f);
        EXPECT_LE(scale + bias, 1.0f + 1e-5f) << roughness;
        EXPECT_LT(scale + bias, previous) << roughness;
        previous = scale + bias;
    }
    // Inputs are clamped: n·v 0 is 0.0001, roughness outside 0..1 the nearest end, sample count 0 one sample.
    EXPECT_EQ(Frelk::Wexor::IntegrateReflectionBrdf(-1.0f, 2.0f, 16),
              Frelk::Wexor::IntegrateReflectionBrdf(0.0001f, 1.0f, 16));
    EXPECT_EQ(Frelk::Wexor::IntegrateReflectionBrdf(0.5f, 0.5f, 0),
              Frelk::Wexor::IntegrateReflectionBrdf(0.5f, 0.5f, 1));
}

}  // namespace
