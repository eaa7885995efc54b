#pragma once

// What draw submission cost while profiling was on: calls, nanoseconds of a monotonic clock per stage,
// bytes captured and the behaviour of the snapshot caches. The counters only grow; the run summary reads
// them at exit.

#include <cstdint>

namespace WexorNativeGame {

struct WexorPicaSubmissionRuntimeProfile {
    std::uint64_t draw_calls = 0;  // every submitted draw, also the ones not queued
    std::uint64_t total_ns = 0;
    std::uint64_t packet_copy_ns = 0;
    std::uint64_t decode_ns = 0;
    std::uint64_t vertex_capture_ns = 0;  // index and vertex data
    std::uint64_t texture_capture_ns = 0;
    std::uint64_t enqueue_ns = 0;
    std::uint64_t index_bytes = 0;
    std::uint64_t vertex_bytes = 0;
    std::uint64_t texture_bytes = 0;
    std::uint64_t texture_snapshot_cache_hits = 0;
    std::uint64_t texture_snapshot_cache_misses = 0;
    std::uint64_t texture_snapshot_compared_bytes = 0;
    std::uint64_t texture_snapshot_copied_bytes = 0;
    std::uint64_t geometry_snapshot_cache_hits = 0;
    std::uint64_t geometry_snapshot_cache_misses = 0;
    std::uint64_t geometry_snapshot_version_hits = 0;
    std::uint64_t geometry_snapshot_version_misses = 0;
    std::uint64_t geometry_snapshot_compared_bytes = 0;
    std::uint64_t geometry_snapshot_copied_bytes = 0;
    std::uint64_t texture_copy_references_collected = 0;
    std::uint64_t texture_copy_reference_bytes = 0;

    bool operator==(const WexorPicaSubmissionRuntimeProfile&) const = default;
};

static_assert(sizeof(WexorPicaSubmissionRuntimeProfile) == 22 * sizeof(std::uint64_t));

}  // namespace WexorNativeGame
