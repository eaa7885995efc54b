// The fixture's fill and read-back of single mips, which every pass test's reference comparison relies on.
#include <gtest/gtest.h>

#include <vector>

#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

class PassLavapipeFixture : public PassLavapipeTest {};

TEST_F(PassLavapipeFixture, EachMipOfAFloatImageRoundTrips) {
    const auto image = Image(5, 3, VK_FORMAT_R32_SFLOAT, 3);
    ASSERT_NE(image.image, VK_NULL_HANDLE);
    const std::vector<float> mip0 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const std::vector<float> mip1 = {-1, -2};
    const std::vector<float> mip2 = {0.25f};
    Fill(image.image, mip0.data(), 5, 3, 4, ResourceAccess::Undefined, ResourceAccess::ShaderRead, 0);
    Fill(image.image, mip1.data(), 2, 1, 4, ResourceAccess::Undefined, ResourceAccess::ShaderRead, 1);
    Fill(image.image, mip2.data(), 1, 1, 4, ResourceAccess::Undefined, ResourceAccess::ShaderRead, 2);
    EXPECT_EQ(Floats(Read(image.image, ResourceAccess::ShaderRead, 5, 3, 4, 0)), mip0);
    EXPECT_EQ(Floats(Read(image.image, ResourceAccess::ShaderRead, 2, 1, 4, 1)), mip1);
    EXPECT_EQ(Floats(Read(image.image, ResourceAccess::ShaderRead, 1, 1, 4, 2)), mip2);
    Submit();  // the read left a barrier recorded on the image
    context.DestroyOwnedTexture(image.image);
}

}  // namespace
}  // namespace wexor::test
