/*
 * Draws the Properties panel for an open document and turns clicks and typed values into commands.
 * document_sections takes one snapshot for the frame, derives the page count and the page in view
 * from it, and hands them to the section functions, which draw from top to bottom. Document edits
 * leave through BrivaneApp::run as a command name with JSON arguments, while the rest of the frame
 * goes on drawing the old snapshot. The document grid and the guide lock are different: they are
 * flipped straight in ui_state. Page indices count from 0 across all spreads.
 */
#include "ui/panels/properties/document.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/new_document.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/chrome/draw.h"
#include "ui/dialogs/document.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/painter.h"
#include "ui/panels/memo.h"
#include "ui/panels/properties/panel.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace document_parts {

constexpr double MAX_PAGES = 9999;

// The page with a document index, counting the pages of the spreads in order.
const doc::Page* page_at(const doc::Document& d, std::uint64_t index) {
    // The index is reduced by each spread's page count until it falls inside one. With spreads of
    // 1, 2 and 2 pages, index 4 becomes 3, then 1, which is the second page of the third spread.
    for (const doc::Shared<doc::Spread>& s : d.spreads) {
        if (index < s->pages.size()) return &s->pages[index];
        index -= s->pages.size();
    }
    // Reached for an index past the last page and for a document without pages, so a caller has to
    // test the result.
    return nullptr;
}

// An index is valid for page_at exactly when it is below this sum.
std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const doc::Shared<doc::Spread>& s : d.spreads) n += s->pages.size();
    return n;
}

// A labelled row: 8 points above, the title in an area 100 × 23, the row's controls beside it,
// 6 points below.
void section_row(std::string_view title, const std::function<void()>& controls) {
    const theme::Tokens t = theme::current();
    sections::advance(8);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    {
        kit::DrawListPainter p;
        chrome::draw::paint_left(p, at.x, at.y + 11.5f, chrome::draw::text(title, false, 11.5f, t.text));
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x + 100, at.y + 1));
    controls();
    // The controls may leave the cursor anywhere. Going back to the row's corner and submitting
    // one item of the full width makes the layout continue below the row; moving the cursor alone
    // would not claim the space.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(std::max(1.0f, ImGui::GetContentRegionAvail().x), 23));
    sections::advance(1);  // with the item spacing, 6 points
}

// A row of icon toggles 23 × 21, 14 apart, after 4 points; the index clicked.
struct Toggle {
    const char* icon;
    const char* tooltip;
    // The state to draw. A click does not change it here; the caller acts on the returned index.
    bool on;
};
// The result is an index into `row`, so the caller's branches must follow the order of its array.
// It is empty when nothing was clicked in this frame.
std::optional<std::size_t> toggles(std::span<const Toggle> row) {
    std::optional<std::size_t> clicked;
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x + 4, ImGui::GetCursorScreenPos().y));
    // SameLine takes its gap from the horizontal item spacing, so the 14 is pushed for this row
    // and the vertical spacing is passed on unchanged. Without the matching pop the gap would
    // carry over to later widgets.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) ImGui::SameLine();
        if (widgets::icon_toggle_sized(row[i].icon, row[i].on, row[i].tooltip, 23, 21).clicked) clicked = i;
    }
    ImGui::PopStyleVar();
    return clicked;
}

// Common set-up of the width, height and margin fields. It only builds the description; the caller
// passes it to NumField::show and gets a value back when there is an edit.
widgets::NumField length_field(const char* id, double value, geom::Unit unit, double min, double max, float width) {
    widgets::NumField f;
    f.id = id;
    f.value = value;
    f.kind = widgets::NumKind::Measure(unit);
    f.min = min;
    f.max = max;
    f.width = width;
    f.spinner = true;
    return f;
}

// Finds the page's size in the list by its dimensions and sends a new size when a row is picked,
// keeping the orientation. `s` belongs to the caller's snapshot, which must stay alive through the
// call.
void page_size_menu(BrivaneApp& app, const doc::DocSettings& s) {
    const std::string_view shown = preset_name(s.pageWidth, s.pageHeight);
    // A size's name is shown as it is; "Custom" is the interface's word.
    const kit::Response r =
        widgets::dropdown_h(shown == "Custom" ? kit::shown_text(shown) : std::string(shown), 93, 21);
    widgets::popup_toggle(r, "##page_sizes");
    // Puts the popup's top left corner under the button's bottom left one. ImGui applies the
    // position to the next window begun, so this has to come before begin_popup.
    ImGui::SetNextWindowPos(ImVec2(r.rect.x0, r.rect.y1));
    std::optional<PageSize> chosen;
    if (kit::begin_popup("##page_sizes", {140, 0}, {400, 400})) {
        for (const PageSize& size : page_sizes())
            if (panels::detail::name_button(size.name, size.name == shown, std::max(140.0f, ImGui::GetContentRegionAvail().x))
                    .clicked)
                chosen = size;
        // The loop only notes the choice. The command waits until the popup has been ended, so the
        // document does not change between begin_popup and end_popup.
        if (chosen) ImGui::CloseCurrentPopup();
        kit::end_popup();
    }
    widgets::popup_seen("##page_sizes");
    if (!chosen) return;
    // The list holds upright sizes, so a landscape page gets the sides exchanged: picking 504 ×
    // 612 on a page of 792 × 612 sends width 612 and height 504. A square page counts as portrait.
    const bool landscape = s.pageWidth > s.pageHeight;
    (void)app.run("layout.documentSetup", {{"width", landscape ? chosen->height : chosen->width},
                                           {"height", landscape ? chosen->width : chosen->height}});
}

// `pages` must be the page count of `d`, because the difference between it and the typed count
// decides how many pages are inserted or deleted.
void document_section(BrivaneApp& app, const doc::Document& d, std::uint64_t pages) {
    const doc::DocSettings& s = d.settings;
    const geom::Unit unit = s.horizontalUnits;
    const theme::Tokens t = theme::current();
    widgets::section("Document");
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    page_size_menu(app, s);
    const bool landscape = s.pageWidth > s.pageHeight;
    ImGui::SetCursorScreenPos(ImVec2(row.x + 126, row.y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
    const bool portrait_click = widgets::icon_toggle_sized("orient-portrait", !landscape, "Portrait", 23, 21).clicked;
    ImGui::SameLine();
    const bool landscape_click = widgets::icon_toggle_sized("orient-landscape", landscape, "Landscape", 23, 21).clicked;
    ImGui::PopStyleVar();
    // A click on the orientation already in force sends nothing. The other one exchanges the
    // sides, so 612 × 792 becomes 792 × 612.
    if ((portrait_click && landscape) || (landscape_click && !landscape))
        (void)app.run("layout.documentSetup", {{"width", s.pageHeight}, {"height", s.pageWidth}});

    // 21 for the first line's height and 3 for the gap. The H: line then starts 26 below this one.
    const float y = row.y + 21 + 3;
    ImGui::SetCursorScreenPos(ImVec2(row.x, y));
    widgets::caption_w("W:", 20);
    ImGui::SetCursorScreenPos(ImVec2(row.x + 21, y));
    const auto w = widgets::NumField::show(length_field("width", s.pageWidth, unit, 1, 15552, 72));
    {
        kit::DrawListPainter p;
        icons::paint(p, {row.x + 127, y + 2, row.x + 144, y + 19}, "page-count", t.icon);
    }
    ImGui::SetCursorScreenPos(ImVec2(row.x + 150, y));
    widgets::NumField count;
    count.id = "pagecount";
    count.value = static_cast<double>(pages);
    count.kind = widgets::NumKind::Plain("", 0).refusing();
    // 0 is held at one page; a count beyond the most pages is refused, not cut down.
    count.min = 0;
    count.max = document_parts::MAX_PAGES;
    count.width = 68;
    const auto typed = widgets::NumField::show(count);
    ImGui::SetCursorScreenPos(ImVec2(row.x, y + 26));
    widgets::caption_w("H:", 20);
    ImGui::SetCursorScreenPos(ImVec2(row.x + 21, y + 26));
    const auto h = widgets::NumField::show(length_field("height", s.pageHeight, unit, 1, 15552, 72));
    ImGui::SetCursorScreenPos(ImVec2(row.x + 126, y + 26));
    // A local copy for the checkbox to write to. The snapshot keeps the old value, and comparing
    // the two at the end of the function finds the change.
    bool facing = s.facingPages;
    widgets::checkbox(facing, "Facing Pages");
    ImGui::SetCursorScreenPos(ImVec2(row.x, y));
    // The fields were placed by hand, so one item reserves their area: 26 down to the second line
    // plus 21 for its height.
    ImGui::Dummy(ImVec2(width, 47));

    // Each command names just the side that was edited, so the other side is not sent along.
    if (w) (void)app.run("layout.documentSetup", {{"width", *w}});
    if (h) (void)app.run("layout.documentSetup", {{"height", *h}});
    if (typed) {
        // The target is at least 1. From 5 pages, a typed 8 inserts 3 pages after index 4, and a
        // typed 3 deletes indices 3 and 4. The present count sends nothing.
        const std::uint64_t target = page_count_target(*typed);
        if (target > pages) {
            json::Value args = {{"count", target - pages}};
            // Without pages there is no index to insert after, and `pages - 1` would wrap round to
            // the largest 64-bit value.
            if (pages > 0) args["after"] = pages - 1;
            (void)app.run("layout.pages.insert", args);
        } else if (target < pages) {
            json::Value list = json::Value::array();
            // Takes the pages at the end of the document, so the ones that stay keep their
            // indices.
            for (std::uint64_t i = target; i < pages; ++i) list.push_back(i);
            (void)app.run("layout.pages.delete", {{"pages", list}});
        }
    }
    if (facing != s.facingPages) (void)app.run("layout.documentSetup", {{"facingPages", facing}});
}

void margins_section(BrivaneApp& app, const doc::Document& d, std::uint64_t current) {
    const theme::Tokens t = theme::current();
    widgets::section("Margins");
    // When `current` has no page, the four fields and the link button are left out, but the Adjust
    // Layout button is still drawn.
    if (const doc::Page* page = page_at(d, current)) {
        // Linked until the user breaks the link. The choice is kept as a temporary value of the
        // interface, not in the document.
        const bool linked = temp_bool("margins_linked").value_or(true);
        const bool facing = d.settings->facingPages;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        struct Entry {
            const char* icon;
            const char* tooltip;
            double value;
            float x, y;
        };
        const doc::Margins& m = page->margins;
        // The order matters: an entry's index is also its index in `v` below. The last two numbers
        // are offsets from the section's corner and give two columns of two rows.
        const Entry entries[4] = {
            {"margin-top", "Top", m.top, 0, 0},
            {"margin-bottom", "Bottom", m.bottom, 0, 26},
            {"margin-outside", facing ? "Outside" : "Right", m.outside, 127, 0},
            {"margin-inside", facing ? "Inside" : "Left", m.inside, 127, 26},
        };
        std::optional<std::pair<int, double>> edit;
        for (int i = 0; i < 4; ++i) {
            const Entry& e = entries[i];
            const kit::Rect icon{at.x + e.x, at.y + e.y + 2, at.x + e.x + 17, at.y + e.y + 19};
            {
                kit::DrawListPainter p;
                icons::paint(p, icon, e.icon, t.icon);
            }
            // The four hover areas share one label, so the index is pushed to give each an ImGui
            // id of its own.
            ImGui::PushID("micon");
            ImGui::PushID(i);
            const kit::Response hover = chrome::draw::hit("##micon", icon);
            ImGui::PopID();
            ImGui::PopID();
            chrome::draw::tooltip(hover, e.tooltip);
            ImGui::SetCursorScreenPos(ImVec2(at.x + e.x + 20, at.y + e.y));
            if (const auto v = widgets::NumField::show(length_field(e.icon, e.value, d.settings->horizontalUnits, 0, 8000, 73)))
                edit = {i, *v};
        }
        ImGui::SetCursorScreenPos(ImVec2(at.x + 99, at.y + 12.5f));
        // `linked` was read before this click, so a margin edit in the same frame still follows
        // the old setting.
        if (widgets::icon_toggle_sized(linked ? "link" : "link-broken", linked, "Make all settings the same", 22, 21)
                .clicked)
            set_temp_bool("margins_linked", !linked);
        ImGui::SetCursorScreenPos(at);
        ImGui::Dummy(ImVec2(width, 47));
        if (edit) {
            // The command carries all four margins, so the untouched ones are filled in from the
            // page in view. With 36, 36, 36 and 54 and a new top of 20, a linked edit sends 20
            // four times and an unlinked one sends 20, 36, 36 and 54.
            double v[4] = {m.top, m.bottom, m.outside, m.inside};
            if (linked) std::fill(std::begin(v), std::end(v), edit->second);
            else v[edit->first] = edit->second;
            (void)app.run("layout.marginsAndColumns",
                          {{"margins", {{"top", v[0]}, {"bottom", v[1]}, {"outside", v[2]}, {"inside", v[3]}}}});
        }
    }
    sections::advance(6);
    if (widgets::outline_button("Adjust Layout", std::max(ImGui::GetContentRegionAvail().x - 8, 60.0f)).clicked)
        dialogs::open_document_setup(app);
    sections::separator({});
}

// Adds one page after the page in view, for the page row and for the quick action. The index is
// held to the last page, so with 4 pages a `current` of 7 gives 3. Without pages the key is left
// out.
void insert_page(BrivaneApp& app, std::uint64_t pages, std::uint64_t current) {
    json::Value args = {{"count", 1}};
    if (pages > 0) args["after"] = std::min(current, pages - 1);
    (void)app.run("layout.pages.insert", args);
}

void page_section(BrivaneApp& app, const doc::Document& d, std::uint64_t pages, std::uint64_t current) {
    widgets::section("Page");
    const ImVec2 row = ImGui::GetCursorScreenPos();
    // One name for each page in document order, so the index picked in the list is the page index
    // itself.
    std::vector<std::string> names;
    names.reserve(pages);
    const bool absolute = app.session.prefs.absolutePageNumbers;
    for (std::uint64_t i = 0; i < pages; ++i) names.push_back(absolute ? std::to_string(i + 1) : d.page_name(i));
    // The clamp keeps the lookup in `names` within range when `current` lies past the end. Without
    // pages nothing is selected and the label is empty.
    const std::optional<std::size_t> shown =
        pages > 0 ? std::optional<std::size_t>(std::min(current, pages - 1)) : std::nullopt;
    const std::string label = shown ? names[*shown] : std::string();
    ImGui::PushID("page_list");
    const auto chosen = widgets::dropdown_list(label, names, shown, 93);
    ImGui::PopID();
    ImGui::SetCursorScreenPos(ImVec2(row.x + 172, row.y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
    const bool insert = widgets::icon_toggle_sized("style-new", false, "Insert Page", 22, 21).clicked;
    ImGui::SameLine();
    const bool remove = widgets::icon_toggle_sized("trash", false, "Delete Page", 22, 21).clicked;
    ImGui::PopStyleVar();
    sections::advance(3);
    const bool edit = widgets::outline_button("Edit Page", std::max(ImGui::GetContentRegionAvail().x - 8, 60.0f)).clicked;
    if (chosen) canvas::go_to_page(app, *chosen);
    if (insert) insert_page(app, pages, current);
    // Here the index is tested instead of clamped: one past the end deletes nothing, where a clamp
    // would remove the last page.
    if (remove && current < pages) (void)app.run("layout.pages.delete", {{"pages", {current}}});
    if (edit) dialogs::open_document_setup(app);
    sections::separator({});
}

void view_sections(BrivaneApp& app) {
    UiState& s = app.ui_state;
    // Filled in by the lambdas below. section_row calls them before it returns, so capturing these
    // locals by reference holds.
    std::optional<std::size_t> grids, guides;
    section_row("Rulers & Grids", [&] {
        const Toggle row[] = {{"grid-document", "Show Document Grid", s.documentGrid},
                              {"grid-baseline", "Show Baseline Grid", s.baselineGrid},
                              {"rulers", "Show Rulers", s.rulers}};
        grids = toggles(row);
    });
    // The numbers follow the order of the row above. An empty optional equals none of them, so a
    // frame without a click changes nothing.
    if (grids == 0u) s.documentGrid = !s.documentGrid;
    else if (grids == 1u) (void)app.run("view.baselineGrid", json::Value::object());
    else if (grids == 2u) (void)app.run("view.rulers", json::Value::object());
    widgets::rule();
    section_row("Guides", [&] {
        const Toggle row[] = {{"guides-smart", "Smart Guides", s.smartGuides},
                              {"guides-lock", "Lock Guides", s.guidesLocked},
                              {"guides-show", "Show Guides", s.guides}};
        guides = toggles(row);
    });
    // The same scheme: the lock is flipped in place, and the other two go through view commands.
    if (guides == 0u) (void)app.run("view.smartGuides", json::Value::object());
    else if (guides == 1u) s.guidesLocked = !s.guidesLocked;
    else if (guides == 2u) (void)app.run("view.guides", json::Value::object());
    widgets::rule();
}

}  // namespace document_parts

std::span<const PageSize> page_sizes() {
    // Built on first use and then kept for the life of the program, so the returned span stays
    // valid.
    static const std::vector<PageSize> rows = [] {
        std::vector<PageSize> out;
        for (const doc::PagePreset& p : doc::page_presets()) {
            // The extra row goes in just ahead of A3, so its place depends on the order of
            // page_presets.
            if (p.name == "A3") out.push_back({"Legal - Half", 504, 612});
            if (out.size() == 9) break;
            out.push_back({p.name, p.width, p.height});
        }
        return out;
    }();
    return rows;
}

std::string_view preset_name(double width, double height) {
    // Comparing the short and the long side covers both orientations: 612 × 504 is looked up as
    // 504 × 612 and finds "Legal - Half". This relies on rows whose width is not larger than their
    // height.
    const double s = std::min(width, height), l = std::max(width, height);
    for (const PageSize& row : page_sizes())
        if (std::fabs(row.width - s) <= 0.6 && std::fabs(row.height - l) <= 0.6) return row.name;
    return "Custom";
}

std::uint64_t page_count_target(double typed) {
    const double t = std::round(typed);
    // Written as a negation so that NaN, for which every such comparison is false, gives 1 as
    // well, just as 0.4 and negative numbers do.
    if (!(t >= 1)) return 1;
    // The limit is applied before the cast, because converting a double beyond the integer's range
    // is undefined. 12000 and infinity both give 9999.
    return static_cast<std::uint64_t>(std::min(t, document_parts::MAX_PAGES));
}

void document_sections(BrivaneApp& app) {
    using namespace document_parts;
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    // Kept for the whole frame: the commands below may replace the snapshot.
    const auto keep = state->doc;
    const doc::Document& d = *keep;
    const std::uint64_t pages = page_count(d);
    // Falls back to the first page. In a document without pages even 0 is no valid index, so the
    // sections check it before use.
    const std::uint64_t current = canvas::current_page(app).value_or(0);
    document_section(app, d, pages);
    margins_section(app, d, current);
    page_section(app, d, pages, current);
    view_sections(app);
    widgets::section("Quick Actions");
    const auto [import, insert] = widgets::button_pair("Import File", "Insert Page");
    if (import) (void)app.run("app.placeDialog", json::Value::object());
    if (insert) insert_page(app, pages, current);
}

}  // namespace brivane::ui::panels::properties
