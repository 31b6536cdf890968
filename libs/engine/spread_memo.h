#pragma once
// Whether any spread of a document answers a question about its own items, remembering each
// spread's answer with the spread itself: an edit copies only the spreads it changes, so after
// one the others are the same objects and their answers stand, and a question asked after
// every command costs the spreads the command changed rather than the whole document. Holding
// the spreads also means no one changes them in place (a holder beside the document makes the
// next writer copy), so the same object always gives the same answer.

#include <cstddef>
#include <utility>
#include <vector>

#include "doc/page.h"
#include "doc/shared.h"

namespace brivane::engine {

class SpreadVerdicts {
public:
    // True when `test(const doc::Spread&)` holds for some spread of `spreads`.
    template <class Test>
    bool any(const doc::SpreadList& spreads, Test&& test) {
        memo_.resize(spreads.size());
        bool found = false;
        std::size_t i = 0;
        for (const doc::Shared<doc::Spread>& at : spreads) {  // the list's iterator: no lookup from the root
            auto& [spread, verdict] = memo_[i++];
            if (spread != at) {
                spread = at;
                verdict = spread && test(*spread);
            }
            found = found || verdict;
        }
        return found;
    }

private:
    std::vector<std::pair<doc::Shared<doc::Spread>, bool>> memo_;
};

}  // namespace brivane::engine
