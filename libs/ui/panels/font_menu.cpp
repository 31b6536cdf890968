/*
 * Draws the drop-downs that choose a font family, a font style and a paragraph style, and builds
 * the family list they show. The list comes from the font database for the current scope and is
 * kept under a key of all it depends on, so a finished scan or a changed preference gives a new
 * one. The family picker filters that list by search text and favourites, draws the rows and
 * collects what was clicked. Changes leave through `app.run`, after the popup and its ID scope are
 * closed. The search state and the preview textures live in `kit::memory()` between frames.
 */
#include "ui/panels/font_menu.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "fonts/fontdb.h"
#include "render/glyphs.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/gl.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/font_scope.h"
#include "ui/panels/memo.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels {

namespace {

// A family's whole name, data shown as it is, on hover of a row that shows it otherwise.
void name_tooltip(const kit::Response& row, std::string_view family) {
    const kit::translate::AsIs name;
    kit::tooltip(row, family);
}

// Starts the system font scan once a run; its end asks the frame loop for a frame, which then
// lists the system fonts.
void start_scan(const BrivaneApp& app) {
    static std::atomic<bool> asked{false};
    fonts::FontDb& db = fonts::FontDb::global();
    // The scanned test comes first, so the flag is taken only when a scan is needed. `exchange`
    // returns the previous value, so one caller alone gets past it, even with several threads.
    if (db.catalog_scanned() || asked.exchange(true)) return;
    db.scan_in_background(app.request_repaint);
}

// What the family list depends on.
struct MenuKey {
    std::uint32_t scope = 0;
    // Compared by address only and not read through: another face set for the document gives
    // another key.
    const void* document_faces = nullptr;
    std::size_t loaded = 0;
    bool scanned = false;
    bool english = false;
    bool operator==(const MenuKey&) const = default;
};

// The text colour is already in the rendered preview, so the image is drawn with plain white
// rather than tinted again.
kit::Rgba premultiplied_white() { return {255, 255, 255, 255}; }

kit::GalleyRef name_galley(std::string_view text, float size, kit::Rgba colour) {
    return detail::name_text(text, size, colour);
}

// The last click of the frame in a list of rows, laid out with `row` per entry.
void separator_between(std::optional<fonts::FontGroup>& last, fonts::FontGroup group) {
    // Only neighbours are compared, so the rows must arrive grouped; a group split in two would
    // get a second line. The first row gets none because `last` is still empty.
    if (last && *last != group) ImGui::Separator();
    last = group;
}

// "#rrggbbaa"-like bytes of a colour for a memory key.
std::string colour_bytes(kit::Rgba c) { return std::string{char(c.r), char(c.g), char(c.b), char(c.a)}; }

// A family's "Sample" preview, rendered once per (family, scope, scale, colour) and drawn from
// its texture; nothing without a texture store.
void paint_preview(BrivaneApp& app, kit::Painter& painter, const std::string& family, std::uint32_t scope,
                   kit::Rect row, kit::Rgba colour) {
    const float ppp = painter.pixels_per_point();
    // Part of the key, so another pixel density renders its own texture: 1.25 pixels per point
    // gives scale 125 and a text size of 22 (22.5 cut down).
    const std::uint32_t scale = static_cast<std::uint32_t>(std::floor(100 * ppp));
    const std::string scope_text = std::to_string(scope), scale_text = std::to_string(scale);
    const std::string colour_text = colour_bytes(colour);
    const kit::MemoryKey key = kit::text_key({"font_preview", family, scope_text, scale_text, colour_text});
    using Texture = std::shared_ptr<kit::GlTexture>;
    const Texture* kept = kit::memory().get<Texture>(key);
    // A null `kept` means the preview was never tried, while an entry holding an empty pointer
    // means it was tried and failed. Returning without a texture store keeps nothing, so a later
    // frame tries again.
    if (!kept) {
        if (!app.textures) return;
        // Red goes in the lowest byte and alpha in the highest: {255, 128, 0, 255} packs to
        // 0xFF0080FF. The casts come before the shifts so that alpha does not run into the sign
        // bit of an int.
        const std::uint32_t packed = std::uint32_t(colour.r) | std::uint32_t(colour.g) << 8 |
                                     std::uint32_t(colour.b) << 16 | std::uint32_t(colour.a) << 24;
        const render::Rendered image = render::glyphs::text_line(
            interface_fonts(scope), family, "Regular", "Sample", static_cast<std::uint32_t>(18 * ppp), packed);
        Texture made;
        // A bad image is kept as no texture, so that it is not rendered again every frame.
        if (image.width > 0 && image.height > 0 && image.pixels.size() == std::size_t(image.width) * image.height * 4)
            made = std::make_shared<kit::GlTexture>(*app.textures, static_cast<int>(image.width),
                                                    static_cast<int>(image.height), image.pixels);
        kit::memory().set(key, made);
        // Read back so that `kept` points at the stored entry, as it does when the preview was
        // already there, and not at the local `made`.
        kept = kit::memory().get<Texture>(key);
    }
    // Three cases draw nothing: no entry, an entry without a texture, and a texture object that
    // itself tests false.
    if (!kept || !*kept || !**kept) return;
    const kit::GlTexture& t = **kept;
    // Texture pixels become points: 90 by 24 pixels at 1.5 pixels per point cover 60 by 16 points.
    // The image ends 4 points before the row's right edge and is centred in its height.
    const float w = static_cast<float>(t.width()) / ppp, h = static_cast<float>(t.height()) / ppp;
    const float x1 = row.x1 - 4, y0 = row.centre().y - h / 2;
    painter.image(t.id(), {kit::Vec2{x1 - w, y0}, {x1, y0}, {x1, y0 + h}, {x1 - w, y0 + h}},
                  {kit::Vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}}, premultiplied_white());
}

// What a row was clicked for this frame; `family_row` never sets both.
struct RowOutcome {
    bool chosen = false;
    bool star = false;
};

// One row of the family picker: 24 points high across the available width, a star of its own
// at its left, the display name and the preview.
RowOutcome family_row(BrivaneApp& app, const FamilyInfo& f, bool english, bool current, bool favourite,
                      std::uint32_t scope, const theme::Tokens& t) {
    RowOutcome out;
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 size(width, 24);
    // Rows outside the visible part take their place and nothing else.
    if (ImGui::GetCurrentWindow()->SkipItems || !ImGui::IsRectVisible(size)) {
        // The dummy keeps the scroll height and the place of later rows right. Leaving here also
        // means a preview is rendered only once its row comes into view.
        ImGui::Dummy(size);
        return out;
    }
    // The ID comes from the family and not from the row's position, so "row" and "fav" stay with
    // the same family while the search shortens the list.
    ImGui::PushID(f.family.data(), f.family.data() + f.family.size());
    const std::string& shown = display_name(f, english);
    const kit::Response row = widgets::area("row", width, 24);
    // The star is a second clickable item inside the row's rectangle; without this the row,
    // submitted first, would keep the mouse to itself.
    ImGui::SetItemAllowOverlap();
    kit::log_data("fontRow", f.family, shown, true, current);  // a family's name is data
    // The place below the row, saved because the star moves the cursor back into it; restored at
    // the end so that the next row starts there.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    if (shown != f.family) name_tooltip(row, f.family);
    const kit::Rect r = row.rect;
    kit::DrawListPainter p;
    if (current) p.rect_fill(r, t.accent_soft);
    else if (row.hovered) p.rect_fill(r, t.hover_bg);
    // A 16-point star 4 points down sits in the middle of the 24-point row. It ends 18 points from
    // the left, and the name starts at 22.
    ImGui::SetCursorScreenPos(ImVec2(r.x0 + 2, r.y0 + 4));
    const kit::Response star = widgets::area("fav", 16, 16);
    kit::log_item("star", "fav:" + f.family, "", true, favourite);
    paint_star(p, star.rect, favourite, favourite ? t.accent : t.text_dim);
    if (const kit::GalleyRef name = name_galley(shown, 12, t.text)) {
        const kit::Vec2 at{r.x0 + 22, r.y0 + 12 - name->size().y / 2};
        kit::text_context().paint(p, at, *name);
    }
    paint_preview(app, p, f.family, scope, r, t.text);
    ImGui::SetCursorScreenPos(after);
    ImGui::PopID();
    out.star = star.clicked;
    // The star wins over the row beneath it, so marking a favourite does not also choose the
    // family and close the popup.
    out.chosen = row.clicked && !star.clicked;
    return out;
}

}  // namespace

// Returns a reference into `family`, which must outlive its use. The second name needs both the
// preference to be off and a second name to exist; otherwise the main name is shown.
const std::string& display_name(const FamilyInfo& family, bool english) {
    return !english && family.second_name ? *family.second_name : family.family;
}

FamilyList font_menu(BrivaneApp& app) {
    start_scan(app);
    static const kit::MemoryKey slot = kit::text_key({"panels", "font_menu"});
    const std::uint32_t scope = font_scope(app.session);
    const bool english = app.session.prefs.showFontNamesInEnglish;
    return detail::once_a_frame<MenuKey, FamilyList>(
        slot,
        [&] {
            fonts::FontDb& db = fonts::FontDb::global();
            const fonts::ScopedFonts view = db.scoped(scope);
            const std::size_t loaded = db.faces.read([](const fonts::FaceList& l) { return l.size(); });
            return MenuKey{scope, view.document_faces.get(), loaded, db.catalog_scanned(), english};
        },
        [&] {
            std::vector<FamilyInfo> list = interface_fonts(scope).family_infos();
            // The order matters to the callers too: `separator_between` relies on it, and Enter in
            // the picker takes the first visible family.
            fonts::group::sort_for_menu(list, english);
            return std::make_shared<const std::vector<FamilyInfo>>(std::move(list));
        });
}

// Returns the family's main name even when the row shows the second one, since that is what
// identifies it. Empty when no row was clicked this frame.
std::optional<std::string> font_menu_rows(const engine::Session& session, const std::vector<FamilyInfo>& families,
                                          std::string_view current) {
    const bool english = session.prefs.showFontNamesInEnglish;
    std::optional<std::string> clicked;
    std::optional<fonts::FontGroup> last;
    for (std::size_t i = 0; i < families.size(); ++i) {
        const FamilyInfo& f = families[i];
        separator_between(last, f.group);
        // `name_button` takes its ID from the shown text, and two families may show the same one;
        // the index keeps them apart.
        ImGui::PushID(static_cast<int>(i));
        const std::string& shown = display_name(f, english);
        const kit::Response r =
            detail::name_button(shown, f.family == current, std::max(1.0f, ImGui::GetContentRegionAvail().x));
        if (shown != f.family) name_tooltip(r, f.family);
        if (r.clicked) clicked = f.family;
        ImGui::PopID();
    }
    return clicked;
}

std::vector<std::string> family_styles(const engine::Session& session, std::string_view family) {
    return interface_fonts(font_scope(session)).styles(family);
}

void font_style_picker(BrivaneApp& app, std::string_view family, std::string_view current, float width) {
    const std::vector<std::string> styles = family_styles(app.session, family);
    // Stays empty when the family has no style called `current`; the closed box still shows that
    // name, but no entry is marked.
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < styles.size() && !selected; ++i)
        if (styles[i] == current) selected = i;
    ImGui::PushID("font_style");
    const std::optional<std::size_t> chosen =
        widgets::dropdown_list(current.empty() ? "\xE2\x80\x94" : current, styles, selected, width);
    ImGui::PopID();
    // A choice is an index into `styles`, checked against its size before use. Only the style is
    // sent, not the family.
    if (chosen && *chosen < styles.size())
        (void)app.run("type.char", {{"attrs", {{"fontStyle", styles[*chosen]}}}});
}

void para_style_picker(BrivaneApp& app, std::string_view current, bool overridden, float width) {
    // Built-in names are translated, while a user's style name is data and is shown unchanged.
    const auto shown = [](std::string_view name) {
        const bool builtin = name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]";
        return builtin ? kit::shown_text(name) : std::string(name);
    };
    // Parallel lists: the drop-down shows `labels`, and the picked index takes the untranslated
    // name from `names`. Every entry must be added to both.
    std::vector<std::string> names, labels;
    std::optional<std::size_t> selected;
    if (const engine::DocState* state = app.session.active_state(); state && state->doc && state->doc->styles)
        for (const doc::ParagraphStyle& s : state->doc->styles->paragraph) {
            if (s.name == "[No Paragraph Style]") continue;
            // `names.size()` is the index this style is about to get. The loop's own position
            // would be off after a skipped style: with the first one skipped, the second has index
            // 0.
            if (s.name == current && !selected) selected = names.size();
            names.push_back(s.name);
            labels.push_back(shown(s.name));
        }
    // "Body" with overrides reads "Body+". The mark is only in the closed box and never reaches
    // the name sent to the engine.
    const std::string closed = shown(current) + (overridden ? "+" : "");
    ImGui::PushID("para_style");
    const std::optional<std::size_t> chosen = widgets::dropdown_list(closed, labels, selected, width);
    ImGui::PopID();
    if (chosen && *chosen < names.size())
        (void)app.run("style.paragraph.apply", {{"name", names[*chosen]}, {"clearOverrides", false}});
}

// A reference into the memory, created with default values on first use, so assigning to it stores
// the state.
PickerState& picker_state() {
    return kit::memory().get_or(kit::text_key({"font_menu_state"}), PickerState{});
}

// The result points into `families`, which must stay alive and unchanged while it is used. The
// order is kept, so grouped input stays grouped.
std::vector<const FamilyInfo*> visible_families(std::span<const FamilyInfo> families, std::string_view search,
                                                bool favorites_only, std::span<const std::string> favorites) {
    const std::string query = fonts::group::lower(search);
    std::vector<const FamilyInfo*> out;
    for (const FamilyInfo& f : families) {
        if (favorites_only && std::ranges::find(favorites, f.family) == favorites.end()) continue;
        if (f.matches(query)) out.push_back(&f);
    }
    return out;
}

// Erasing nothing means the family was not there, so it is added at the end: toggling "A" in {"A",
// "B"} leaves {"B"}, and toggling it again gives {"B", "A"}. Duplicates all go at once.
void toggle_favorite(std::vector<std::string>& favorites, std::string_view family) {
    if (std::erase(favorites, family) == 0) favorites.emplace_back(family);
}

// Ten corners, 36 degrees apart, starting at the top tip: even ones are tips at radius 6.5, odd
// ones the notches at 2.73. Screen y grows downwards, so -90 degrees gives (c.x, c.y - 6.5). The
// square sets only the centre, not the size.
std::vector<kit::Vec2> star_points(kit::Rect square) {
    const kit::Vec2 c = square.centre();
    std::vector<kit::Vec2> points;
    points.reserve(10);
    for (int k = 0; k < 10; ++k) {
        const double angle = (-90.0 + 36.0 * k) * std::numbers::pi / 180.0;
        const double radius = k % 2 == 0 ? 6.5 : 2.73;
        points.push_back({c.x + static_cast<float>(radius * std::cos(angle)),
                          c.y + static_cast<float>(radius * std::sin(angle))});
    }
    return points;
}

void paint_star(kit::Painter& painter, kit::Rect square, bool filled, kit::Rgba colour) {
    const std::vector<kit::Vec2> p = star_points(square);
    if (!filled) {
        painter.polyline(p, true, 1, colour);
        return;
    }
    // A star is not convex, so it cannot be filled in one call. The five notches form the inner
    // pentagon, and each tip adds a triangle with its two neighbours; for k = 0 the modulo picks
    // corners 9, 0 and 1.
    const kit::Vec2 pentagon[] = {p[1], p[3], p[5], p[7], p[9]};
    painter.convex_fill(pentagon, colour);
    for (int k = 0; k < 10; k += 2) {
        const kit::Vec2 tip[] = {p[(k + 9) % 10], p[k], p[(k + 1) % 10]};
        painter.convex_fill(tip, colour);
    }
}

void font_family_picker(BrivaneApp& app, std::string_view current, float width) {
    // Held for the whole call, because `visible` below keeps pointers into this list.
    const FamilyList menu = font_menu(app);
    const bool english = app.session.prefs.showFontNamesInEnglish;
    const std::uint32_t scope = font_scope(app.session);
    // Shows the dash for no family, and the name as given for a family that is not in the list.
    std::string closed = current.empty() ? std::string("\xE2\x80\x94") : std::string(current);
    for (const FamilyInfo& f : *menu)
        if (f.family == current) {
            closed = display_name(f, english);
            break;
        }
    std::vector<std::string> favorites = app.session.prefs.favoriteFonts;
    // A working copy, stored again near the end. Drawing the rows adds previews to the same
    // memory, so no reference into it is held meanwhile.
    PickerState state = picker_state();
    bool favorites_changed = false;
    std::optional<std::string> chosen;
    const theme::Tokens t = theme::current();

    ImGui::PushID("font_family");
    const kit::Response header = widgets::dropdown_h(closed, width, 21);
    kit::log_item("fontFamilyPicker", "font_family", closed);
    widgets::popup_toggle(header, "list");
    ImGui::SetNextWindowPos(ImVec2(header.rect.x0, header.rect.y1));
    if (kit::begin_popup("list", {std::max(300.0f, width), 0}, {std::max(600.0f, width), 420})) {
        // The search row; the field takes the keyboard as the popup opens.
        kit::TextField field = kit::TextField::singleline("Search fonts").hint("Search fonts").width(200);
        // The field is already drawn when a star or the Favorites button is clicked, so those set
        // `refocus` and the keyboard returns to the field in the next frame.
        if (ImGui::IsWindowAppearing() || state.refocus) field.focus();
        state.refocus = false;
        const kit::TextFieldResponse typed = field.show(state.search);
        ImGui::SameLine();
        if (state.favorites_only) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
        const kit::Response toggle = kit::button("Favorites");
        // The flag must have the same value here as at the push, so the click is handled only
        // afterwards; flipping it in between would unbalance the style stack.
        if (state.favorites_only) ImGui::PopStyleColor();
        kit::tooltip(toggle, kit::shown_text("Show Favorites Only"));
        if (toggle.clicked) {
            state.favorites_only = !state.favorites_only;
            state.refocus = true;
        }

        // Filtered after the field and the button, so this frame's input already counts. It is not
        // filtered again while the rows run, so a family unstarred in the favourites view stays
        // until the next frame.
        const std::vector<const FamilyInfo*> visible =
            visible_families(*menu, state.search, state.favorites_only, favorites);
        // Enter takes the first match; a row clicked in the same frame replaces it below.
        if (typed.enter_pressed && !visible.empty()) chosen = visible.front()->family;
        // What is left of the popup's 420 points: with the cursor at 40 and a padding of 8, the
        // rows get 372. They never get less than 40.
        const float rows_height = std::max(40.0f, 420 - ImGui::GetCursorPosY() - ImGui::GetStyle().WindowPadding.y);
        if (kit::begin_scroll_area("rows", rows_height)) {
            std::optional<fonts::FontGroup> last;
            for (const FamilyInfo* f : visible) {
                separator_between(last, f->group);
                const bool favourite = std::ranges::find(favorites, f->family) != favorites.end();
                const RowOutcome o = family_row(app, *f, english, f->family == current, favourite, scope, t);
                if (o.star) {
                    toggle_favorite(favorites, f->family);
                    favorites_changed = true;
                    state.refocus = true;
                }
                if (o.chosen) chosen = f->family;
            }
        }
        // Called whether or not the area began as visible, whereas `end_popup` runs only when
        // `begin_popup` returned true.
        kit::end_scroll_area();
        if (chosen) ImGui::CloseCurrentPopup();
        kit::end_popup();
    }
    widgets::popup_seen("list");
    ImGui::PopID();

    picker_state() = std::move(state);
    // Sends the whole list, not just the change. Both commands wait until here so that the session
    // does not change while its rows are being drawn.
    if (favorites_changed) (void)app.run("prefs.set", {{"favoriteFonts", favorites}});
    // The family alone: each run keeps its style where the family has it (the engine's rule).
    if (chosen) (void)app.run("type.char", {{"attrs", {{"fontFamily", *chosen}}}});
}

namespace detail {

kit::GalleyRef name_text(std::string_view text, float size, kit::Rgba colour) {
    kit::TextFormat format;
    format.font = {std::string(kit::PROPORTIONAL), size};
    format.colour = colour;
    return rtl::layout(kit::text_context(), kit::TextJob::single(std::string(text), format));
}

// The area and the log entry come first, so a row that is scrolled out of sight keeps its place
// and its response; only the painting is skipped.
kit::Response name_button(std::string_view text, bool selected, float width, float height) {
    const theme::Tokens t = theme::current();
    ImGui::PushID(text.data(), text.data() + text.size());
    const kit::Response r = widgets::area("name", width, height);
    ImGui::PopID();
    kit::log_data("menuItem", text, text, true, selected);
    if (!ImGui::IsItemVisible()) return r;
    kit::DrawListPainter p;
    if (selected) p.rect_fill(r.rect, t.accent_soft, 2);
    else if (r.hovered) p.rect_fill(r.rect, t.hover_bg, 2);
    // The text starts 6 points in and may take the width less 8, which leaves 2 points at the
    // right.
    if (const kit::GalleyRef g =
            widgets::fitted_text(text, {std::string(kit::PROPORTIONAL), 12}, t.text, r.rect.width() - 8, false))
        kit::text_context().paint(p, {r.rect.x0 + 6, r.rect.centre().y - g->size().y / 2}, *g);
    return r;
}

}  // namespace detail

}  // namespace brivane::ui::panels
