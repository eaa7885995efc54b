#include "frelk/backends/vulkan/shaders/NativePicaProgramTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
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

// Any order of look-ups and insertions over more programs than the tables remember as found last, some
// differing only in a late member: every look-up answers what a plain map of the stored programs answers,
// in both domains, and nothing after Clear.
TEST(NativePicaProgramTables, LookUpsAgreeWithTheStoredProgramsInAnyOrder) {
    std::vector<Identity> identities;
    for (std::uint64_t vertex = 1; vertex <= 12; ++vertex) {
        for (std::uint64_t fragment = 1; fragment <= 6; ++fragment) {
            identities.push_back(Program(vertex * 16, fragment * 16));
        }
    }
    Identity guided = identities[3];
    guided.outputLayout.writes_outline_geometry_guide = 1;
    Identity marked = identities[3];
    marked.marker = 0;
    identities.push_back(guided);
    identities.push_back(marked);

    NativePicaProgramTables tables;
    std::mt19937 random(20270103);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::map<std::pair<int, std::size_t>, const NativePicaShaderProgram*> stored;
        for (int step = 0; step < 3000; ++step) {
            const std::size_t pick = random() % 4 == 0 ? random() % identities.size() : (step / 4) % identities.size();
            const int domain = static_cast<int>(random() % 2);
            const auto key = std::make_pair(domain, pick);
            const auto shaderDomain = static_cast<PicaShaderDomain>(domain);
            if (random() % 5 == 0) {
                const NativePicaShaderProgram& program =
                    tables.Insert(shaderDomain, identities[pick], NativePicaShaderProgram{});
                stored.try_emplace(key, &program);
                EXPECT_EQ(&program, stored.at(key)) << step;
            }
            const auto known = stored.find(key);
            EXPECT_EQ(tables.Find(shaderDomain, identities[pick]), known != stored.end() ? known->second : nullptr)
                << step;
        }
        tables.Clear();
        for (const Identity& identity : identities) {
            EXPECT_EQ(tables.Find(PicaShaderDomain::Canonical, identity), nullptr);
            EXPECT_EQ(tables.Find(PicaShaderDomain::Instrumented, identity), nullptr);
        }
    }
}

}  // namespace
}  // namespace Frelk
