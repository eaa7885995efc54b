#pragma once

// A draw's fragment uniform record held by reference: copies of a shader record (and so of a draw plan)
// share one 6 KiB record instead of cloning it, and the plan builder hands draws whose records are equal
// byte for byte one interned copy, so a frame's draws read a few records instead of one each.
//
// Reading gives the record's bytes exactly as a value member would; an empty handle reads the default
// record. Writing goes through `Mutable()`, which first copies a record that anyone else also holds, so a
// change never reaches another plan. The reference `Mutable()` returns stays valid until the handle is
// next assigned, and writing through it after the handle was copied would reach the copy too: take it,
// change the record, let it go.

#include <memory>

#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"

namespace WexorNativeGame {

class WexorPicaSharedFragmentUniforms {
public:
    WexorPicaSharedFragmentUniforms() = default;
    // A record of its own, holding these bytes.
    WexorPicaSharedFragmentUniforms(const WexorPicaFragmentUniformState& record)  // NOLINT: reads like the value
        : record_(std::make_shared<WexorPicaFragmentUniformState>(record)) {}
    // A record shared with other holders; never written through (see `Mutable`). Null reads the default.
    explicit WexorPicaSharedFragmentUniforms(std::shared_ptr<WexorPicaFragmentUniformState> shared)
        : record_(std::move(shared)) {}

    WexorPicaSharedFragmentUniforms& operator=(const WexorPicaFragmentUniformState& record) {
        record_ = std::make_shared<WexorPicaFragmentUniformState>(record);
        return *this;
    }

    const WexorPicaFragmentUniformState& Get() const { return record_ ? *record_ : Default(); }
    const WexorPicaFragmentUniformState& operator*() const { return Get(); }
    const WexorPicaFragmentUniformState* operator->() const { return &Get(); }
    operator const WexorPicaFragmentUniformState&() const { return Get(); }  // NOLINT: reads like the value

    // The record to change in place: a copy of its own first when the record is shared or the default.
    WexorPicaFragmentUniformState& Mutable() {
        if (!record_ || record_.use_count() != 1) {
            record_ = std::make_shared<WexorPicaFragmentUniformState>(Get());
        }
        return *record_;
    }

    // True when both read the same held record (not merely equal bytes); two empty handles share.
    bool SharesWith(const WexorPicaSharedFragmentUniforms& other) const { return record_ == other.record_; }

private:
    static const WexorPicaFragmentUniformState& Default() {
        static const WexorPicaFragmentUniformState record{};
        return record;
    }

    std::shared_ptr<WexorPicaFragmentUniformState> record_;
};

}  // namespace WexorNativeGame
