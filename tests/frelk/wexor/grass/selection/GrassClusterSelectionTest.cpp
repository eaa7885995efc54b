// The cluster walks against oracles that take other paths: the tree walk against the walk of every
// cluster without a tree, split walks against the whole walk, the explicit-list work test against the
// walk, every individually visible blade against the selected prefixes, and refined candidates against the
// exact selection. Placements come from lattices of anchors through the real placement chain.
#include "frelk/wexor/grass/selection/GrassClusterSelection.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "tests/frelk/wexor/grass/support/GrassSelectionFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassSelectionFixtures;

// Eyes lie within `spread` of the centre in x and z and 20 to 220 units above it. Targets lie in
// the same square at the centre's own height, so the views look downwards. The last argument of
// PerspectiveCamera runs from 0.6 to 1.6. The seed is fixed, so a build gets the same cameras on
// each run and a failure can be repeated.
std::vector<Camera> RandomCameras(std::uint32_t seed, int count, const Eigen::Vector3d& centre, double spread) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Camera> cameras;
    for (int i = 0; i < count; ++i) {
        const Eigen::Vector3d eye =
            centre + Eigen::Vector3d(unit(rng) * spread, 20.0 + std::abs(unit(rng)) * 200.0, unit(rng) * spread);
        const Eigen::Vector3d target = centre + Eigen::Vector3d(unit(rng) * spread, 0.0, unit(rng) * spread);
        cameras.push_back(PerspectiveCamera(eye, target, 0.6 + std::abs(unit(rng))));
    }
    return cameras;
}

// One placement with the cameras that look at it. The cameras are chosen for the place and extent
// of that lattice, so moving one without the other can leave a test with nothing in view; the sums
// checked against zero in the tests catch that.
struct Scene {
    std::string name;
    GrassWorldPlacement placement;
    std::vector<Camera> cameras;
};

// The camera centres follow from the lattice numbers: 120 * 7 / 2 = 420, 80 * 9 / 2 = 360 and 60 *
// 8 / 2 = 240. When a count or spacing changes, the centre has to change with it.
std::vector<Scene> Scenes() {
    std::vector<Scene> scenes;
    scenes.push_back({"near origin", Lattice(120, 7.0f, 40.0f), RandomCameras(5, 12, {420, 0, 420}, 500.0)});
    // At these coordinates neighbouring floats are 1/64 apart, so this scene shows whether the
    // walks still agree when positions and distances are coarsely rounded.
    const Eigen::Vector3d far(250000.0, 40.0, -180000.0);
    scenes.push_back({"far from origin", Lattice(80, 9.0f, 45.0f, far),
                      RandomCameras(9, 8, far + Eigen::Vector3d(360, 0, 360), 400.0)});
    Scene ortho{"orthographic", Lattice(60, 8.0f, 30.0f), {}};
    const Eigen::Vector3d eye(240, 300, 240);
    // The eye is given twice, in doubles for the view matrix and in floats for the camera, and the
    // two must stay equal: the selection takes matrix and eye as separate arguments. The view
    // drops 300 units for 10 along z, so it is nearly, but not exactly, vertical.
    ortho.cameras.push_back(
        {ColumnMajor(Orthographic(150.0, 100.0, 2000.0) * LookAt(eye, {240, 0, 250})), {240.0f, 300.0f, 240.0f}});
    scenes.push_back(std::move(ortho));
    return scenes;
}

// Takes its argument by value, so the caller's placement keeps its tree. Clusters and anchors stay
// as they were, which makes the cluster indices of both walks comparable.
GrassWorldPlacement WithoutTree(GrassWorldPlacement placement) {
    placement.visibilityNodes.clear();
    return placement;
}

// Compares both walks for eight settings per camera: two tuft densities, frustum test on and off,
// two radius scales. The three sums guard against a hollow pass, since two empty or two complete
// selections would also be equal.
TEST(GrassClusterSelectionTest, TreeWalkEqualsTheWalkOfEveryCluster) {
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        ASSERT_FALSE(scene.placement.visibilityNodes.empty());
        const GrassWorldPlacement flat = WithoutTree(scene.placement);
        std::size_t selected = 0;
        std::size_t partial = 0;
        std::size_t culled = 0;
        for (float tuftDensity : {1.0f, 3.0f}) {
            // The 600 here and the 600.0f handed to SelectGrassVisibleClusters below belong
            // together; with different values the index lists would no longer describe the
            // clusters in `tree`.
            const GrassLodPolicy policy = Policy(600.0f, tuftDensity);
            for (const Camera& camera : scene.cameras) {
                for (bool frustum : {true, false}) {
                    for (float radiusScale : {1.0f, 2.5f}) {
                        std::vector<GrassClusterWork> tree;
                        std::vector<GrassClusterWork> all;
                        const GrassClusterSelectionStats treeStats = SelectGrassClusterWork(
                            scene.placement, camera.matrix, camera.eye, policy, radiusScale, frustum, tree);
                        const GrassClusterSelectionStats allStats =
                            SelectGrassClusterWork(flat, camera.matrix, camera.eye, policy, radiusScale, frustum, all);
                        // Neither list is sorted first, so the order is part of the contract: the
                        // tree walk must deliver its clusters in the same order as the flat walk.
                        // The explicit-list check below relies on this too.
                        ASSERT_EQ(tree, all);
                        selected += tree.size();
                        partial += std::count_if(tree.begin(), tree.end(),
                                                 [](const GrassClusterWork& item) { return item.partial; });
                        // The comparison adds 0 or 1, so this counts the runs that left out at
                        // least one cluster, not the clusters left out.
                        culled += tree.size() < scene.placement.clusters.size();
                        // The statistics are compared field by field because visitedNodes must
                        // differ: the tree walk visits nodes, the flat walk has none to visit.
                        EXPECT_EQ(treeStats.candidateInstances, allStats.candidateInstances);
                        EXPECT_EQ(treeStats.selectedClusters, tree.size());
                        EXPECT_GT(treeStats.visitedNodes, 0u);
                        EXPECT_EQ(allStats.visitedNodes, 0u);

                        std::vector<std::uint32_t> treeIndices;
                        std::vector<std::uint32_t> allIndices;
                        SelectGrassVisibleClusters(scene.placement, camera.matrix, camera.eye, 600.0f, radiusScale,
                                                   frustum, treeIndices, &policy);
                        SelectGrassVisibleClusters(flat, camera.matrix, camera.eye, 600.0f, radiusScale, frustum,
                                                   allIndices, &policy);
                        ASSERT_EQ(treeIndices, allIndices);

                        // The explicit-list test over the visible clusters gives the same work.
                        std::vector<GrassClusterWork> prepared;
                        // The list from the tree walk serves as input, so a difference here points
                        // at the work test for a single cluster and not at the traversal. Note
                        // that radiusScale comes after the output vector in this call.
                        const std::uint64_t preparedInstances =
                            PrepareGrassClusterWork(scene.placement, treeIndices, camera.matrix, camera.eye, policy,
                                                    frustum, prepared, radiusScale);
                        EXPECT_EQ(prepared, tree);
                        EXPECT_EQ(preparedInstances, treeStats.candidateInstances);
                    }
                }
            }
        }
        // Checked per scene, after all its cameras: something was selected, some cluster was only
        // partly taken, and some run dropped clusters.
        EXPECT_GT(selected, 0u);
        EXPECT_GT(partial, 0u);
        EXPECT_GT(culled, 0u);
    }
}

// Every blade that is visible on its own (in range, on screen, passing its retention) lies inside the
// prefix of a selected cluster.
TEST(GrassClusterSelectionTest, SelectionNeverLosesAVisibleBlade) {
    // The check runs in one direction only. A selected prefix may hold blades that turn out
    // invisible, but a visible blade outside the prefixes is an error.
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        const GrassLodPolicy policy = Policy(500.0f, 2.0f);
        std::size_t total = 0;
        for (const Camera& camera : scene.cameras) {
            std::vector<GrassClusterWork> work;
            SelectGrassClusterWork(scene.placement, camera.matrix, camera.eye, policy, 1.0f, true, work);
            // Clusters that were not selected keep an end of 0, so a visible blade in one of them
            // fails the check below even at anchor 0. An end is an index into all anchors and not
            // a count within the cluster: a cluster starting at 3 with 3 blades ends at 6.
            std::vector<std::uint32_t> selectedEnd(scene.placement.clusters.size(), 0);
            for (const GrassClusterWork& item : work) {
                selectedEnd[item.cluster] = item.end;
            }
            std::size_t visible = 0;
            for (std::uint32_t c = 0; c < scene.placement.clusters.size(); ++c) {
                const GrassWorldCluster& cluster = scene.placement.clusters[c];
                for (std::uint32_t i = cluster.firstInstance; i < cluster.firstInstance + cluster.instanceCount; ++i) {
                    const GrassWorldCullingAnchor& anchor = scene.placement.cullingAnchors[i];
                    const float dx = anchor.position[0] - camera.eye[0];
                    const float dy = anchor.position[1] - camera.eye[1];
                    const float dz = anchor.position[2] - camera.eye[2];
                    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
                    // The radius of 0 tests the anchor as a bare point, while the selection tests
                    // whole clusters. Distance and retention are resolved per blade with the same
                    // policy the selection got, otherwise the two sides would answer different
                    // questions.
                    if (!ResolveGrassLodWithStableVisibility(policy, distance, anchor.visibility).visible ||
                        !GrassSphereIntersectsFrustum(camera.matrix, anchor.position, 0.0f)) {
                        continue;
                    }
                    ++visible;
                    // The end is exclusive, hence strictly less.
                    ASSERT_LT(i, selectedEnd[c]) << "cluster " << c << " anchor " << i;
                }
            }
            total += visible;
        }
        // Without a visible blade in the scene the loop above would have asserted nothing.
        EXPECT_GT(total, 0u) << "the cameras see blades";
    }
}

// Splits the walk into start nodes, walks each one on its own and puts the shares together. Equal
// work shows that no cluster is lost or taken twice, and the summed instance counts must agree as
// well.
TEST(GrassClusterSelectionTest, SplitWalksTogetherEqualTheWholeWalk) {
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        const GrassLodPolicy policy = Policy(700.0f);
        for (const Camera& camera : scene.cameras) {
            std::vector<GrassClusterWork> whole;
            const GrassClusterSelectionStats wholeStats =
                SelectGrassClusterWork(scene.placement, camera.matrix, camera.eye, policy, 1.5f, true, whole);
            for (std::uint32_t parts : {1u, 2u, 3u, 7u, 12u, 64u}) {
                std::vector<std::uint32_t> roots;
                SplitGrassClusterSelection(scene.placement, camera.matrix, camera.eye, policy, 1.5f, true, parts,
                                           roots);
                // `parts` is an upper limit. A split may give fewer roots, so callers must go by
                // roots.size().
                EXPECT_LE(roots.size(), parts);
                std::vector<GrassClusterWork> joined;
                std::uint64_t instances = 0;
                for (std::uint32_t root : roots) {
                    std::vector<GrassClusterWork> share;
                    instances += SelectGrassClusterSubtreeWork(scene.placement, camera.matrix, camera.eye, policy, 1.5f,
                                                               true, root, share)
                                     .candidateInstances;
                    joined.insert(joined.end(), share.begin(), share.end());
                }
                // The shares are appended in the order of the roots, which need not be cluster
                // order. The whole walk is compared as it comes, so it has to be in ascending
                // cluster order already.
                OrderGrassClusters(joined);
                ASSERT_EQ(joined, whole) << parts << " parts";
                EXPECT_EQ(instances, wholeStats.candidateInstances);
            }
        }
    }
    const GrassWorldPlacement flat = WithoutTree(Lattice(10, 5.0f, 10.0f));
    // The old entry 9 shows that the split empties its output even when there is no tree to split;
    // otherwise a caller would go on to walk a stale root.
    std::vector<std::uint32_t> roots{9};
    const Camera camera = PerspectiveCamera({20, 50, -40}, {20, 0, 20});
    EXPECT_EQ(SplitGrassClusterSelection(flat, camera.matrix, camera.eye, Policy(100.0f), 1.0f, true, 4, roots), 0u);
    EXPECT_TRUE(roots.empty());
}

// A start node that does not exist gives an empty result, not an error, and whatever the output
// vector held before is dropped.
TEST(GrassClusterSelectionTest, EmptyResultsForAMissingStartNode) {
    const GrassWorldPlacement placement = Lattice(20, 5.0f, 10.0f);
    const Camera camera = PerspectiveCamera({50, 40, -30}, {50, 0, 50});
    const GrassLodPolicy policy = Policy(300.0f);
    std::vector<GrassClusterWork> work{{1, 2, true}};
    // The node count is the first index past the end, the smallest invalid start node.
    const auto nodes = static_cast<std::uint32_t>(placement.visibilityNodes.size());
    EXPECT_EQ(SelectGrassClusterSubtreeWork(placement, camera.matrix, camera.eye, policy, 1.0f, true, nodes, work),
              GrassClusterSelectionStats{});
    EXPECT_TRUE(work.empty());

    // Without a tree only start node 0 walks the clusters of a candidate set.
    const GrassWorldPlacement flat = WithoutTree(placement);
    const GrassCandidateEnvelope envelope = MakeGrassCandidateEnvelope(camera.matrix, camera.eye, 96.0f, 0.04f, 2.0f);
    std::vector<GrassClusterCandidate> candidates;
    // The same vector is used for both calls. Start node 0 fills it and start node 1 must empty it
    // again, so the last check also covers leftovers from the first call.
    EXPECT_GT(SelectGrassClusterCandidates(flat, envelope, policy, 1.0f, true, 0, candidates).selectedClusters, 0u);
    EXPECT_EQ(SelectGrassClusterCandidates(flat, envelope, policy, 1.0f, true, 1, candidates).selectedClusters, 0u);
    EXPECT_TRUE(candidates.empty());
}

// Six anchors, 0 to 5, and no tree, so the clusters are walked directly. Cluster 0 ends at 0 + 3 =
// 3. Cluster 1 would end at 3 + 9 = 12 and is cut to 6. Cluster 2 starts at 8, past the last
// anchor, and yields no work. That leaves 3 + 3 = 6 instances.
TEST(GrassClusterSelectionTest, ClustersRunningPastTheAnchorsAreClamped) {
    GrassWorldPlacement placement;
    for (int i = 0; i < 6; ++i) {
        placement.cullingAnchors.push_back({{static_cast<float>(i), 0.0f, 10.0f}, 0.1f * static_cast<float>(i)});
    }
    placement.clusters.push_back({0, 3, {1, 0, 10}, 2.0f, 1.0f, 0.0f});
    placement.clusters.push_back({3, 9, {4, 0, 10}, 2.0f, 1.0f, 0.3f});  // runs past the end
    placement.clusters.push_back({8, 2, {4, 0, 10}, 2.0f, 1.0f, 0.0f});  // starts beyond
    const Camera camera = PerspectiveCamera({3, 5, -20}, {3, 0, 10});
    InteractiveGrassSettings settings;
    // The anchors are about 30 units from the eye against a draw distance of 100, and the frustum
    // test is off below. Clamping is thus the only thing that shortens a cluster, and both items
    // are expected with partial false.
    settings.Budget.DrawDistance = 100.0f;
    settings.Performance.LodStartFraction = 1.0f;
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    std::vector<GrassClusterWork> work;
    const GrassClusterSelectionStats stats =
        SelectGrassClusterWork(placement, camera.matrix, camera.eye, policy, 1.0f, false, work);
    const std::vector<GrassClusterWork> expected{{0, 3, false}, {1, 6, false}};
    EXPECT_EQ(work, expected);
    EXPECT_EQ(stats.candidateInstances, 6u);
}

// A run of `count` keys, base + i * stride, all distinct and shuffled before sorting.
struct OrderCase {
    std::string name;
    std::size_t count;
    std::uint32_t base;
    std::uint32_t stride;
};

// The counts 1023 and 1024 sit on either side of the switch between the sorting methods that the
// case names tell of, and the key ranges set how many digits are needed: the largest keys of the
// radix cases are 1023, 9002 and 12584950. If the threshold or digit width changes, these numbers
// must follow or a path goes untested.
TEST(GrassClusterSelectionTest, OrderingIsStrictlyAscending) {
    const std::vector<OrderCase> cases{
        {"comparison sort", 1023, 0, 1},      {"radix, one digit", 1024, 0, 1},
        {"radix, two digits", 3000, 5, 3},    {"radix, three digits", 2048, (1u << 22) - 7, 4099},
        {"top bits", 1500, 0xF0000000u, 997}, {"comparison, large", 1023, 1u << 22, 12345},
    };
    std::mt19937 rng(3);
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> indices(c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            indices[i] = c.base + static_cast<std::uint32_t>(i) * c.stride;
        }
        std::shuffle(indices.begin(), indices.end(), rng);
        std::vector<GrassClusterWork> work;
        std::vector<GrassClusterCandidate> candidates;
        for (std::uint32_t index : indices) {
            // The other fields are computed from the index, so an entry whose key moved without
            // its payload is noticed. Index 5 gives end 0x5A5F and partial true, and a candidate
            // with end 8.
            work.push_back({index, index ^ 0x5A5Au, (index & 1u) != 0});
            candidates.push_back({index, index + 3u});
        }
        std::vector<std::uint32_t> expected = indices;
        std::sort(expected.begin(), expected.end());
        OrderGrassClusters(indices);
        OrderGrassClusters(work);
        OrderGrassClusters(candidates);
        ASSERT_EQ(indices, expected);
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(work[i], (GrassClusterWork{expected[i], expected[i] ^ 0x5A5Au, (expected[i] & 1u) != 0}));
            ASSERT_EQ(candidates[i], (GrassClusterCandidate{expected[i], expected[i] + 3u}));
        }
    }
    // Equal (all-zero) keys keep their order.
    std::vector<GrassClusterWork> zeros(1500);
    // With equal clusters, `end` is the only mark of the original position. 1500 entries lie above
    // the 1023 of the comparison cases, so this is about the method for long lists.
    for (std::uint32_t i = 0; i < zeros.size(); ++i) {
        zeros[i].end = i;
    }
    const std::vector<GrassClusterWork> before = zeros;
    OrderGrassClusters(zeros);
    EXPECT_EQ(zeros, before);
}

// An envelope covers cameras within a given distance of its eye that keep nearly the same
// orientation and projection. The cases vary one of these at a time.
TEST(GrassClusterSelectionTest, EnvelopeContainsMovesWithoutTurning) {
    const Eigen::Vector3d eye(1000, 120, -4000);
    const Eigen::Vector3d target(1200, 0, -3500);
    const Camera base = PerspectiveCamera(eye, target);
    const GrassCandidateEnvelope envelope = MakeGrassCandidateEnvelope(base.matrix, base.eye, 96.0f, 0.04f, 2.0f);
    struct Case {
        std::string name;
        Eigen::Vector3d move;
        Eigen::Vector3d turn;
        bool contained;
    };
    // The limit is 96 units, measured in a straight line: 95 and 95.9 are inside, 97 is outside.
    // The diagonal case stays a little below 96 so that rounding the eye to float cannot tip it
    // over. The turned case shifts only the target, by 150, which swings the view about 13
    // degrees.
    const std::vector<Case> cases{
        {"unmoved", {0, 0, 0}, {0, 0, 0}, true},
        {"95 units sideways", {95, 0, 0}, {0, 0, 0}, true},
        {"96 units diagonally", Eigen::Vector3d(1, 1, 1).normalized() * 95.9, {0, 0, 0}, true},
        {"97 units", {0, 0, 97}, {0, 0, 0}, false},
        {"turned", {0, 0, 0}, {150, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // The move is added to eye and target alike, which keeps the viewing direction; `turn`
        // goes to the target alone.
        const Camera moved = PerspectiveCamera(eye + c.move, target + c.move + c.turn);
        EXPECT_EQ(GrassCandidateEnvelopeContains(envelope, moved.matrix, moved.eye), c.contained) << c.name;
    }
    // Eye and view are those of the base camera, so only the changed projection can cause the
    // rejection.
    const Camera wider{ColumnMajor(Perspective(1.3, 1.6, 1.0, 5000.0) * LookAt(eye, target)), base.eye};
    EXPECT_FALSE(GrassCandidateEnvelopeContains(envelope, wider.matrix, wider.eye)) << "another projection";
    // A distance of 0 still admits the camera the envelope was made from, but not a shift of half
    // a unit.
    const GrassCandidateEnvelope fixed = MakeGrassCandidateEnvelope(base.matrix, base.eye, 0.0f, 0.04f, 2.0f);
    EXPECT_TRUE(GrassCandidateEnvelopeContains(fixed, base.matrix, base.eye));
    const Camera nudged = PerspectiveCamera(eye + Eigen::Vector3d(0.5, 0, 0), target + Eigen::Vector3d(0.5, 0, 0));
    EXPECT_FALSE(GrassCandidateEnvelopeContains(fixed, nudged.matrix, nudged.eye));
}

// Candidates built for an envelope, refined for any camera inside it, reproduce the exact selection.
TEST(GrassClusterSelectionTest, RefinedCandidatesEqualTheExactSelection) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int turnedInside = 0;
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        for (float tuftDensity : {1.0f, 2.5f}) {
            const GrassLodPolicy policy = Policy(550.0f, tuftDensity);
            // At most four cameras per scene are used, since each is followed by twelve moved
            // views.
            for (std::size_t k = 0; k < scene.cameras.size() && k < 4; ++k) {
                const Camera& camera = scene.cameras[k];
                const GrassCandidateEnvelope envelope =
                    MakeGrassCandidateEnvelope(camera.matrix, camera.eye, 96.0f, 0.04f, 2.0f);
                std::vector<GrassClusterCandidate> candidates;
                SelectGrassClusterCandidates(scene.placement, envelope, policy, 1.5f, true, 0, candidates);
                // Refining has to give the list in the order of the exact walk, so the candidates
                // are sorted by cluster first. The same sort makes the joined shares of the split
                // walk comparable.
                OrderGrassClusters(candidates);

                std::vector<std::uint32_t> roots;
                SplitGrassClusterCandidates(scene.placement, envelope, policy, 1.5f, true, 5, roots);
                std::vector<GrassClusterCandidate> joined;
                for (std::uint32_t root : roots) {
                    std::vector<GrassClusterCandidate> share;
                    SelectGrassClusterCandidates(scene.placement, envelope, policy, 1.5f, true, root, share);
                    joined.insert(joined.end(), share.begin(), share.end());
                }
                OrderGrassClusters(joined);
                EXPECT_EQ(joined, candidates);

                for (int step = 0; step < 12; ++step) {
                    Eigen::Vector3d move(unit(rng), unit(rng), unit(rng));
                    // Step 0 uses the envelope's own camera. The others move less than 95 units,
                    // below the limit of 96, so distance alone never takes a camera out of the
                    // envelope.
                    move = move.normalized() * (step == 0 ? 0.0 : 95.0 * std::abs(unit(rng)));
                    const Eigen::Vector3d eye(camera.eye[0], camera.eye[1], camera.eye[2]);
                    // Rebuild the view with the same orientation, moved.
                    Eigen::Matrix4d m;
                    // Camera matrices are stored column by column: row 2 of column 3 is element 3
                    // * 4 + 2 = 14.
                    for (int column = 0; column < 4; ++column) {
                        for (int row = 0; row < 4; ++row) {
                            m(row, column) = camera.matrix[column * 4 + row];
                        }
                    }
                    // Moving the camera by `move` is the same as moving the world by the opposite
                    // amount, hence the minus sign.
                    Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
                    shift.block<3, 1>(0, 3) = -move;
                    // Odd steps also turn the view a little about the moved eye, within the row tolerance.
                    const Eigen::Vector3d newEye = eye + move;
                    // At most 0.015 radians either way. On even steps the turn is the identity,
                    // and toEye and fromEye cancel out.
                    const double angle = (step % 2) != 0 ? 0.015 * unit(rng) : 0.0;
                    Eigen::Matrix4d turn = Eigen::Matrix4d::Identity();
                    turn.block<3, 3>(0, 0) = Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitY()).toRotationMatrix();
                    Eigen::Matrix4d toEye = Eigen::Matrix4d::Identity();
                    toEye.block<3, 1>(0, 3) = newEye;
                    Eigen::Matrix4d fromEye = Eigen::Matrix4d::Identity();
                    fromEye.block<3, 1>(0, 3) = -newEye;
                    // Read from right to left: bring the new eye to the origin, turn, put it back,
                    // then apply the shift and the original view and projection. Turning before
                    // the eye is at the origin would also displace the camera, and the eye passed
                    // along would no longer match the matrix.
                    const Camera moved{ColumnMajor(m * shift * toEye * turn * fromEye),
                                       {static_cast<float>(newEye.x()), static_cast<float>(newEye.y()),
                                        static_cast<float>(newEye.z())}};
                    if (!GrassCandidateEnvelopeContains(envelope, moved.matrix, moved.eye)) {
                        // Only a turn may leave the envelope; such a view is skipped because the
                        // candidates promise nothing for it.
                        ASSERT_NE(angle, 0.0) << "a move without turning stays inside, step " << step;
                        continue;
                    }
                    // Counts the turned views that were really refined, so the final check fails
                    // if all of them were skipped.
                    turnedInside += angle != 0.0;
                    std::vector<GrassClusterWork> refined;
                    std::uint64_t refinedInstances = 0;
                    ASSERT_TRUE(RefineGrassClusterCandidates(scene.placement, candidates, moved.matrix, moved.eye,
                                                             policy, 1.5f, true, refined, refinedInstances))
                        << step;
                    std::vector<GrassClusterWork> exact;
                    const GrassClusterSelectionStats stats =
                        SelectGrassClusterWork(scene.placement, moved.matrix, moved.eye, policy, 1.5f, true, exact);
                    ASSERT_EQ(refined, exact) << step;
                    EXPECT_EQ(refinedInstances, stats.candidateInstances);
                }
            }
        }
    }
    EXPECT_GT(turnedInside, 0);
}

// Candidates keep an end that was worked out for the envelope. Seen from closer by, a cluster can
// need more blades than that range holds; refining must then report failure instead of returning
// too few.
TEST(GrassClusterSelectionTest, CandidatesFromFartherAwayGoStale) {
    const GrassWorldPlacement placement = Lattice(60, 6.0f, 30.0f);
    const GrassLodPolicy policy = Policy(800.0f);
    const Camera far = PerspectiveCamera({180, 60, -700}, {180, 0, 180});
    const GrassCandidateEnvelope envelope = MakeGrassCandidateEnvelope(far.matrix, far.eye, 0.0f, 0.04f, 2.0f);
    std::vector<GrassClusterCandidate> candidates;
    SelectGrassClusterCandidates(placement, envelope, policy, 1.0f, true, 0, candidates);
    OrderGrassClusters(candidates);
    ASSERT_FALSE(candidates.empty());

    std::vector<GrassClusterWork> work;
    std::uint64_t instances = 0;
    // The camera of the envelope itself must refine without trouble, which ties the failure below
    // to the approach alone.
    EXPECT_TRUE(
        RefineGrassClusterCandidates(placement, candidates, far.matrix, far.eye, policy, 1.0f, true, work, instances));
    // The eye comes 450 units closer, from z -700 to -250, with the same target and the same
    // policy.
    const Camera near = PerspectiveCamera({180, 60, -250}, {180, 0, 180});
    EXPECT_FALSE(RefineGrassClusterCandidates(placement, candidates, near.matrix, near.eye, policy, 1.0f, true, work,
                                              instances));

    // One stale candidate on its own, and a candidate whose cached end lies before its cluster.
    const GrassClusterRefiner refiner(placement, near.matrix, near.eye, policy, 1.0f, true);
    int stale = 0;
    for (const GrassClusterCandidate& candidate : candidates) {
        GrassClusterWork item;
        // Adds 1 for each stale candidate. The refiner judges candidates one by one, whereas the
        // list call above only says that refining failed.
        stale += refiner.Refine(candidate, item) == kGrassRefineStale;
    }
    EXPECT_GT(stale, 0);
    const GrassClusterCandidate& first = candidates.front();
    const GrassWorldCluster& cluster = placement.clusters[first.cluster];
    GrassClusterWork item;
    const int result = refiner.Refine({first.cluster, 0}, item);
    // A cached end of 0 lies before the cluster only if the cluster starts later than anchor 0, so
    // the check is limited to that case.
    if (cluster.firstInstance > 0) {
        EXPECT_NE(result, kGrassRefineWork) << "an empty cached range can only be nothing or stale";
    }
}

}  // namespace
}  // namespace Frelk::Wexor
