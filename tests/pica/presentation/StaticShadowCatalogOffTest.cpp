// The static shadow catalog switched off for the process: an entry of its own, since the switch is read
// once.

#include <gtest/gtest.h>

#include "runtime/pica/plan/StaticShadowActorCatalog.h"
#include "tests/pica/presentation/PresentationSchedulerFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test {
namespace {

// Runs with KESTROWE_STATIC_SHADOW_CATALOG=0ff: the switch reads only the first character.
TEST_F(PresentationSchedulerTest, CatalogSwitchedOffMarksNoStaticShadowActor) {
    WEXOR_REQUIRE_ISOLATED("pica_static_shadow_catalog_off");
    EXPECT_FALSE(WexorNativeGame::StaticShadowActorCatalogEnabled());
    SyntheticWork work = SyntheticWork{}.Draws({1});
    work.plans[0].nativeActorGeometry = true;
    work.plans[0].nativeActorIdentity = std::uint64_t{57} << 32;
    ASSERT_TRUE(Run(work)) << error;
    ASSERT_EQ(backend.published_sequences.at(0).draws.size(), 1u);
    EXPECT_FALSE(backend.published_sequences[0].draws[0].staticShadowActor);
    EXPECT_FALSE(backend.draws.at(0).staticShadowActor);
}

}  // namespace
}  // namespace wexor::test
