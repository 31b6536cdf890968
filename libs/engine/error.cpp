#include "engine/error.h"

#include <fmt/format.h>

#include "doc/ids.h"

namespace brivane::engine {

EngineError EngineError::from(const doc::DocError& e) { return doc(e.message()); }

std::string EngineError::message() const {
    switch (kind_) {
        case Kind::UnknownCommand: return fmt::format("unknown command `{}`", command_);
        case Kind::Unavailable: return fmt::format("command `{}` is not available right now: {}", command_, detail_);
        case Kind::BadParams: return fmt::format("invalid parameters for `{}`: {}", command_, detail_);
        case Kind::NoDocument: return "no active document";
        case Kind::Doc: return detail_;
        case Kind::Internal:
            return fmt::format("internal error in `{}` (the document was kept as it was): {}", command_, detail_);
    }
    return detail_;
}

}  // namespace brivane::engine
