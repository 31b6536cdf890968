#pragma once
// Pages typed into dialogs as the window names them: by their section's numbering and prefix
// ("iv", "A3"), or a parent spread by its label ("A-Parent"), never by a count of the engine's.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::engine {
class Session;
}

namespace brivane::ui::dialogs {

// The document page named `name`, as its position; refused in `language` with "No page “{}”",
// or, for a parent spread's label where only a document page will do, with "“{}” is a parent
// page; a document page is asked for here".
std::expected<std::uint64_t, std::string> document_page_named(const engine::Session& session, std::string_view language,
                                                              std::string_view name);

// A page range typed as the window names pages ("iv-vi, 3", "5-", "-ii") as the 1-based
// positions the print and export commands take ("4-6,3", "5-", "-2"). "all" and an empty text
// are kept as they are. Each piece between commas is a page, or two joined by "-" where an empty
// side means from the first or to the last page; a piece is looked up whole first, so a page
// whose name holds "-" is found. Refused in `language`: a number past the last page with "Page
// {} does not exist", as the commands refuse it; another name no document page has (or a
// parent's, as `document_page_named` refuses it); or "Range {}-{} is reversed".
std::expected<std::string, std::string> range_as_positions(const engine::Session& session, std::string_view language,
                                                           std::string_view text);

// The same range as the document pages it names, counted from 0 in the order typed, each once:
// what a field that takes several pages sends ("4-7", "iv-vi, 8"). "all" names every page, an
// empty text none. Refused as `range_as_positions` refuses.
std::expected<std::vector<std::uint64_t>, std::string> range_as_pages(const engine::Session& session,
                                                                    std::string_view language, std::string_view text);

// Page positions (ascending) as the window names them, runs of neighbours joined: "4–5, 8".
std::string page_runs(const engine::Session& session, const std::vector<std::uint64_t>& pages);

}  // namespace brivane::ui::dialogs
