/*
 * Expands a single macro list twice: into a plain record of 64-bit counters, and into a
 * compile-time table that pairs each counter's name as text with a pointer to its member. Code
 * that holds a record counts by field name, while a loop over the table can read each value
 * without naming any counter. Compile-time checks at the end tie the list, the record and the
 * table to the same number of entries.
 */
#pragma once

// Counters of the composition tracker, in their fixed order, each with the key it is written under in the
// run summary. The list below is the one source of both the record's fields and the keys.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

// Renaming an entry changes the field and its key together, and moving one changes both the
// record's layout and the table's order.
#define WEXOR_NATIVE_PICA_COMPOSITION_STATS(X)   \
    X(ui_scope_entries)                          \
    X(ui_scope_exits)                            \
    X(ui_command_spans)                          \
    X(qmd_opaque_pass_entries)                   \
    X(qmd_transparent_pass_entries)              \
    X(qmd_pass_exits)                            \
    X(invalid_qmd_pass_entries)                  \
    X(invalid_qmd_return_addresses)              \
    X(atmosphere_scope_entries)                  \
    X(atmosphere_scope_exits)                    \
    X(atmosphere_packet_spans)                   \
    X(direct_atmosphere_spans)                   \
    X(direct_atmosphere_bytes)                   \
    X(nested_atmosphere_scope_entries)           \
    X(invalid_atmosphere_command_ranges)         \
    X(recovered_atmosphere_packet_spans)         \
    X(invalid_atmosphere_return_addresses)       \
    X(ignored_unrelated_command_list_executions) \
    X(atmosphere_selector_read_failures)         \
    X(primitive_packet_entries)                  \
    X(primitive_packet_exits)                    \
    X(primitive_packet_spans)                    \
    X(primitive_packet_bytes)                    \
    X(nested_primitive_packet_entries)           \
    X(invalid_primitive_packet_return_addresses) \
    X(invalid_primitive_packet_ranges)           \
    X(unmatched_primitive_packet_exits)          \
    X(mesh_packet_entries)                       \
    X(recorded_packet_spans)                     \
    X(coalesced_packet_spans)                    \
    X(unattributed_packet_spans)                 \
    X(invalid_packet_spans)                      \
    X(overlapping_packet_spans)                  \
    X(consumed_packet_spans)                     \
    X(partially_overlapping_submissions)         \
    X(evicted_packet_spans)                      \
    X(read_failures)

struct WexorNativePicaCompositionStats {
// The zero initialiser is what lets `stats_ = {}` in the tracker's Reset clear every counter.
#define WEXOR_NATIVE_PICA_COMPOSITION_STAT_FIELD(name) std::uint64_t name = 0;
    WEXOR_NATIVE_PICA_COMPOSITION_STATS(WEXOR_NATIVE_PICA_COMPOSITION_STAT_FIELD)
#undef WEXOR_NATIVE_PICA_COMPOSITION_STAT_FIELD

    bool operator==(const WexorNativePicaCompositionStats&) const = default;
};

// One counter: its run-summary key and where it lives in the record.
struct WexorNativePicaCompositionStatField {
    // Points at a string literal made from the field's name, so it stays valid for the whole run.
    const char* key;
    // Read with `stats.*field.value`; it holds no counter itself and works with any record.
    std::uint64_t WexorNativePicaCompositionStats::*value;
};

// The element count is deduced from the expansion, so the table grows with the list.
inline constexpr std::array kWexorNativePicaCompositionStatFields = {
#define WEXOR_NATIVE_PICA_COMPOSITION_STAT_ENTRY(name) \
    WexorNativePicaCompositionStatField{#name, &WexorNativePicaCompositionStats::name},
    WEXOR_NATIVE_PICA_COMPOSITION_STATS(WEXOR_NATIVE_PICA_COMPOSITION_STAT_ENTRY)
#undef WEXOR_NATIVE_PICA_COMPOSITION_STAT_ENTRY
};

// A new counter needs both 37s raised.
static_assert(kWexorNativePicaCompositionStatFields.size() == 37);
// Fails as well if a member is added to the record outside the list, which would otherwise have no
// key.
static_assert(sizeof(WexorNativePicaCompositionStats) == 37 * sizeof(std::uint64_t));

}  // namespace WexorNativeGame
