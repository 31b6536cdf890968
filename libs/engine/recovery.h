#pragma once
// Crash recovery: unsaved documents written to the recovery folder, one package and one small
// JSON description per document, named after its `uid`.

#include <cstdint>
#include <filesystem>

#include "engine/error.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::recovery {

// Writes every open document with unsaved changes into `folder` and removes the files of those
// without; an error when something could not be written.
[[nodiscard]] EngineResult<void> save(const Session& session, const std::filesystem::path& folder);
// Removes the two recovery files of document `uid`; failures are ignored.
void discard(const std::filesystem::path& folder, std::uint64_t uid);

}  // namespace brivane::engine::recovery
