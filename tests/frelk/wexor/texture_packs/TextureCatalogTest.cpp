// The texture catalogue: a texture seen again at another address or in another format refreshes its entry
// (known by hash and size), and a pack association replaces the earlier one of the same texture.
#include <gtest/gtest.h>

#include <vector>

#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace {

using Frelk::Wexor::TextureCatalogEntry;
using Frelk::Wexor::TextureCatalogMaterialAssociation;
using Frelk::Wexor::TextureCatalogRuntime;

TEST(TextureCatalogTest, ObservingAgainRefreshesTheAddressAndFormatOfTheSameHashAndSize) {
    TextureCatalogRuntime catalog;
    catalog.Observe(0x20, 0x18000000, 16, 16, 0);
    catalog.Observe(0x10, 0x18001000, 8, 8, 12);
    catalog.Observe(0x20, 0x18002000, 16, 16, 3);  // moved and re-encoded
    catalog.Observe(0x20, 0x18003000, 32, 16, 3);  // another size: its own entry
    EXPECT_EQ(catalog.Snapshot(),
              (std::vector<TextureCatalogEntry>{
                  {0x10, 8, 8, 12, 0x18001000}, {0x20, 16, 16, 3, 0x18002000}, {0x20, 32, 16, 3, 0x18003000}}));
}

TEST(TextureCatalogTest, AMaterialAssociationReplacesTheEarlierOneOfTheTexture) {
    TextureCatalogRuntime catalog;
    catalog.AssociateMaterial(0x20, 16, 16, 0, 0xAAAA, false);
    catalog.AssociateMaterial(0x10, 8, 8, 12, 0xBBBB, true);
    catalog.AssociateMaterial(0x20, 16, 16, 0, 0xCCCC, true);
    EXPECT_EQ(catalog.Associations(), (std::vector<TextureCatalogMaterialAssociation>{
                                          {0x10, 8, 8, 12, 0xBBBB, true}, {0x20, 16, 16, 0, 0xCCCC, true}}));
    EXPECT_TRUE(catalog.Snapshot().empty()) << "associating is not observing";
}

}  // namespace
