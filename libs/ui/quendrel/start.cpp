/*
 * Draws the start screen anew each frame: a header band, a row of buttons, a scrolling grid of
 * template cards and two links. Buttons and links only record a command name, and cards only a
 * template key; start_screen acts on them once the card list is closed. A card's picture comes
 * from preview, which keeps one texture per template and language in the interface memory and also
 * remembers failures, so the costly work is not repeated every frame. render_preview does that
 * kind of work, building a template and rendering its first page to pixels.
 */
#include "ui/quendrel/start.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "engine/cmd/quendrel.h"
#include "engine/quendrel/builder.h"
#include "fonts/group.h"
#include "render/renderer.h"
#include "ui/app.h"
#include "ui/brand.h"
#include "ui/dialogs/dialog.h"
#include "ui/i18n.h"
#include "ui/indesign.h"
#include "ui/kit/gl.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/quendrel/controls.h"
#include "ui/quendrel/template.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/theme_fonts.h"
#include "ui/widgets.h"

namespace brivane::ui::quendrel {

namespace quendrel_start {

namespace tq = engine::cmd::quendrel;

constexpr kit::Rgba BAND{10, 15, 17, 255};
constexpr kit::Rgba NAME_ON_DARK{233, 231, 224, 255};
constexpr kit::Rgba PINK{255, 0, 186, 255};
constexpr kit::Rgba TAGLINE{154, 163, 165, 255};
constexpr kit::Rgba WHITE{255, 255, 255, 255};
constexpr float CARD_W = 190, CARD_H = 236, CARD_GAP = 14;
// The length render_preview gives a page's longer side. A card of 190 by 236 leaves 170 by 184 for
// the picture, so such an image is reduced on the card, not enlarged.
constexpr float PREVIEW_SIDE = 220;

kit::FontSelection proportional(float size) { return kit::FontSelection{std::string(kit::PROPORTIONAL), size}; }

// One line of text centred on `centre`.
void centred_text(kit::Painter& painter, std::string_view text, const kit::FontSelection& font, kit::Rgba colour,
                  kit::Vec2 centre) {
    const kit::GalleyRef g = rtl::plain(kit::text_context(), text, font, colour);
    if (g) kit::text_context().paint(painter, {centre.x - g->size().x / 2, centre.y - g->size().y / 2}, *g);
}

// Rounds to the nearest 1/32 of a point: 10.02 becomes 321/32, which is 10.03125.
float round32(float v) { return std::round(v * 32) / 32; }

// A start-screen button: its label translated and padded, 32 points high at least, rounded
// 16 points; the primary one white on the accent fill.
bool round_button(std::string_view english, bool primary, const theme::Tokens& t) {
    // The padded English text, which the table translates as a whole.
    const std::string label = fmt::format("  {}  ", english);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 16);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 8));
    // Counts the colours pushed, since the two branches push different numbers and ImGui's stack
    // must be popped by exactly as many.
    int colours = 0;
    if (primary) {
        const ImU32 fill = kit::straight(t.selection_bg);
        ImGui::PushStyleColor(ImGuiCol_Button, fill);
        // The hovered colour equals the normal one, so the primary button keeps its accent fill
        // under the pointer.
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
        ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(WHITE));
        colours = 3;
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(t.text));
        colours = 1;
    }
    const bool clicked = kit::button(label).clicked;
    ImGui::PopStyleColor(colours);
    ImGui::PopStyleVar(2);
    return clicked;
}

// An underlined link, logged under the command it runs (the About window shows the same texts);
// true when clicked.
bool link(std::string_view english, std::string_view command, float size, kit::Rgba colour, const BrivaneApp& app) {
    const std::string shown(i18n::tr(app.ui_state.language, english));
    const kit::GalleyRef g = rtl::plain(kit::text_context(), shown, proportional(size), colour);
    // When no line could be laid out, the area still gets a width of 1 and the font's height, and
    // the link keeps its place.
    const float w = g ? g->size().x : 1, h = g ? g->size().y : size;
    const std::string id(command);
    // Both links name their area "link"; the command pushed as an ID keeps them apart.
    ImGui::PushID(id.c_str());
    // The 2 extra points make room for the underline, which is drawn half a point below the text.
    const kit::Response r = widgets::area("link", w, h + 2);
    ImGui::PopID();
    kit::log_item("link", command, shown);
    if (r.hovered) kit::set_cursor(kit::Cursor::Hand);
    kit::DrawListPainter painter;
    if (g) kit::text_context().paint(painter, {r.rect.x0, r.rect.y0}, *g);
    painter.line({r.rect.x0, r.rect.y0 + h + 0.5f}, {r.rect.x0 + w, r.rect.y0 + h + 0.5f}, 1, colour);
    return r.clicked;
}

// Paints from back to front, so the order of calls matters: the screen's fill, the band, its
// decoration, then logo, name, tagline and icon on top.
void header(BrivaneApp& app, kit::Rect r, const theme::Tokens& t) {
    // The band's height of 96 is repeated in start_screen, which starts its content 22 points
    // below it; the two must change together.
    const float band_bottom = r.y0 + 96, middle = r.y0 + 48;
    kit::DrawListPainter painter;
    painter.rect_fill(r, t.faint_bg);
    const kit::Rect band{r.x0, r.y0, r.x1, band_bottom};
    painter.rect_fill(band, BAND);
    theme::qd::paint_screen(painter, band);
    theme::qd::paint_mire(painter, {r.x0, band_bottom - 7, r.x1, band_bottom});
    // Without the window's texture store there is no logo and no icon; the name still shows. They
    // are not even tried then: each try would decode their images again, every frame.
    static kit::FakeTextureStore no_textures(0);
    const brand::Ui images{painter, kit::memory(), app.textures ? *app.textures : no_textures, kit::text_context()};
    float name_x = r.x0 + 40;
    // The name starts 18 points after the logo's right edge, or at the left margin of 40 when no
    // logo was painted.
    if (app.textures)
        if (const auto logo = brand::paint_logo(images, r.x0 + 40, middle - 3, 62)) name_x = logo->x1 + 18;
    const kit::Rect name = brand::paint_name(images, NAME_ON_DARK, PINK, name_x, middle - 12, 26);
    const std::string tagline(i18n::tr(app.ui_state.language,
                                       "Page layout for teaching: reports, booklets, zines, portfolios, posters \u2014 "
                                       "exported as PDF."));
    const kit::GalleyRef g = rtl::plain(kit::text_context(), tagline, proportional(13), TAGLINE);
    if (g) kit::text_context().paint(painter, {name_x, name.y1 + 12 - g->size().y / 2}, *g);
    if (app.textures) (void)brand::paint_favicone(images, NAME_ON_DARK, r.x1 - 88, middle - 3, 48);
}

}  // namespace quendrel_start

// Builds the template in the given language and renders page 0. Any step that fails gives none,
// which preview treats as a failure to remember.
std::optional<PreviewImage> render_preview(std::string_view key, const std::string& language) {
    namespace q = quendrel_start;
    q::tq::TemplateOptions options;
    options.lang = language;
    options.layout = true;
    auto built = engine::quendrel::build(key, options);
    if (!built) return std::nullopt;
    const std::optional<render::PageFrame> frame = render::page_frame(*built, 0, false, 1.0);
    if (!frame) return std::nullopt;
    // The scale brings the longer side to PREVIEW_SIDE and keeps the proportions: a page of 400 by
    // 880 gets 0.25 and comes out at 100 by 220. The floor of 1.0 keeps an empty frame from
    // causing a division by zero.
    const double longer = std::max({frame->rect.width(), frame->rect.height(), 1.0});
    render::Renderer renderer;
    const compose::Cache cache;
    auto image = renderer.render_page(*built, cache, 0, false, q::PREVIEW_SIDE / longer, {});
    // The texture upload takes the dimensions and the bytes separately, so they must agree at four
    // bytes per pixel: 156 by 220 needs 137280 bytes. The width is widened to size_t first so that
    // the product is not computed in a narrower type.
    if (!image || image->width == 0 || image->height == 0 ||
        image->pixels.size() != std::size_t{image->width} * image->height * 4)
        return std::nullopt;
    return PreviewImage{std::move(image->pixels), image->width, image->height};
}

// Gives the cached texture, makes it on the first request, or returns null. The language is part
// of both keys because the template is built in that language, so switching it makes a new
// picture.
std::shared_ptr<kit::GlTexture> preview(kit::IdMemory& memory, kit::TextureStore& textures, std::string_view key,
                                        const std::string& language, const PreviewMaker& make) {
    using Texture = std::shared_ptr<kit::GlTexture>;
    const kit::MemoryKey id = kit::text_key({"qd-template-thumb", key, language});
    if (const Texture* cached = memory.get<Texture>(id); cached && *cached) return *cached;
    const kit::MemoryKey failed = kit::text_key({"qd-template-thumb-failed", key, language});
    // A template that failed once is not tried again while this marker stays in memory; without
    // it, a failing build would run on every frame.
    if (memory.contains(failed)) return nullptr;
    // An empty maker counts as a failure too, and leaves the same marker.
    std::optional<PreviewImage> image = make ? make(key, language) : std::nullopt;
    Texture made;
    if (image && image->width > 0 && image->height > 0)
        made = std::make_shared<kit::GlTexture>(textures, static_cast<int>(image->width),
                                                static_cast<int>(image->height), image->rgba, kit::PixelOrder::Rgba,
                                                kit::Filter::Linear);
    // Two separate cases: no usable image, or a texture object that exists but tests false.
    if (!made || !*made) {
        memory.set(failed, true);
        return nullptr;
    }
    memory.set(id, made);
    return made;
}

// Draws one card and reports its clicks; what a click does is left to the caller. The picture is
// optional: without a texture store or a preview, the card still shows its name and details.
CardClicks card(BrivaneApp& app, const engine::cmd::quendrel::Template& tpl, bool selected, float width,
                float height) {
    namespace q = quendrel_start;
    const theme::Tokens t = theme::current();
    // The template's key makes the ID unique, since every card uses the same area name.
    const std::string id = fmt::format("qd_card_{}", tpl.key);
    ImGui::PushID(id.c_str());
    const kit::Response r = widgets::area("card", width, height);
    ImGui::PopID();
    kit::log_item("card", tpl.key, kit::shown_text(tpl.name), true, selected);
    kit::tooltip(r, r.hovered ? kit::shown_text(tpl.description) : std::string());
    kit::DrawListPainter painter;
    const kit::Rect box = r.rect;
    painter.rect_fill(box, selected ? t.accent_soft : r.hovered ? t.hover_bg : t.faint_bg, 6);
    if (selected) painter.rect_inside(box, 1.5f, q::PINK, 6);
    // Without a window nobody sees the previews: they are made when a report on the frame asks,
    // as the page images are.
    const bool seen = !app.page_images_on_demand || app.page_images_asked;
    if (app.textures && seen)
        if (const auto texture = preview(kit::memory(), *app.textures, tpl.key, app.ui_state.language)) {
            // The 42 points kept free at the bottom hold the two text lines, centred 28 and 12
            // points above the card's edge.
            const kit::Rect area{box.x0 + 10, box.y0 + 10, box.x1 - 10, box.y1 - 42};
            const float tw = static_cast<float>(std::max(texture->width(), 1));
            const float th = static_cast<float>(std::max(texture->height(), 1));
            // The smaller ratio lets the whole page fit. A texture of 156 by 220 in an area of 170
            // by 184 gets 184/220, about 0.84, so it is drawn about 130 wide and 184 high, with
            // some 20 points free on each side. The floor of 0 prevents a negative size when a
            // card is smaller than its margins.
            const float s = std::max(0.0f, std::min(area.width() / tw, area.height() / th));
            const float w = tw * s, h = th * s;
            const float x0 = area.x0 + (area.width() - w) / 2, y0 = area.y0 + (area.height() - h) / 2;
            const kit::Rect pic{x0, y0, x0 + w, y0 + h};
            // Drawn before the picture, which then covers all of this shadow but a strip along its
            // right and bottom edges.
            painter.rect_fill({pic.x0 + 2, pic.y0 + 3, pic.x1 + 2, pic.y1 + 3}, kit::Rgba{0, 0, 0, 90});
            painter.image(texture->id(), {kit::Vec2{pic.x0, pic.y0}, {pic.x1, pic.y0}, {pic.x1, pic.y1}, {pic.x0, pic.y1}},
                          {kit::Vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}}, q::WHITE);
            painter.rect_stroke({pic.x0 - 0.25f, pic.y0 - 0.25f, pic.x1 + 0.25f, pic.y1 + 0.25f}, 0.5f,
                                kit::Rgba{0, 0, 0, 60});
        }
    const float cx = box.centre().x;
    q::centred_text(painter, tpl.name, theme::semibold(12.5f), t.text_strong, {cx, box.y1 - 28});
    const std::string& lang = app.ui_state.language;
    const std::string count =
        fmt::format("{} {}", tpl.pages, i18n::tr(lang, tpl.pages == 1 ? std::string_view("page") : "pages"));
    const std::string detail = fmt::format("{} \u00D7 {} mm \u00B7 {}", fmt(tpl.width), fmt(tpl.height), count);
    const kit::GalleyRef g = kit::text_context().layout(kit::TextJob::single(detail, [&] {
        kit::TextFormat f;
        f.font = q::proportional(10.5f);
        f.colour = t.text_dim;
        return f;
    }()));
    if (g) kit::text_context().paint(painter, {cx - g->size().x / 2, box.y1 - 12 - g->size().y / 2}, *g);
    return {r.clicked, r.double_clicked};
}

// Lays out the whole screen inside the given area. ImGui's pushes and child regions must stay
// paired on every path through it.
void start_screen(BrivaneApp& app, kit::Rect area) {
    namespace q = quendrel_start;
    app.note("quendrel::start_screen");
    const kit::Rect r{q::round32(area.x0), q::round32(area.y0), q::round32(area.x1), q::round32(area.y1)};
    const theme::Tokens t = theme::current();
    q::header(app, r, t);
    const kit::Rect content{r.x0 + 40, r.y0 + 96 + 22, r.x1 - 40, r.y1 - 12};
    // Too small an area leaves only the header. Returning here is harmless to ImGui's stacks, as
    // nothing has been pushed yet.
    if (content.width() < 1 || content.height() < 1) return;
    ImGui::SetCursorScreenPos(ImVec2(content.x0, content.y0));
    // The content lies on the screen's fill: no child frames of its own.
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0);
    const std::string id = "##qd_start";
    if (ImGui::BeginChild(id.c_str(), ImVec2(content.width(), content.height()), false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar)) {
        // Holds a string literal or null, so no copy is needed. It is one slot for the whole
        // frame: a later assignment replaces an earlier one.
        const char* asked = nullptr;
        if (q::round_button("New Document\u2026", true, t)) asked = "app.newDocumentDialog";
        ImGui::SameLine();
        if (q::round_button("Open\u2026", false, t)) asked = "app.openDialog";
        ImGui::SameLine();
        if (q::round_button("Import Images (One Page per Image)\u2026", false, t)) asked = "app.importImages";
        ImGui::SameLine();
        if (q::round_button("Import a Folder of Images\u2026", false, t)) asked = "app.importImageFolder";
        ImGui::Dummy(ImVec2(0, 16));
        indesign::start_block(app);
        ImGui::Dummy(ImVec2(0, 18));
        const std::string heading = fonts::group::upper(i18n::tr(app.ui_state.language, "Choose a printable template"));
        note(heading, 11, q::PINK, 0, true, true);
        ImGui::Dummy(ImVec2(0, 8));
        const std::string scroll = "##qd_start_cards";
        std::optional<std::string> chosen;
        if (ImGui::BeginChild(scroll.c_str(), ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground)) {
            const float avail = ImGui::GetContentRegionAvail().x;
            // The last card of a row needs no gap after it, hence the gap added to the width: with
            // 920 points, 934 / 204 gives 4 cards, which take 802, while 5 would need 1006. A
            // narrow window still gets one card per row.
            const int per_row = std::max(1, static_cast<int>((avail + q::CARD_GAP) / (q::CARD_W + q::CARD_GAP)));
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(q::CARD_GAP, q::CARD_GAP));
            int i = 0;
            for (const q::tq::Template& tpl : q::tq::templates()) {
                // Each card but the first of its row continues the line; with 4 per row, cards 0,
                // 4 and 8 start new ones.
                if (i++ % per_row != 0) ImGui::SameLine();
                // A single click is enough here, and no card is shown as selected. The key is
                // copied because it is used after the loop.
                if (card(app, tpl, false, q::CARD_W, q::CARD_H).clicked) chosen = std::string(tpl.key);
            }
            ImGui::PopStyleVar();
            // The last row has already left its gap of 14 below it, so this adds the 2 points that
            // bring it to 16.
            ImGui::Dummy(ImVec2(0, 16 - q::CARD_GAP));
            if (q::link("Kelvara: download the Tamsivo suite", "help.appPage", 12, t.accent, app)) asked = "help.appPage";
            ImGui::SameLine(0, 12);
            if (q::link("Based on Brivane (source code on GitHub)", "help.github", 11, t.text_dim, app))
                asked = "help.github";
        }
        // ImGui wants EndChild after every BeginChild, even one that returned false, so both
        // EndChild calls stand outside their if blocks.
        ImGui::EndChild();
        // Opening the dialog and running the command wait until the card list is closed, so
        // neither happens in the middle of the loop that draws it.
        if (chosen) app.ui_state.open_dialog = template_dialog(*chosen);
        if (asked) (void)app.run(asked, json::Value::object());
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

}  // namespace brivane::ui::quendrel
