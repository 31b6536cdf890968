/*
 * Turns page names typed by the user into page positions and back, with the session's lookups
 * deciding what a name means. Positions are counted from 0 inside the code and from 1 in the range
 * text handed to the commands. A typed range is split at its commas, and each piece is looked up
 * as a whole and then at each of its dashes until one split names pages; only when that fails is
 * the cause worked out for a refusal. The page list is built on top of that normalised text, so
 * both forms of a range refuse bad input with the same messages.
 */
#include "ui/dialogs/page_names.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "doc/document.h"
#include "engine/session.h"
#include "pdf/options.h"
#include "json/utf8.h"
#include "ui/i18n.h"

namespace brivane::ui::dialogs {

std::expected<std::uint64_t, std::string> document_page_named(const engine::Session& session, std::string_view language,
                                                              std::string_view name) {
    // The trimmed copy serves both the lookup and the refusals, so a message quotes the name
    // without the blanks around it.
    const std::string shown(json::utf8::trim(name));
    const auto page = session.resolve_named_page(shown);
    if (!page) return std::unexpected(i18n::fill(language, "No page \u201c{}\u201d", shown));
    // A parent's label does resolve, so it has to be turned away here, before its `page` could be
    // taken for a document page's position.
    if (page->parent)
        return std::unexpected(i18n::fill(language, "\u201c{}\u201d is a parent page; a document page is asked for here", shown));
    return page->page;
}

namespace page_names_range {

// One piece of a range as positions: "4", "4-6", "5-", "-2"; none when its sides name no pages.
std::optional<std::string> positions(const engine::Session& session, std::string_view piece, std::uint64_t& first,
                                     std::uint64_t& last, std::size_t& split) {
    // The whole piece goes first because a page's own name may hold "-". `split` then stays npos,
    // which tells the caller that there are no two sides to compare.
    if (const auto page = session.resolve_page(piece)) {
        first = last = *page;
        split = std::string_view::npos;
        return fmt::format("{}", *page + 1);
    }
    // Each dash is tried in turn as the separator. Where pages are named "A-1" and "A-3" and none
    // is named "A", "A-1-A-3" fails at the first dash, since "A" is no page, and succeeds at the
    // second with "A-1" and "A-3".
    for (std::size_t dash = piece.find('-'); dash != std::string_view::npos; dash = piece.find('-', dash + 1)) {
        const std::string_view a = json::utf8::trim(piece.substr(0, dash));
        const std::string_view b = json::utf8::trim(piece.substr(dash + 1));
        const std::optional<std::uint64_t> from = a.empty() ? std::nullopt : session.resolve_page(a);
        const std::optional<std::uint64_t> to = b.empty() ? std::nullopt : session.resolve_page(b);
        // An empty side is an open end and passes; a side with text that names no page rules out
        // this dash, and the next one is tried.
        if ((!a.empty() && !from) || (!b.empty() && !to)) continue;
        // Open ends become 0 and the largest value, so "5-" and "-2" can't count as reversed. The
        // returned text leaves those sides empty instead of writing the numbers out.
        first = from.value_or(0);
        last = to.value_or(UINT64_MAX);
        // The caller cuts the piece at this dash again to quote both sides as typed.
        split = dash;
        return fmt::format("{}-{}", from ? fmt::format("{}", *from + 1) : std::string(),
                           to ? fmt::format("{}", *to + 1) : std::string());
    }
    return std::nullopt;
}

// The side of a piece that names no page, for the refusal: the whole piece when it has no "-",
// else the first side that is neither empty nor a page.
std::string unnamed(const engine::Session& session, std::string_view piece) {
    // Only the first dash is used here, unlike in `positions`: once no split has worked, the
    // message needs just one side to blame.
    const std::size_t dash = piece.find('-');
    if (dash == std::string_view::npos) return std::string(piece);
    for (std::string_view side : {piece.substr(0, dash), piece.substr(dash + 1)}) {
        side = json::utf8::trim(side);
        if (!side.empty() && !session.resolve_page(side)) return std::string(side);
    }
    return std::string(piece);
}

constexpr std::string_view EN_DASH = "\u2013";

}  // namespace page_names_range

std::expected<std::string, std::string> range_as_positions(const engine::Session& session, std::string_view language,
                                                           std::string_view text) {
    using namespace page_names_range;
    const std::string_view trimmed = json::utf8::trim(text);
    if (trimmed.empty() || json::utf8::equal_ascii_nocase(trimmed, "all")) return std::string(text);
    std::vector<std::string> out;
    for (const std::string_view typed : json::utf8::pieces(trimmed, ',')) {
        // "4–7" as "4-7": the en dash the window writes its own ranges with.
        std::string dashed(typed);
        // The search resumes at the same offset because the replacement is shorter than the en
        // dash and can't match it again; each pass removes one, so the loop ends.
        for (std::size_t at = dashed.find(EN_DASH); at != std::string::npos; at = dashed.find(EN_DASH, at))
            dashed.replace(at, EN_DASH.size(), "-");
        // This view points into `dashed`, so it is taken after the replacements and `dashed` must
        // stay unchanged for the rest of the pass.
        const std::string_view piece = dashed;
        std::uint64_t first = 0, last = 0;
        std::size_t split = std::string_view::npos;
        auto shown = positions(session, piece, first, last, split);
        if (!shown) {
            // A parent's label whole, before its "-" is taken for a range.
            if (auto whole = document_page_named(session, language, piece); !whole && session.resolve_named_page(piece))
                return std::unexpected(whole.error());
            // From here the piece is certain to be refused; what remains is choosing the message
            // that fits the side that failed.
            const std::string name = unnamed(session, piece);
            // A number past the last page is told as the command tells it; a parent's label is
            // refused as such; anything else is no page.
            if (!name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
                return std::unexpected(i18n::fill(language, "Page {} does not exist", name));
            if (auto refused = document_page_named(session, language, name); !refused) return std::unexpected(refused.error());
            return std::unexpected(i18n::fill(language, "No page \u201c{}\u201d", name));
        }
        // Both bounds count from 0 and equal ones pass, so "4-4" is a range of one page. The
        // message quotes the sides as typed: "vi-iv" is told as "vi-iv", not as positions.
        if (split != std::string_view::npos && first > last)
            return std::unexpected(i18n::fill(language, "Range {}-{} is reversed", json::utf8::trim(piece.substr(0, split)),
                                              json::utf8::trim(piece.substr(split + 1))));
        out.push_back(std::move(*shown));
    }
    // Nothing but commas is left to the command, which reads it as it reads positions.
    if (out.empty()) return std::string(text);
    // The pieces are joined with a bare comma in typed order; nothing is sorted or merged.
    std::string joined;
    for (const std::string& p : out) joined += (joined.empty() ? "" : ",") + p;
    return joined;
}

std::expected<std::vector<std::uint64_t>, std::string> range_as_pages(const engine::Session& session,
                                                                    std::string_view language, std::string_view text) {
    // All name lookups and their refusals happen in this call, so the parser below sees positions
    // and not names.
    auto positions = range_as_positions(session, language, text);
    if (!positions) return std::unexpected(std::move(positions.error()));
    // An empty text means no pages here, so it is answered before the parser could give it another
    // meaning.
    if (json::utf8::trim(*positions).empty()) return std::vector<std::uint64_t>{};
    const engine::DocState* state = session.active_state();
    // The page count is the sum over the spreads, since pages are held by spread. It stays 0
    // without an active document.
    std::size_t total = 0;
    if (state && state->doc)
        for (const auto& spread : state->doc->spreads) total += spread->pages.size();
    auto listed = pdf::parse_page_range(*positions, total);
    // If the parser still refuses, no single piece is known to be at fault, so the whole typed
    // text is quoted.
    if (!listed) return std::unexpected(i18n::fill(language, "No page \u201c{}\u201d", json::utf8::trim(text)));
    return std::vector<std::uint64_t>(listed->begin(), listed->end());
}

// Each pass takes the longest run of consecutive positions starting at `k`. With {3, 4, 7} the
// first run ends at index 1 and the second is 7 alone, which reads "4–5, 8" when labels follow
// positions. The list must ascend for neighbours to be found; an empty list gives an empty text.
std::string page_runs(const engine::Session& session, const std::vector<std::uint64_t>& pages) {
    std::string out;
    for (std::size_t k = 0; k < pages.size();) {
        std::size_t end = k;
        while (end + 1 < pages.size() && pages[end + 1] == pages[end] + 1) ++end;
        if (!out.empty()) out += ", ";
        out += session.page_label(pages[k]);
        if (end > k) out += "\u2013" + session.page_label(pages[end]);
        k = end + 1;
    }
    return out;
}

}  // namespace brivane::ui::dialogs
