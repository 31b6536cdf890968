/*
 * Draws the contributor and model credits and holds the sorting and number formatting behind them.
 * In each frame contributors_ui loads the stored View, lets settings_row change it, sorts pointers
 * to the rows, and hands them to table or grab_bag. The View is written back last, because both
 * the settings row and the table's headers can change it. A clicked name travels back up as the
 * returned profile address; nothing here opens it. models_ui is simpler: it keeps no state and
 * draws its rows in the order given.
 */
#include "ui/credits.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "doc/text.h"
#include "ui/chrome/draw.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::credits {

namespace credits_data {

// The rows made from the repository's history: CONTRIBUTOR_ROWS, MODEL_ROWS, their counts and
// TOTAL_COMMITS.
#include "ui/credits.inc"

// One sort key's two texts: `label` for the sort list and the header tooltips, `header` for the
// table column.
struct Key {
    std::string_view label, header;
};
// The index in this array is the key number that compare, count and KEY_NAME, KEY_FIRST and
// KEY_LAST work with, and table fills its columns in the same order, so an entry can't be moved by
// itself. The "−Bin" literal is in two pieces because B is a hexadecimal digit and would otherwise
// be read as part of the \x92 escape.
constexpr Key KEYS[SORT_KEYS] = {
    {"Name (A\xE2\x80\x93Z)", "Name"},
    {"Merged PRs", "PRs"},
    {"Commits", "Commits"},
    {"Lines added", "+LOC"},
    {"Lines deleted", "\xE2\x88\x92LOC"},
    {"Line delta", "\xCE\x94LOC"},
    {"Binary assets added", "+Bin"},
    {"Binary assets removed",
     "\xE2\x88\x92"
     "Bin"},
    {"First commit", "First"},
    {"Last commit", "Last"},
};

// The minus sign U+2212 in UTF-8, three bytes long, so it is kept as text and not as a char.
constexpr std::string_view MINUS = "\xE2\x88\x92";

// Widened before subtracting: 5 added and 8 deleted give -3, where unsigned 64-bit arithmetic
// would wrap to a huge number.
__int128 delta(const Contributor& c) { return static_cast<__int128>(c.added) - static_cast<__int128>(c.deleted); }

// The plain counts by key number. compare handles keys 0, 5, 8 and 9 itself before it gets here,
// so the default stands for key 7 and for any number past the table.
std::uint64_t count(const Contributor& c, std::uint8_t key) {
    switch (key) {
        case 1: return c.prs;
        case 2: return c.commits;
        case 3: return c.added;
        case 4: return c.deleted;
        case 6: return c.bin_added;
        default: return c.bin_removed;
    }
}

template <class T>
int three_way(const T& a, const T& b) {
    // Needs nothing but `<`, so the same code serves strings, unsigned counts and 128-bit deltas.
    // The result is exactly -1, 0 or 1, which lets sorted negate it without overflow.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The name as key 0 compares it: leading "@" gone, lower-cased.
std::string name_key(const Contributor& c, NameMode mode) {
    std::string name = shown_name(c, mode);
    // Every leading "@" is skipped, so "@@Ann" and "ann" compare equal. A name made of "@" alone
    // finds no position; it becomes the empty key, since substr with npos would throw.
    const std::size_t at = name.find_first_not_of('@');
    return doc::text::lower(at == std::string::npos ? std::string_view() : std::string_view(name).substr(at));
}

// ---- drawing

// Items laid out left to right, wrapping to a new row when the next would pass the width.
class Flow {
public:
    // The available width is read once, here, so a Flow has to be created inside the window or
    // child its items are drawn in, just before the first of them.
    Flow() : row_(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x) {}
    // Call before each item, with its width.
    void next(float width) {
        // The first item reports its width too, but never calls SameLine, which would pull it up
        // beside whatever was drawn before the flow.
        const bool same = row_.next(width);
        if (!first_ && same) ImGui::SameLine();
        first_ = false;
    }

private:
    kit::WrapRow row_;
    bool first_ = true;
};

// Measures the text as shown, not the English, because a translation can be longer and the
// wrapping would then be decided on the wrong width.
float text_width(std::string_view english) { return ImGui::CalcTextSize(kit::shown_text(english).c_str()).x; }

// Takes the text already as shown. ImGui pads a button on both sides, hence twice the horizontal
// frame padding.
float button_width(std::string_view shown) {
    return ImGui::CalcTextSize(std::string(shown).c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// The line is one pixel wide and takes part in the wrapping like any other item. SeparatorEx comes
// from imgui_internal.h.
void vertical_separator(Flow& flow) {
    flow.next(1);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
}

// Begin and end pointers are passed because a string_view need not end in a NUL, and
// TextUnformatted leaves any "%" in the text alone.
void weak(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(theme::current().text_dim));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    kit::log_item("label", text, text);
}

// The settings row; the view as the user left it this frame.
void settings_row(View& view) {
    // Each item announces its width to the flow directly before it is drawn. The order matters:
    // next may call SameLine, which acts on the item that follows.
    Flow flow;
    flow.next(text_width("Show"));
    // Lowers the bare text to the baseline of the framed combo and button that share the row.
    ImGui::AlignTextToFramePadding();
    kit::label("Show");
    static constexpr std::string_view MODES[] = {"Username", "Display name", "Real name"};
    // The index is stored as the name mode, so MODES has to stay in the order of the NameMode
    // values.
    for (std::uint8_t m = 0; m < 3; ++m) {
        flow.next(text_width(MODES[m]));
        if (dialogs::selectable(MODES[m], view.name_mode == m)) view.name_mode = m;
    }
    vertical_separator(flow);
    flow.next(text_width("Sort"));
    kit::label("Sort");
    // Read before the list is drawn, so the closed box shows a newly picked key from the next
    // frame on.
    const std::string current = kit::shown_text(sort_label(view.sort_key));
    // The width announced here and the one set on the next line must agree, or the flow would wrap
    // at the wrong place.
    flow.next(180);
    ImGui::SetNextItemWidth(180);
    const std::string combo_id = "##credits_sort";  // an id, not a text: nothing to translate
    if (kit::begin_combo(combo_id.c_str(), current, "credits_sort")) {
        for (std::uint8_t k = 0; k < SORT_KEYS; ++k)
            if (dialogs::selectable(sort_label(k), view.sort_key == k)) view.choose(k);
        kit::end_combo();
    }
    // Read after the combo: a key picked in this frame has already set its own direction, and the
    // arrow shows that one.
    const std::string_view arrow = view.ascending ? "\xE2\x96\xB2" : "\xE2\x96\xBC";
    flow.next(button_width(arrow));
    const kit::Response flip = kit::button(arrow);
    chrome::draw::tooltip(flip, "Reverse the order");
    if (flip.clicked) view.ascending = !view.ascending;
    vertical_separator(flow);
    // This entry and "Table" act as a pair of radio buttons over the one `table` flag.
    flow.next(text_width("Grab bag"));
    if (dialogs::selectable("Grab bag", !view.table)) view.table = false;
    flow.next(text_width("Table"));
    if (dialogs::selectable("Table", view.table)) view.table = true;
}

// How wide `name_link` draws a contributor's name.
float name_width(const Contributor& c, NameMode mode) {
    // Must measure what name_link draws, because grab_bag wraps by this number and link_label is
    // given it as its width. Linked names are measured at size 11 plus 2 pixels, plain ones in the
    // current ImGui font.
    const std::string name = shown_name(c, mode);
    if (profile_url(c)) return chrome::draw::width(chrome::draw::text(name, false, 11, {})) + 2;
    return ImGui::CalcTextSize(name.c_str()).x;
}

// A contributor's name, the summary as its hover text: a link to the profile page where the
// record holds one (the page when clicked), plain text otherwise.
std::optional<std::string> name_link(const Contributor& c, NameMode mode) {
    const std::string name = shown_name(c, mode);
    std::optional<std::string> url = profile_url(c);
    kit::Response r;
    if (url) {
        // In force until the end of this block, so that the link takes the person's name as it is
        // and not as an interface text to translate.
        const kit::translate::AsIs person;
        r = widgets::link_label(name, name_width(c, mode));
    } else {
        ImGui::TextUnformatted(name.c_str());
        r = kit::response();
        kit::log_data("label", name, name);
    }
    // The summary is put together only for the name under the pointer; formatting it for every row
    // in every frame would be wasted work.
    kit::tooltip(r, r.hovered ? c.summary() : std::string());
    // A name without a page has an empty `url`, so a click on it also returns nothing.
    return r.clicked ? url : std::nullopt;
}

std::optional<std::string> table(const std::vector<const Contributor*>& rows, View& view) {
    std::optional<std::string> clicked;
    constexpr ImGuiTableFlags FLAGS = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    // When BeginTable returns false, EndTable must not be called, so this leaves at once.
    if (!ImGui::BeginTable("credits_table", static_cast<int>(SORT_KEYS), FLAGS)) return clicked;
    ImGui::TableNextRow();
    for (std::uint8_t k = 0; k < SORT_KEYS; ++k) {
        ImGui::TableNextColumn();
        std::string text = kit::shown_text(column_header(k));
        if (k == view.sort_key) text += view.ascending ? " \xE2\x96\xB2" : " \xE2\x96\xBC";
        ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(theme::current().text_strong));
        // ImGui takes the button's identity from the part starting at "###". With "PRs ▼###PRs"
        // the arrow can come and go without making it a different button.
        ImGui::Button((text + "###" + std::string(column_header(k))).c_str());
        ImGui::PopStyleColor();
        const kit::Response r = kit::response();
        kit::log_item("button", column_header(k), text);
        chrome::draw::tooltip(r, sort_label(k));
        if (r.clicked) {
            // A second click on the current column reverses it, while another column starts in its
            // own usual direction. The rows were sorted before the table was drawn, so the new
            // order appears in the next frame.
            if (k == view.sort_key) view.ascending = !view.ascending;
            else view.choose(k);
        }
    }
    const auto cell = [](const std::string& text) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(text.c_str());
    };
    const NameMode mode = static_cast<NameMode>(view.name_mode);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Contributor& c = *rows[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The row number keeps two people with the same shown name from sharing one ImGui id.
        ImGui::PushID(static_cast<int>(i));
        if (auto url = name_link(c, mode)) clicked = std::move(url);
        ImGui::PopID();
        // From here the cells must follow the order of KEYS, since the headers above were written
        // from it.
        cell(group(c.prs));
        cell(group(c.commits));
        cell(group(c.added));
        cell(group(c.deleted));
        cell(signed_(delta(c)));
        cell(group(c.bin_added));
        cell(group(c.bin_removed));
        cell(date_text(c.first));
        cell(date_text(c.last));
    }
    ImGui::EndTable();
    return clicked;
}

std::optional<std::string> grab_bag(const std::vector<const Contributor*>& rows, NameMode mode) {
    std::optional<std::string> clicked;
    Flow flow;
    const float dot = ImGui::CalcTextSize("\xC2\xB7").x;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The dot goes before every name but the first, so a single name has none. It is a flow
        // item of its own and may wrap separately from the names beside it.
        if (i > 0) {
            flow.next(dot);
            weak("\xC2\xB7");
        }
        flow.next(name_width(*rows[i], mode));
        ImGui::PushID(static_cast<int>(i));
        if (auto url = name_link(*rows[i], mode)) clicked = std::move(url);
        ImGui::PopID();
    }
    return clicked;
}

}  // namespace credits_data

std::span<const Contributor> contributors() {
    // The count, not the array's length, says how many rows are real: C++ has no array of length
    // zero, so an empty table needs at least one element.
    return std::span(credits_data::CONTRIBUTOR_ROWS).first(credits_data::CONTRIBUTOR_COUNT);
}
std::span<const ModelRow> models() { return std::span(credits_data::MODEL_ROWS).first(credits_data::MODEL_COUNT); }
std::uint64_t total_commits() { return credits_data::TOTAL_COMMITS; }
bool from_history() { return credits_data::FROM_HISTORY; }
std::string_view made_on() { return credits_data::MADE_ON; }
std::string_view made_from() { return credits_data::MADE_FROM; }

std::string_view sort_label(std::uint8_t key) {
    // A key past the end reads the last entry, so 200 gives the text of key 9 and never indexes
    // outside the table.
    return credits_data::KEYS[std::min<std::size_t>(key, SORT_KEYS - 1)].label;
}
std::string_view column_header(std::uint8_t key) {
    return credits_data::KEYS[std::min<std::size_t>(key, SORT_KEYS - 1)].header;
}

void View::choose(std::uint8_t key) {
    sort_key = std::min<std::uint8_t>(key, SORT_KEYS - 1);
    // Decided from the clamped key, so 200 is stored as 9 and rises like the other dates.
    ascending = sort_key == KEY_NAME || sort_key == KEY_FIRST || sort_key == KEY_LAST;
}

kit::MemoryKey view_key() { return kit::text_key({"credits_view"}); }

std::string shown_name(const Contributor& c, NameMode mode) {
    if (mode == NameMode::DisplayName && c.display_name) return std::string(*c.display_name);
    if (mode == NameMode::FullName && c.full_name) return std::string(*c.full_name);
    // Only the login form carries an "@". Where display names and logins are mixed, name_key
    // removes it, so "Ann" and "@bob" sort by their letters.
    return fmt::format("@{}", c.login);
}

std::string date_text(std::string_view iso) {
    if (iso.empty()) return "\xE2\x80\x94";
    // Byte 10 is the first one after the date. If its top two bits are 10 it continues a UTF-8
    // character, and cutting there would split that character. "2024-03-01T09:30:00Z" becomes
    // "2024-03-01"; text of 10 bytes or fewer is returned whole.
    if (iso.size() > 10 && (static_cast<unsigned char>(iso[10]) & 0xC0) != 0x80) return std::string(iso.substr(0, 10));
    return std::string(iso);
}

std::optional<std::string> profile_url(const Contributor& c) {
    // The scheme is matched exactly and in lower case; any other address leaves the name as plain
    // text.
    if (!c.profile || !c.profile->starts_with("https://")) return std::nullopt;
    return std::string(*c.profile);
}

int compare(const Contributor& a, const Contributor& b, NameMode mode, std::uint8_t key) {
    using namespace credits_data;
    switch (key) {
        case KEY_NAME: return three_way(name_key(a, mode), name_key(b, mode));
        case 5: return three_way(delta(a), delta(b));
        case KEY_FIRST:
        case KEY_LAST: {
            // Dates of one ISO 8601 form, all in UTC, sort in time order when compared byte by
            // byte, so nothing is parsed and odd text cannot fail.
            const std::string_view x = key == KEY_FIRST ? a.first : a.last;
            const std::string_view y = key == KEY_FIRST ? b.first : b.last;
            // Reached with exactly one date empty. Two empty dates go on to the line below and
            // tie.
            if (x.empty() != y.empty()) return x.empty() ? 1 : -1;
            return three_way(x, y);
        }
        default: return three_way(count(a, key), count(b, key));
    }
}

std::vector<const Contributor*> sorted(std::span<const Contributor> list, NameMode mode, std::uint8_t key,
                                       bool ascending) {
    // Pointers into `list`, not copies: the result is valid only as long as the rows it was made
    // from.
    std::vector<const Contributor*> out;
    out.reserve(list.size());
    for (const Contributor& c : list) out.push_back(&c);
    std::ranges::stable_sort(out, [&](const Contributor* a, const Contributor* b) {
        int order = compare(*a, *b, mode, key);
        // Only the chosen key is reversed. Two people with 5 commits each stay in rising name
        // order whichever way the counts run.
        if (!ascending) order = -order;
        if (order == 0) order = compare(*a, *b, mode, KEY_NAME);
        if (order == 0) order = credits_data::three_way(a->login, b->login);
        return order < 0;
    });
    return out;
}

std::string group(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three. For "1234567"
        // that is before index 1 (6 left) and index 4 (3 left): "1,234,567". The test on i keeps
        // "123" from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string group(std::string_view language, std::uint64_t n) {
    std::string out = group(n);
    // An empty language means English here, and any other is written the French way.
    if (language.empty()) return out;
    std::string french;
    // The no-break space is two bytes in UTF-8, so a comma can't be overwritten in place and the
    // text is built anew.
    for (const char ch : out) french += ch == ',' ? std::string("\u00A0") : std::string(1, ch);
    return french;
}

std::string tally(std::string_view language, std::uint64_t people, std::uint64_t commits, std::string_view made_on) {
    // English counts 1 as one; French 0 and 1.
    const auto one = [&](std::uint64_t n) { return language.empty() ? n == 1 : n <= 1; };
    // Singular and plural are separate whole templates, since fitting an ending onto a translated
    // word would not work in every language. No people gives "0 contributors" in English but the
    // singular in French.
    std::string out = one(people) ? i18n::fill(language, "{} contributor", group(language, people))
                                  : i18n::fill(language, "{} contributors", group(language, people));
    out += " \u00B7 ";
    out += one(commits) ? i18n::fill(language, "{} commit", group(language, commits))
                        : i18n::fill(language, "{} commits", group(language, commits));
    if (!made_on.empty()) out += " \u00B7 " + i18n::fill(language, "as of {}", made_on);
    return out;
}

std::string signed_(__int128 n) {
    constexpr auto most = static_cast<__int128>(std::numeric_limits<std::uint64_t>::max());
    // Capped before the cast, which would otherwise drop the high bits of a magnitude over 64
    // bits. The difference of two 64-bit counts always fits.
    const __int128 magnitude = std::min(n < 0 ? -n : n, most);
    return fmt::format("{}{}", n < 0 ? credits_data::MINUS : "+", group(static_cast<std::uint64_t>(magnitude)));
}

std::string share(std::uint64_t commits, std::uint64_t commits_total) {
    // Taking the larger total keeps a caller's smaller number from inflating the share. With 200
    // as the larger one, 30 commits show as "15%"; zero on both sides is answered before the
    // division.
    const std::uint64_t d = std::max(commits_total, total_commits());
    if (d == 0) return "0%";
    return fmt::format("{:.0f}%", static_cast<double>(commits) * 100.0 / static_cast<double>(d));
}

std::string Contributor::summary() const {
    const __int128 d = static_cast<__int128>(added) - static_cast<__int128>(deleted);
    // The twelve arguments fill the placeholders in order. Line counts are grouped with commas,
    // while pull requests, commits and binary assets are given as bare numbers.
    return i18n::fill(
        i18n::hook_language(),
        "@{}: {} PRs, {} commits, +{} / {}{} lines (\xCE\x94 {}), +{} / {}{} binary assets, {} \xE2\x80\x93 {}", login,
        prs, commits, group(added), credits_data::MINUS, group(deleted), signed_(d), bin_added, credits_data::MINUS,
        bin_removed, date_text(first), date_text(last));
}

std::optional<std::string> contributors_ui(std::span<const Contributor> list) {
    View view = kit::memory().get_or<View>(view_key(), View{});
    credits_data::settings_row(view);
    const NameMode mode = static_cast<NameMode>(std::min<std::uint8_t>(view.name_mode, 2));
    // Sorted anew in every frame, after the settings row, so a changed key, direction or name mode
    // takes effect at once.
    const std::vector<const Contributor*> rows = sorted(list, mode, view.sort_key, view.ascending);
    {
        // Counted and grouped in the interface language already.
        const kit::translate::AsIs shown;
        credits_data::weak(tally(i18n::hook_language(), rows.size(), total_commits(),
                                 from_history() ? std::string_view() : made_on()));
    }
    ImGui::Separator();
    std::optional<std::string> clicked;
    if (ImGui::BeginChild("credits_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
        if (rows.empty()) kit::label("No contributor data was built into this copy.");
        else if (view.table) clicked = credits_data::table(rows, view);
        else clicked = credits_data::grab_bag(rows, mode);
    }
    // Called whatever BeginChild returned, as ImGui requires for child windows; tables follow the
    // opposite rule.
    ImGui::EndChild();
    kit::memory().set(view_key(), view);
    return clicked;
}

std::optional<std::string> contributors_ui() { return contributors_ui(contributors()); }

void models_ui(std::span<const ModelRow> list, std::uint64_t commits_total) {
    if (list.empty()) {
        kit::label("No model credits were built into this copy.");
        return;
    }
    constexpr ImGuiTableFlags FLAGS = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    if (!ImGui::BeginTable("credits_models", 6, FLAGS)) return;
    ImGui::TableNextRow();
    // Pushed for the header row alone and popped before the first model, so the body keeps the
    // normal text colour.
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(theme::current().text_strong));
    for (std::string_view h : {"Company", "Model", "Version", "Commits", "% of all commits", "Lines +/\xE2\x88\x92"}) {
        ImGui::TableNextColumn();
        kit::label(h);
    }
    ImGui::PopStyleColor();
    // Each value is logged as it is drawn, and the view's bounds are passed because its text need
    // not end in a NUL.
    const auto cell = [](std::string_view text) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        kit::log_data("cell", text, text);
    };
    for (const ModelRow& m : list) {
        ImGui::TableNextRow();
        cell(m.company);
        cell(m.model);
        cell(m.version);
        cell(group(m.commits));
        cell(share(m.commits, commits_total));
        cell(fmt::format("+{} / {}{}", group(m.added), credits_data::MINUS, group(m.deleted)));
    }
    ImGui::EndTable();
}

void models_ui(std::uint64_t commits_total) { models_ui(models(), commits_total); }

}  // namespace brivane::ui::credits
