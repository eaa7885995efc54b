#include "frelk/backends/vulkan/shaders/NativePicaProgramTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Frelk {
namespace {

using Identity = NativePicaProgramTables::ModuleIdentity;
using Wexor::PicaShaderDomain;

Identity Program(std::uint64_t vertex, std::uint64_t fragment) {
    Identity identity;
    identity.vertex = {vertex, vertex + 1, 100};
    identity.fragment = {fragment, fragment + 1, 200};
    identity.descriptorSchemaVersion = 2;
    identity.marker = 1;
    return identity;
}

// Look-ups answer the stored program of exactly the identity asked for: never the neighbour a look-up lands
// on when it differs only in a later member (the source size, the schema, the marker, the last byte of the
// layout), nor one of the other domain.
TEST(NativePicaProgramTables, FindAnswersOnlyTheProgramOfTheSameIdentity) {
    Identity fogGuide = Program(5, 9);
    fogGuide.outputLayout.writes_fog_guide = 1;
    Identity otherMarker = Program(7, 9);
    otherMarker.marker = 0;
    const std::vector<Identity> stored = {Program(5, 9), fogGuide, Program(7, 9), otherMarker, Program(7, 11)};

    Identity largerSize = Program(5, 9);
    largerSize.fragment.source_size = 201;
    Identity otherSchema = Program(7, 9);
    otherSchema.descriptorSchemaVersion = 3;
    Identity albedoGuide = fogGuide;
    albedoGuide.outputLayout.writes_diffuse_albedo_guide = 1;
    const std::vector<Identity> absent = {Program(4, 9), Program(6, 9), Program(8, 9), Program(7, 10),
                                          largerSize,    otherSchema,   albedoGuide,   Identity{}};

    NativePicaProgramTables tables;
    std::vector<const NativePicaShaderProgram*> programs;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        programs.push_back(&tables.Insert(PicaShaderDomain::Canonical, stored[i], NativePicaShaderProgram{}));
    }
    tables.Insert(PicaShaderDomain::Instrumented, absent.front(), NativePicaShaderProgram{});

    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tables.Find(PicaShaderDomain::Canonical, stored[i]), programs[i]);
        EXPECT_EQ(tables.Find(PicaShaderDomain::Instrumented, stored[i]), nullptr);
    }
    for (std::size_t i = 0; i < absent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tables.Find(PicaShaderDomain::Canonical, absent[i]), nullptr);
    }
    EXPECT_NE(tables.Find(PicaShaderDomain::Instrumented, absent.front()), nullptr);
    EXPECT_EQ(tables.Count(PicaShaderDomain::Canonical), stored.size());
}

}  // namespace
}  // namespace Frelk
