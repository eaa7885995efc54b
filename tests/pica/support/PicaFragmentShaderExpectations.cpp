/*
 * Compares two generated fragment shaders member by member with non-fatal GoogleTest expectations,
 * so one call reports every difference instead of stopping at the first. A member added to the
 * generated record goes unchecked until it gets a line here.
 */
#include "tests/pica/support/PicaFragmentShaderExpectations.h"

#include <cstring>

#include <gtest/gtest.h>

namespace wexor::test {

void ExpectSameFragmentShader(const WexorNativeGame::WexorPicaGeneratedFragmentShader& a,
                              const WexorNativeGame::WexorPicaGeneratedFragmentShader& b) {
    EXPECT_EQ(a.state_key, b.state_key);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.source_identity, b.source_identity);
    EXPECT_EQ(a.interface_version, b.interface_version);
    EXPECT_EQ(a.text_size, b.text_size);
    EXPECT_EQ(a.main_declaration_offset, b.main_declaration_offset);
    EXPECT_EQ(a.main_body_offset, b.main_body_offset);
    EXPECT_EQ(a.lighting_extension_offset, b.lighting_extension_offset);
    EXPECT_EQ(a.alpha_test_end_offset, b.alpha_test_end_offset);
    EXPECT_EQ(a.fog_end_offset, b.fog_end_offset);
    EXPECT_EQ(a.output_end_offset, b.output_end_offset);
    EXPECT_EQ(a.combiner_end_offset, b.combiner_end_offset);
    EXPECT_EQ(a.feature_flags, b.feature_flags);
    EXPECT_EQ(a.texture_mask, b.texture_mask);
    EXPECT_EQ(a.texture_inputs, b.texture_inputs);
    // By members: the room between them holds no value, and a plan built where it lies keeps what was there.
    EXPECT_TRUE(a.output_contract == b.output_contract);
    // A comparison of raw bytes, stricter than one by value: 0.0 and -0.0 differ, while NaNs with
    // equal bits match. Any padding in the uniform record counts too, so both records need it
    // filled alike.
    EXPECT_EQ(std::memcmp(&a.uniforms.Get(), &b.uniforms.Get(), sizeof(a.uniforms.Get())), 0);
}

}  // namespace wexor::test
