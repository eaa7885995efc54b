/*
 * Supplies what tests of placement files need: a small placement with known contents, a temporary
 * directory that removes itself, and access to an independent Python implementation of the format.
 * A test can store the placement in the directory, then pass the file's path and hexadecimal
 * numbers to the script and compare the text it prints. The helpers share no state, and each
 * scratch folder lives as long as its object.
 */
#pragma once
// Placements with every one of the thirteen arrays in use, a scratch folder per test and the Python
// reader and writer of placement files (tests/fixtures/grass/grass_placement_file.py).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/cache/grass_persistent_placement_cache.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementComparison.h"

namespace Frelk::Wexor::GrassPlacementFileFixtures {

// Two blades in one culling cluster and one mid-range cluster, each blade between two shadow grid points.
inline GrassWorldPlacement FullPlacement() {
    GrassWorldPlacement p;
    p.instances.resize(2);
    p.cullingAnchors.resize(2);
    // Blade 0 stands at (1, 0, 2) with an anchor value of 0.25 and blade 1 at (3, 0, 2) with 0.75.
    // Seeds and source references differ too, so swapped blades show up in a comparison.
    for (std::uint32_t i = 0; i < 2; ++i) {
        p.instances[i].position = {1.0f + 2.0f * static_cast<float>(i), 0.0f, 2.0f};
        p.instances[i].height = 0.5f;
        p.instances[i].seed = 7 + i;
        p.instances[i].sourceReference = 0x0001000200030000ull + i;
        p.cullingAnchors[i] = {p.instances[i].position, 0.25f + 0.5f * static_cast<float>(i)};
    }
    p.clusters.push_back({0, 2, {2.0f, 0.0f, 2.0f}, 1.5f, 0.5f, 0.25f});
    p.clusterOrder = {0};
    p.visibilityNodes.push_back({{2.0f, 0.0f, 2.0f}, 1.5f, 0.5f, 0, 1, 1, 0.25f});
    p.midrange.instanceOrder = {0, 1};
    p.midrange.clusters.push_back({0, 2, {2.0f, 0.0f, 2.0f}, 1.5f, 1.0f, 0.25f, {1.0f, 0.0f, 2.0f}});
    p.midrange.instanceCluster = {0, 0};
    p.midrange.clusterOrder = {0};
    p.midrange.nodes.push_back({{2.0f, 0.0f, 2.0f}, 1.5f, 1.0f, 0.25f, 0, 1, 1});
    // Three different figures, so that a reader or writer that mixes up the fields is caught. They
    // don't describe the arrays above, whose one cluster holds two blades.
    p.midrange.oversizedClusters = 4;
    p.midrange.largestCluster = 5;
    p.midrange.interiorOverflows = 6;
    p.shadowSurfaces.push_back({{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 4, 0}, {0, 1, 0, 0}});
    p.shadowGridPoints.push_back({{1.0f, 0.0f, 2.0f}, 1.0f, {0.0f, 1.0f, 0.0f}, 0});
    p.shadowGridPoints.push_back({{3.0f, 0.0f, 2.0f}, 1.0f, {0.0f, 1.0f, 0.0f}, 0});
    // Both references name points 0 and 1, with weight 0 for the blade at the first point and 1
    // for the blade at the second.
    p.shadowGridReferences = {{0, 1, 0.0f}, {0, 1, 1.0f}};
    return p;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "grass-placements-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string. If it fails,
        // the path stays empty.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The overload with an error code reports failures without throwing, which matters in a
        // destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same directory when it is destroyed, while the other object still
    // uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string Hex(std::uint64_t v) {
    // Sixteen digits and the terminator fit. There are no leading zeros: 0xabc gives "abc" and 0
    // gives "0".
    char text[24];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(v));
    return text;
}

// What the Python tool printed (one line, without its newline), or nothing when it could not run.
inline std::optional<std::string> PlacementOracle(const std::string& arguments) {
    // The arguments reach the shell as they are, so one string can hold several, and a path with
    // spaces needs its own quotes. Error output joins the text, so a failure message shows it.
    const std::string command =
        std::string("/usr/bin/python3 '") + WEXOR_TEST_GRASS_PLACEMENT_ORACLE + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) {
        text.append(chunk, n);
    }
    // A non-zero exit status also fails the running test, whereas a pipe that could not be opened
    // just returns nothing.
    if (::pclose(pipe) != 0) {
        ADD_FAILURE() << "placement oracle failed: " << text;
        return std::nullopt;
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace Frelk::Wexor::GrassPlacementFileFixtures
