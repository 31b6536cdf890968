#pragma once
// The credits of the About window: the people who built the code base and the models credited
// with commits to it, from tables compiled into the program (data/credits.json, which
// scripts/make-credits makes from the repository's history). The contributors show as a flowing
// "grab bag" of names or as a sortable table; how the view is set up lives in the toolkit's
// per-id memory while the program runs. Nothing here reads a document or runs a command. A row
// whose dates are empty or malformed sorts as its bytes say (empty dates last) and never throws.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/memory.h"

namespace brivane::ui::credits {

// One credited person.
struct Contributor {
    std::string_view login;  // the user name at the code-hosting service
    std::string_view first;  // first commit, ISO 8601 UTC ("2024-03-01T09:30:00Z"); may be empty
    std::string_view last;   // last commit, the same form
    std::optional<std::string_view> display_name;
    std::optional<std::string_view> full_name;
    std::uint64_t prs = 0, commits = 0, added = 0, deleted = 0, bin_added = 0, bin_removed = 0;
    // The person's profile page, only where the record holds one (an https address); the name is
    // a link only then.
    std::optional<std::string_view> profile = {};

    // "@{login}: {prs} PRs, {commits} commits, +{added} / −{deleted} lines (Δ {delta}), +{bin
    // added} / −{bin removed} binary assets, {first} – {last}".
    std::string summary() const;
};

// One credited model.
struct ModelRow {
    std::string_view company, model, version;
    std::uint64_t commits = 0, added = 0, deleted = 0;
};

// The compiled-in tables and the code base's total commit count.
std::span<const Contributor> contributors();
std::span<const ModelRow> models();
std::uint64_t total_commits();
// Whether the tables were made from the history of the checkout the program was built from
// (else from the stored credits file), and the day of the last commit they count ("2026-12-28").
bool from_history();
std::string_view made_on();
// The revision whose history they count.
std::string_view made_from();

// Which name a contributor shows as.
enum class NameMode : std::uint8_t { Username = 0, DisplayName = 1, FullName = 2 };

// The sort keys, in the order of the sort list and of the table's columns.
inline constexpr std::size_t SORT_KEYS = 10;
inline constexpr std::uint8_t KEY_NAME = 0, KEY_FIRST = 8, KEY_LAST = 9;
// Their sort labels ("Name (A–Z)" …) and column headers ("Name", "PRs" …).
std::string_view sort_label(std::uint8_t key);
std::string_view column_header(std::uint8_t key);

// The contributors view's settings: four bytes, kept under "credits_view".
struct View {
    bool ascending = true;
    bool table = false;  // false: the grab bag
    std::uint8_t name_mode = 0;
    std::uint8_t sort_key = KEY_FIRST;
    bool operator==(const View&) const = default;

    // Picks a key: names and dates rise, counts fall. The current key flips the direction.
    void choose(std::uint8_t key);
};
static_assert(sizeof(View) == 4);
kit::MemoryKey view_key();

// "@login" unless the mode asks for a name the contributor has.
std::string shown_name(const Contributor& c, NameMode mode);
// The date part (the first 10 bytes when they end on a character boundary, else the whole
// text); "—" for an empty text.
std::string date_text(std::string_view iso);
// The profile page the record holds, if any.
std::optional<std::string> profile_url(const Contributor& c);

// Three-way comparison on one key: names lower-cased without their leading "@", counts as
// numbers, the line delta as a signed 128-bit number, dates byte by byte with an empty date
// after every other.
int compare(const Contributor& a, const Contributor& b, NameMode mode, std::uint8_t key);
// The contributors in display order: on the key (reversed when descending), then by shown name
// ascending, then by login; stable.
std::vector<const Contributor*> sorted(std::span<const Contributor> list, NameMode mode, std::uint8_t key,
                                       bool ascending);

// "1,234,567"; "0" for zero.
std::string group(std::uint64_t n);
// `n` grouped as `language` writes it: "1,557" in English, "1 557" (a no-break space) in French.
std::string group(std::string_view language, std::uint64_t n);
// The header of the contributors in `language`, singular or plural as the language counts:
// "1 contributor · 1,557 commits", "1 contributeur · 1 557 validations"; with the day the data was
// made when `made_on` is not empty (stored data, not the build's history): "… · as of 2026-12-28".
std::string tally(std::string_view language, std::uint64_t people, std::uint64_t commits,
                  std::string_view made_on = {});
// "+{}" from zero up, "−{}" (U+2212) below, with `group` of the magnitude (at most the largest
// 64-bit number).
std::string signed_(__int128 n);
// The model's share of all commits, as the models grid shows it: "{:.0}%" of commits × 100 ÷
// the larger of `commits_total` and the compiled-in total.
std::string share(std::uint64_t commits, std::uint64_t commits_total);

// ---- drawn (need a frame)

// The settings row, the header, and the list or the table of `list` in a scroll area filling
// what is left of the region; the profile page of a name clicked this frame.
std::optional<std::string> contributors_ui(std::span<const Contributor> list);
std::optional<std::string> contributors_ui();
// The models grid, with the shares of `commits_total`; a note when the list is empty.
void models_ui(std::span<const ModelRow> list, std::uint64_t commits_total);
void models_ui(std::uint64_t commits_total);

}  // namespace brivane::ui::credits
