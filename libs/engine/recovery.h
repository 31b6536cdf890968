#pragma once
// Crash recovery: unsaved documents written to the recovery folder, one package
// "{session}-{uid}.qdrl" and one description "{session}-{uid}.json" ({"uid", "path", "title",
// "saved"}) per document. `session` is a random prefix of this process, held by an flock'd
// "{session}.lock" in the folder, so that two running instances never take or remove each
// other's files; a session whose lock nobody holds has ended, and its documents can be reopened.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/error.h"
#include "json/value.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::recovery {

// ${XDG_STATE_HOME:-$HOME/.local/state}/Brivane/Recovery; none when neither variable is set.
// Touches no file.
std::optional<std::filesystem::path> default_dir();

// Writes every open document with unsaved changes into `folder` (made, private, when missing)
// and removes the files of those without. Every document is tried; the error names each one
// that could not be written ("{title}: {reason}", joined by "; "). Taking the folder the first
// time also removes the temporaries that writers killed mid-save left in it.
[[nodiscard]] EngineResult<void> save(const Session& session, const std::filesystem::path& folder);

// A document that could not be written for recovery: its title and why.
struct Failure {
    std::string title;
    Said reason;
    bool operator==(const Failure&) const = default;
};
// `save`, telling the documents that could not be written apart, so that each reason can be
// said in the interface's language; the error only when the folder itself could not be taken.
[[nodiscard]] EngineResult<std::vector<Failure>> save_each(const Session& session, const std::filesystem::path& folder);
// The failures as `save` tells them, "{title}: {reason}" joined by "; ": one template with the
// values of all, in order.
Said failures_said(const std::vector<Failure>& failures);
// Removes the two recovery files of document `uid` of this process; failures are ignored.
void discard(const std::filesystem::path& folder, std::uint64_t uid);

// At a clean exit: gives up this session's lock in `folder` and removes its lock file, unless
// documents of this session are still kept there for the next start to reopen.
void release(const std::filesystem::path& folder);

// The documents of ended sessions in `folder`: [{"file", "path", "saved", "title", "uid"}].
json::Value list(const std::filesystem::path& folder);
// Reopens the documents of ended sessions as unsaved documents with their paths, and renames
// their files to this process's names for the new documents, so nothing is lost or reopened
// twice. {"opened": [{"index", "title"}], "warnings": [...]}.
EngineResult<json::Value> open(Session& session, const std::filesystem::path& folder);

}  // namespace brivane::engine::recovery
