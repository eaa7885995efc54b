#include "tests/pica/support/PicaRegisterStateBuilder.h"

#include <vector>

namespace wexor::test {

void PicaRegisterStateBuilder::AppendTo(PicaCommandListBuilder& list) const {
    std::size_t id = 0;
    while (id < values_.size()) {
        if (!set_[id]) {
            ++id;
            continue;
        }
        std::vector<std::uint32_t> run;
        const std::size_t first = id;
        // A command carries at most 256 parameters.
        while (id < values_.size() && set_[id] && run.size() < 256) {
            run.push_back(values_[id]);
            ++id;
        }
        list.Burst(static_cast<std::uint16_t>(first), run, true);
    }
}

}  // namespace wexor::test
