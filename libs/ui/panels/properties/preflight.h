#pragma once
// The preflight findings of the active document: the Preflight panel (a dot, the counts, one
// line per finding that selects its item and shows its page) and `panels::preflight_errors`,
// the count the status bar shows every frame. Both read one process-wide memo of the findings,
// made again only when the active document or its revision changes (never keyed by the
// snapshot's address, which a new snapshot may reuse).
//
// Bad input: a finding whose item has been deleted since selects nothing and says so in the
// status text.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cmd/preflight.h"

namespace brivane::engine {
class Session;
}
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels {

using Findings = std::vector<engine::cmd::preflight::Issue>;

// The findings of the active document at 150 ppi: from the memo when it was made for the same
// document uid and revision; none without a document.
std::shared_ptr<const Findings> preflight_findings(const engine::Session& session);

// The number of findings of severity "error"; 0 without a document.
std::uint64_t preflight_errors(const BrivaneApp& app);

namespace properties {
void preflight_panel(BrivaneApp& app);
// What a click on a finding does: selects its item when it still exists (else says so in the
// status text and selects nothing), then shows its page.
void go_to_finding(BrivaneApp& app, const engine::cmd::preflight::Issue& issue);
}  // namespace properties

}  // namespace brivane::ui::panels
