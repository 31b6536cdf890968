#include "engine/recovery.h"

namespace brivane::engine::recovery {

// The native package writer that recovery files are written with is not part of this build yet:
// saving reports it, so the crash path logs that nothing was written.
EngineResult<void> save(const Session&, const std::filesystem::path&) {
    return std::unexpected(EngineError::doc("the document package writer is not available"));
}

void discard(const std::filesystem::path&, std::uint64_t) {}

}  // namespace brivane::engine::recovery
