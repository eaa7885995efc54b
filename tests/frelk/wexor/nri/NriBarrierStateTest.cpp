// The access table that turns a resource access into an NRI barrier side, and how a caller's extra
// stages merge into the side before.
#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriInteropContext.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriBarrierState;
using Frelk::Wexor::NriBarrierStateBefore;
using Frelk::Wexor::ResourceAccess;
namespace Access = ::nri::Access;
namespace Stage = ::nri::Stage;

// Both shader rows, ShaderRead and ShaderStorage, expect exactly this union, so a mapping that
// gains or loses one of the three stages fails in both places.
constexpr ::nri::StageBits kShaders = Stage::VERTEX_SHADER | Stage::FRAGMENT_SHADER | Stage::COMPUTE_SHADER;

// The stages column also fixes how a known access without work differs from an unknown value:
// Undefined and Present expect NONE, while the two cast numbers expect ALL, so an unrecognised
// access waits for everything instead of nothing.
TEST(NriBarrierState, EveryAccessMapsToItsAccessLayoutAndStages) {
    struct Case {
        ResourceAccess access;
        ::nri::AccessBits bits;
        ::nri::Layout layout;
        ::nri::StageBits stages;
    };
    const Case cases[] = {
        {ResourceAccess::Undefined, Access::NONE, ::nri::Layout::UNDEFINED, Stage::NONE},
        {ResourceAccess::ColorAttachment, Access::COLOR_ATTACHMENT_READ | Access::COLOR_ATTACHMENT_WRITE,
         ::nri::Layout::COLOR_ATTACHMENT, Stage::COLOR_ATTACHMENT},
        {ResourceAccess::DepthStencilAttachment,
         Access::DEPTH_STENCIL_ATTACHMENT_READ | Access::DEPTH_STENCIL_ATTACHMENT_WRITE,
         ::nri::Layout::DEPTH_STENCIL_ATTACHMENT, Stage::DEPTH_STENCIL_ATTACHMENT},
        {ResourceAccess::ShaderRead, Access::SHADER_RESOURCE, ::nri::Layout::SHADER_RESOURCE, kShaders},
        {ResourceAccess::ComputeStorage, Access::SHADER_RESOURCE_STORAGE, ::nri::Layout::SHADER_RESOURCE_STORAGE,
         Stage::COMPUTE_SHADER},
        {ResourceAccess::CopySource, Access::COPY_SOURCE, ::nri::Layout::COPY_SOURCE, Stage::COPY},
        {ResourceAccess::CopyDestination, Access::COPY_DESTINATION, ::nri::Layout::COPY_DESTINATION, Stage::COPY},
        {ResourceAccess::StorageClear, Access::CLEAR_STORAGE, ::nri::Layout::SHADER_RESOURCE_STORAGE,
         Stage::CLEAR_STORAGE},
        {ResourceAccess::ShaderStorage, Access::SHADER_RESOURCE_STORAGE, ::nri::Layout::SHADER_RESOURCE_STORAGE,
         kShaders},
        {ResourceAccess::Present, Access::NONE, ::nri::Layout::PRESENT, Stage::NONE},
        {static_cast<ResourceAccess>(10), Access::NONE, ::nri::Layout::UNDEFINED, Stage::ALL},
        {static_cast<ResourceAccess>(255), Access::NONE, ::nri::Layout::UNDEFINED, Stage::ALL},
    };
    for (const Case& c : cases) {
        // The access is traced as a number because the cast values 10 and 255 have no enumerator
        // name to print.
        SCOPED_TRACE(static_cast<int>(c.access));
        const ::nri::AccessLayoutStage state = NriBarrierState(c.access);
        EXPECT_EQ(state.access, c.bits);
        EXPECT_EQ(state.layout, c.layout);
        EXPECT_EQ(state.stages, c.stages);
    }
}

// The rows fix the merge by its outcome. NONE adds nothing, ALL absorbs whatever it meets, and
// other values are joined: ShaderRead with COLOR_ATTACHMENT gives four stages, while Present,
// which has none of its own, with COMPUTE_SHADER gives that one stage alone.
TEST(NriBarrierState, ExtraStagesMergeIntoTheSideBefore) {
    struct Case {
        ResourceAccess access;
        ::nri::StageBits extra;
        ::nri::StageBits stages;
    };
    const Case cases[] = {
        {ResourceAccess::Undefined, Stage::NONE, Stage::NONE},
        {ResourceAccess::Undefined, Stage::COPY, Stage::COPY},
        {ResourceAccess::ShaderRead, Stage::NONE, kShaders},
        {ResourceAccess::ShaderRead, Stage::COLOR_ATTACHMENT, kShaders | Stage::COLOR_ATTACHMENT},
        {ResourceAccess::ShaderRead, Stage::ALL, Stage::ALL},
        {ResourceAccess::CopySource, Stage::ALL, Stage::ALL},
        {ResourceAccess::Present, Stage::COMPUTE_SHADER, Stage::COMPUTE_SHADER},
        // Outside the table the side before always waits for everything.
        {static_cast<ResourceAccess>(42), Stage::NONE, Stage::ALL},
        {static_cast<ResourceAccess>(42), Stage::COPY, Stage::ALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.access) << " + " << c.extra);
        const ::nri::AccessLayoutStage state = NriBarrierStateBefore(c.access, c.extra);
        EXPECT_EQ(state.stages, c.stages);
        // Extra stages may widen only the wait. Access and layout are compared with what
        // NriBarrierState answers for the same access, so this test relies on the table test above
        // for their actual values.
        EXPECT_EQ(state.access, NriBarrierState(c.access).access);
        EXPECT_EQ(state.layout, NriBarrierState(c.access).layout);
    }
}

}  // namespace
}  // namespace wexor::test
