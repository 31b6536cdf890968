/*
 * Draws the About window in each frame in which its flag is set and carries out the clicks once
 * the drawing is done. `show` runs the modal and hands `body` an `Asked`; `body` draws the tab row
 * and the chosen tab, and the rows and buttons only record there what was clicked. `show` then
 * closes the window, runs a `help.` action or queues a contributor's page. The flag and the chosen
 * tab live in the interface state, so nothing here is kept between frames.
 */
#include "ui/about.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/app.h"
#include "ui/brand.h"
#include "ui/credits.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/gl.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/modals.h"
#include "ui/notices.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/theme_fonts.h"
#include "ui/widgets.h"

namespace brivane::ui::about {

namespace about_window {

// Used on the dark theme only; on a light one the name takes the theme's strong text colour.
constexpr kit::Rgba NAME_ON_DARK{233, 231, 224, 255};
constexpr kit::Rgba NAME_ACCENT{255, 0, 186, 255};
constexpr kit::Rgba PRIMARY_HOVER{168, 0, 122, 255};
constexpr kit::Rgba WHITE{255, 255, 255, 255};
constexpr kit::Rgba BACKDROP{0, 0, 0, 100};

// What the window's widgets asked for this frame, carried out after it is drawn.
struct Asked {
    bool close = false;
    // Points into the constant `LINKS` table, so it is still valid after the drawing; empty when
    // no row was clicked.
    std::string_view link;               // the key of a link row clicked
    std::optional<std::string> profile;  // a contributor's page clicked
};

// A text laid out at `size` in `colour`, wrapped at `width`, placed as an item.
void text_item(std::string_view english, const kit::FontSelection& font, kit::Rgba colour, float width) {
    rtl::wrapped_text_item(english, kit::shown_text(english), font, colour, width);
}

kit::FontSelection proportional(float size) { return kit::FontSelection{std::string(kit::PROPORTIONAL), size}; }

// Zero width, so a gap never widens the group around it. ImGui adds its own item spacing to the
// height given here.
void space(float height) { ImGui::Dummy(ImVec2(0, height)); }

// The logo and the name on a strip 66 points high, then the emblem on one 5 points high.
void brand_strip(BrivaneApp& app, const theme::Tokens& tokens, float width) {
    // Read before `Dummy` reserves the strip and moves the cursor on; the painting below uses
    // absolute positions within that space.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 66));
    kit::DrawListPainter painter;
    // Without the window's texture store there is no logo; the name still shows.
    static kit::FakeTextureStore no_textures(0);
    const brand::Ui images{painter, kit::memory(), app.textures ? *app.textures : no_textures, kit::text_context()};
    // The middle of the strip, half of its 66 points.
    const float cy = at.y + 33;
    // The name starts at the left edge unless a logo is painted, and then 14 points past the
    // logo's right edge.
    float name_x = at.x;
    if (const std::optional<kit::Rect> logo = brand::paint_logo(images, at.x + 4, cy, 60)) name_x = logo->x1 + 14;
    (void)brand::paint_name(images, tokens.dark ? NAME_ON_DARK : tokens.text_strong, NAME_ACCENT, name_x, cy, 20);
    const ImVec2 emblem = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 5));
    theme::qd::paint_mire(painter, {emblem.x, emblem.y, emblem.x + width, emblem.y + 5});
}

void about_tab(BrivaneApp& app, const theme::Tokens& tokens, float width, Asked& asked) {
    brand_strip(app, tokens, width);
    space(10);
    small(VERSION_LABEL, tokens.text_dim);
    text_item(DESCRIPTION, proportional(13), tokens.text, width);
    space(12);
    for (std::size_t i = 0; i < std::size(LINKS); ++i) {
        if (link_row(LINKS[i].label, LINKS[i].url, LINKS[i].primary, tokens)) asked.link = LINKS[i].key;
        if (LINKS[i].primary) space(4);
    }
    space(10);
    for (std::string_view note : NOTES) small(note, tokens.text_dim);
    space(8);
}

// Serves two tabs: 1 draws the contributors and any other value the models. `body` sends "About"
// and "Licences" elsewhere, so only 2 reaches the second branch.
void credits_tab(BrivaneApp& app, const theme::Tokens& tokens, int tab, float width, Asked& asked) {
    const float h = credits_height(static_cast<float>(app.window_height));
    if (ImGui::BeginChild("credits_region", ImVec2(width, h), false, ImGuiWindowFlags_NoScrollbar)) {
        small(CREDITS_NOTE, tokens.text_dim);
        space(4);
        if (tab == 1) {
            if (auto url = credits::contributors_ui()) asked.profile = std::move(url);
        } else {
            // The table scrolls in a child of its own, so the note above it stays in place; a size
            // of (0, 0) takes what is left of the region.
            if (ImGui::BeginChild("credits_models_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar))
                credits::models_ui(credits::total_commits());
            // ImGui needs `EndChild` whatever `BeginChild` returned, so it stands outside the
            // `if`; the same holds for the outer region.
            ImGui::EndChild();
        }
    }
    ImGui::EndChild();
    kit::log_item("region", "credits_region", "");
    ImGui::Separator();
}

// The libraries and fonts the program is built from, in a region as high as the credits'.
void licences_tab(BrivaneApp& app, const theme::Tokens& tokens, float width) {
    const float h = credits_height(static_cast<float>(app.window_height));
    if (ImGui::BeginChild("licences_region", ImVec2(width, h), false, ImGuiWindowFlags_NoScrollbar)) {
        small(notices::INTRO, tokens.text_dim);
        small(notices::GPL_NOTE, tokens.text_dim);
        space(4);
        notices::table_ui();
    }
    ImGui::EndChild();
    kit::log_item("region", "licences_region", "");
    ImGui::Separator();
}

void body(BrivaneApp& app, const theme::Tokens& tokens, Asked& asked) {
    // A stored tab out of range is drawn as the nearest one, so 7 shows tab 3; the stored value
    // itself is left as it is.
    const int tab = std::clamp(app.ui_state.about_tab, 0, static_cast<int>(std::size(TABS)) - 1);
    const float width = content_width(tab);
    ImGui::BeginGroup();
    // An empty item of full width, which keeps the group from shrinking to its widest text.
    ImGui::Dummy(ImVec2(width, 0));
    // The wrap position is measured from the window's left edge, not from the cursor, hence the
    // sum. It must be popped before the function ends.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    for (int i = 0; i < static_cast<int>(std::size(TABS)); ++i) {
        if (i > 0) ImGui::SameLine();
        // Changes only the stored tab: `tab` and `width` were read above, so the new tab is drawn
        // from the next frame on.
        if (dialogs::selectable(TABS[i], tab == i)) app.ui_state.about_tab = i;
    }
    ImGui::Separator();
    if (tab == 0) about_tab(app, tokens, width, asked);
    else if (tab == LICENCES_TAB) licences_tab(app, tokens, width);
    else credits_tab(app, tokens, tab, width, asked);
    if (kit::button("  Close  ").clicked) asked.close = true;
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
}

}  // namespace about_window

float content_width(int tab) { return tab == 0 ? 460 : 640; }

float credits_height(float window_height) {
    const float h = 0.7f * window_height;
    // A window 500 high gives 350, one 100 high gives 160 instead of 70, and one 900 high gives
    // 400 instead of 630. NaN would pass through `clamp`, so any height that is not finite takes
    // the minimum.
    return std::isfinite(h) ? std::clamp(h, 160.0f, 400.0f) : 160.0f;
}

void small(std::string_view english, kit::Rgba colour) {
    about_window::text_item(english, about_window::proportional(11), colour,
                            std::max(ImGui::GetContentRegionAvail().x, 1.0f));
}

bool link_row(std::string_view label, std::string_view tooltip, bool primary, const theme::Tokens& tokens) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // Every row uses the same "link_row" name, so the label keeps their ids apart. Both ends are
    // passed because a string_view need not end in a null.
    ImGui::PushID(label.data(), label.data() + label.size());
    const kit::Response r = widgets::area("link_row", width, primary ? 34 : 26);
    ImGui::PopID();
    const std::string shown = kit::shown_text(label);
    kit::log_item("link", label, shown);
    {
        const kit::translate::AsIs address;  // the link's address, never translated
        kit::tooltip(r, r.hovered ? std::string(tooltip) : std::string());
    }
    if (r.hovered) kit::set_cursor(kit::Cursor::Hand);
    kit::DrawListPainter painter;
    // Filled before the text is painted, or it would cover it. The primary row always has a fill,
    // the others only under the pointer.
    if (primary) painter.rect_fill(r.rect, r.hovered ? about_window::PRIMARY_HOVER : tokens.selection_bg, 4);
    else if (r.hovered) painter.rect_fill(r.rect, tokens.hover_bg, 4);
    const kit::FontSelection font = primary ? theme::semibold(13.5f) : about_window::proportional(13);
    const kit::GalleyRef g =
        rtl::plain(kit::text_context(), label, font, primary ? about_window::WHITE : tokens.accent);
    // The text starts 12 points in and is centred by its own height: 16 points of text in a
    // 34-point row begin 9 below its top. Without a layout nothing is painted, but the row still
    // reports its click.
    if (g) kit::text_context().paint(painter, {r.rect.x0 + 12, r.rect.centre().y - g->size().y / 2}, *g);
    return r.clicked;
}

void show(BrivaneApp& app) {
    app.note("about::show");
    kit::ModalLayer& layer = modals(app);
    if (!app.ui_state.about) return;
    const theme::Tokens tokens = theme::current();
    // Escape that a drop-down of the window takes closes only the drop-down.
    const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    about_window::Asked asked;
    const bool backdrop = kit::show_modal(layer, ABOUT_MODAL, {0, 0, display.x, display.y}, about_window::BACKDROP,
                                          [&] { about_window::body(app, tokens, asked); });
    // Escape counts only while this window is the topmost modal, so one opened above it gets the
    // key first.
    const bool escape = !popup_open && layer.top() == ABOUT_MODAL && kit::key_pressed(input::Key::Escape);
    if (backdrop || escape || asked.close) {
        // The flag and the layer's entry must go together: with the flag cleared, later frames
        // return early and would never reach `close`.
        app.ui_state.about = false;
        layer.close(ABOUT_MODAL);
    }
    // The key "website" runs `help.website`. The action's answer is dropped.
    if (!asked.link.empty()) (void)app.run(fmt::format("help.{}", asked.link), json::Value::object());
    if (asked.profile) app.ui_state.pendingUrls.push_back(std::move(*asked.profile));
}

}  // namespace brivane::ui::about
