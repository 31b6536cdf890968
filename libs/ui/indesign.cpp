/*
 * Tells the user how to trade layouts with InDesign through IDML, in status messages, a guide
 * window and a start screen card. Everything meets in two fields of `app.ui_state`:
 * `idml_guide_open`, which `refuse_indd` and `start_block` set, and `idml_notice`, the message
 * shown at the guide's top. `show` reads both when it runs, keeps the modal layer in step with the
 * flag, and clears both on closing. Drawing code only records clicks; `show` acts on them after
 * the modal is drawn. Opening a file is left to the "app.openIdml" command.
 */
#include "json/utf8.h"
#include "ui/indesign.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/brand.h"
#include "ui/i18n.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/modals.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/theme_fonts.h"

namespace brivane::ui::indesign {

namespace {

// The text after the last "/" or "\".
std::string_view file_name(std::string_view path) {
    // Both separators count on every platform, and the result is a view into `path`, so it lives
    // no longer than that text. "C:\jobs/flyer.indd" gives "flyer.indd"; a path ending in a
    // separator gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An empty language means English here; any other value selects the French texts.
bool french(const BrivaneApp& app) { return !app.ui_state.language.empty(); }

constexpr kit::Rgba PINK{255, 0, 186, 255};
constexpr kit::Rgba NOTICE_FILL{168, 0, 122, 255};
constexpr kit::Rgba WHITE{255, 255, 255, 255};
constexpr kit::Rgba BACKDROP{0, 0, 0, 100};
constexpr float GUIDE_WIDTH = 620;

// One text of the guide, in English; the table holds its French.
struct Text {
    std::string_view en;
    // The English text itself is the lookup key, so rewording an entry below means changing its
    // key in the translation table too.
    std::string_view in(bool fr) const { return i18n::tr(fr ? "fr" : "", en); }
};

constexpr Text TITLE{"Working with InDesign"};
// The spaces around the label are part of the string handed to `kit::button`, and so of the text
// that identifies it.
constexpr Text OPEN_BUTTON{"  Open an InDesign File (IDML)\u2026  "};
constexpr Text CLOSE_BUTTON{"  Close  "};
constexpr Text INTRO{
    "Quendrel exchanges layouts with InDesign through IDML (InDesign Markup Language), the open interchange format "
    "InDesign reads and writes. The .indd file itself is a closed format that no free software can open, so the "
    "exchange always goes through an .idml file."};
constexpr Text OPEN_TITLE{"Open an InDesign project in Quendrel"};
// The order matters beyond the numbering: the notice from `refuse_indd` sends the reader to "step
// 2 below", so saving as IDML must stay the second entry.
constexpr Text OPEN_STEPS[] = {
    {"In InDesign, open the project and choose File \u203A Package\u2026: InDesign gathers the document, the linked "
     "images (\u201CLinks\u201D folder) and the fonts in one folder."},
    {"Still in InDesign: File \u203A Save As\u2026 (or File \u203A Export\u2026) and choose the \u201CInDesign "
     "Markup (IDML)\u201D format. Save the .idml in the packaged folder, next to the \u201CLinks\u201D folder."},
    {"In Quendrel: File \u203A Open an InDesign File (IDML)\u2026, or drop the .idml on the window."},
    {"Check the document (see \u201CWhat carries over\u201D below), then File \u203A Save As\u2026 to keep it in "
     "the Quendrel format (.qdrl)."},
};
constexpr Text SEND_TITLE{"Send a Quendrel project to InDesign"};
constexpr Text SEND_STEPS[] = {
    {"In Quendrel: File \u203A Export \u203A Export for InDesign (IDML)\u2026 The images are included in the file."},
    {"In InDesign: File \u203A Open\u2026 and choose the .idml. InDesign turns it into a new document."},
    {"In InDesign: File \u203A Save As\u2026 to keep it as .indd."},
};
// The last opening step refers to "What carries over" by name, so the first note has to keep
// starting with those words.
constexpr Text NOTES[] = {
    {"What carries over: pages and parent pages, text frames and threading, paragraph, character and object styles, "
     "swatches and gradients, images, shapes and lines, groups, layers, transparency, drop shadow and feather, text "
     "wrap, page size, bleed, margins and columns."},
    {"What doesn't carry over yet: tables, footnotes, objects anchored in the text, hyperlinks, guides, bullet and "
     "numbering details, text variables, nested styles. Check these after each exchange."},
    {"Fonts: install the same fonts on both computers (InDesign's packaged folder holds the project's fonts), "
     "otherwise they are substituted."},
};
constexpr Text CARD_HEADING{"COMING FROM INDESIGN?"};
constexpr Text CARD_TEXT{
    "Save your InDesign project as IDML (File \u203A Save As\u2026 \u203A InDesign Markup), then open it here. To "
    "send it back: File \u203A Export \u203A Export for InDesign (IDML)."};
constexpr Text CARD_OPEN{"Open an InDesign File (IDML)\u2026"};
constexpr Text CARD_STEPS{"Step by step"};

kit::FontSelection proportional(float size) { return kit::FontSelection{std::string(kit::PROPORTIONAL), size}; }

void space(float height) { ImGui::Dummy(ImVec2(0, height)); }

// A text in the guide's language, from the table, logged under its English form.
void text_item(const Text& text, bool fr, const kit::FontSelection& font, kit::Rgba colour, float width) {
    rtl::wrapped_text_item(text.en, text.in(fr), font, colour, width);
}

// A button, its English label shown translated; `fill` colours it when given.
bool button(std::string_view label, std::optional<kit::Rgba> fill) {
    // Counts the colours pushed, so that the pop below matches: 3 with a fill, 0 without. An
    // unbalanced style stack would tint whatever is drawn afterwards.
    int colours = 0;
    if (fill) {
        ImGui::PushStyleColor(ImGuiCol_Button, kit::straight(*fill));
        // The hovered colour is the fill as well; otherwise the theme's own hover colour would
        // replace it under the pointer.
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kit::straight(*fill));
        ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(WHITE));
        colours = 3;
    }
    const bool clicked = kit::button(label).clicked;
    ImGui::PopStyleColor(colours);
    return clicked;
}

// Lays out a numbered list in two columns: the number in the first 24 points, the wrapped text in
// the rest. With a width of 600 the text starts at 24 and wraps at 576. Numbers come from the
// position in the list, so inserting a step renumbers those after it.
void steps(std::span<const Text> list, bool fr, const theme::Tokens& t, float width) {
    int n = 0;
    for (const Text& step : list) {
        const std::string number = fmt::format("{}.", ++n);
        // The group makes the number a single item, so `SameLine` puts the step's text beside it,
        // level with its top.
        ImGui::BeginGroup();
        rtl::wrapped_text_item(number, number, theme::semibold(13), t.text_strong, 24);
        ImGui::EndGroup();
        ImGui::SameLine(24);
        text_item(step, fr, proportional(13), t.text, width - 24);
    }
}

// What the guide's buttons asked for this frame.
struct Asked {
    bool close = false;
    bool open = false;
};

// Draws the guide from top to bottom: colour band, title, notice if any, scrolling text, buttons.
// It changes no app state; clicks go into `asked`, which `show` reads once the modal has been
// drawn.
void guide_body(BrivaneApp& app, const theme::Tokens& t, Asked& asked) {
    const bool fr = french(app);
    const float w = GUIDE_WIDTH;
    ImGui::BeginGroup();
    // Read before the `Dummy`, which reserves the band's space and moves the cursor past it.
    const ImVec2 band = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, 5));
    {
        kit::DrawListPainter painter;
        theme::qd::paint_mire(painter, {band.x, band.y, band.x + w, band.y + 5});
    }
    space(8);
    text_item(TITLE, fr, theme::semibold(20), t.text_strong, w);
    space(4);
    if (const std::optional<std::string>& notice = app.ui_state.idml_notice) {
        kit::TextFormat format;
        format.font = proportional(13);
        format.colour = WHITE;
        // The notice is laid out before its box is drawn because the box's height depends on the
        // wrapped text. It wraps at 596, the guide's 620 less 12 on each side, and the 16 added to
        // the height leaves 8 above and below. Without a layout the box is 29 high and stays
        // blank.
        const kit::GalleyRef g =
            rtl::layout(kit::text_context(), rtl::wrapped_job(*notice, format, rtl::WrapMode::Wrap, w - 24));
        const float h = (g ? g->size().y : 13) + 16;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(w, h));
        kit::log_item("notice", "notice", *notice);
        kit::DrawListPainter painter;
        painter.rect_fill({at.x, at.y, at.x + w, at.y + h}, NOTICE_FILL, 4);
        if (g) kit::text_context().paint(painter, {at.x + 12, at.y + 8}, *g);
        space(6);
    }
    const float screen = static_cast<float>(app.window_height);
    // The text takes 62% of the window's height within 200 to 440: a height of 600 gives 372,
    // while 800 would give 496 and is held to 440. The finite check comes first because
    // `std::clamp` passes a NaN through.
    const float limit = std::isfinite(screen) ? std::clamp(0.62f * screen, 200.0f, 440.0f) : 200.0f;
    const std::string scroll = "##indesign-guide-text";
    if (ImGui::BeginChild(scroll.c_str(), ImVec2(w, limit), false)) {
        const float inner = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        text_item(INTRO, fr, proportional(13), t.text, inner);
        space(12);
        text_item(OPEN_TITLE, fr, theme::semibold(14.5f), t.text_strong, inner);
        space(2);
        steps(OPEN_STEPS, fr, t, inner);
        space(12);
        text_item(SEND_TITLE, fr, theme::semibold(14.5f), t.text_strong, inner);
        space(2);
        steps(SEND_STEPS, fr, t, inner);
        space(12);
        for (std::size_t i = 0; i < std::size(NOTES); ++i) {
            if (i > 0) space(4);
            text_item(NOTES[i], fr, proportional(12.5f), t.text, inner);
        }
    }
    // ImGui requires `EndChild` even when `BeginChild` returned false, so it stands outside the
    // condition.
    ImGui::EndChild();
    kit::log_item("region", "indesign-guide-text", "");
    space(10);
    if (button(OPEN_BUTTON.en, t.accent)) asked.open = true;
    ImGui::SameLine();
    if (button(CLOSE_BUTTON.en, std::nullopt)) asked.close = true;
    ImGui::EndGroup();
}

}  // namespace

// Looks at the end of the name only and never opens the file, so a full path works as well as a
// bare name: "Flyer.INDD" matches, "flyer.idml" doesn't.
bool is_indd(std::string_view name) {
    return json::utf8::ends_with_ascii_nocase(name, ".indd") || json::utf8::ends_with_ascii_nocase(name, ".indt") || json::utf8::ends_with_ascii_nocase(name, ".indb");
}

void refuse_indd(BrivaneApp& app, std::string_view path) {
    const std::string_view name = file_name(path);
    // Accents and quotes are written as UTF-8 bytes. A hex escape swallows every hex digit after
    // it, so a letter from a to f right after one would need the literal to be split there.
    std::string text =
        french(app)
            ? fmt::format("\xC2\xAB {} \xC2\xBB est un document InDesign (.indd). C'est un format ferm\xC3\xA9 qu'aucun "
                          "logiciel libre ne peut lire : enregistrez-le d'abord en IDML depuis InDesign (\xC3\xA9tape 2 "
                          "ci-dessous), puis ouvrez le fichier .idml.",
                          name)
            : fmt::format("\xE2\x80\x9C{}\xE2\x80\x9D is an InDesign document (.indd), a closed format no free software "
                          "can read: save it as IDML from InDesign first (step 2 below), then open the .idml file.",
                          name);
    app.status(text);
    // Moved only after `status` has received the text. The notice and the flag have to be set
    // together, since `show` drops the notice whenever the flag is false.
    app.ui_state.idml_notice = std::move(text);
    app.ui_state.idml_guide_open = true;
}

void after_import(BrivaneApp& app) {
    app.status(french(app) ? "Ouvert depuis InDesign (IDML). V\xC3\xA9rifiez les tableaux, notes et objets ancr\xC3\xA9s : "
                             "Aide \xE2\x80\xBA Travailler avec InDesign."
                           : "Opened from InDesign (IDML). Check tables, footnotes and anchored objects: Help \xE2\x80\xBA "
                             "Working with InDesign.");
}

// Only the file's name goes into the message: "out/book.idml" is reported as "book.idml".
void after_export(BrivaneApp& app, std::string_view path) {
    const std::string name = std::filesystem::path(std::string(path)).filename().string();
    app.status(french(app) ? fmt::format("{} export\xC3\xA9 pour InDesign : dans InDesign, Fichier \xE2\x80\xBA Ouvrir\xE2\x80\xA6 "
                                         "ce fichier, puis enregistrez-le en .indd.",
                                         name)
                           : fmt::format("{} exported for InDesign: in InDesign, File \xE2\x80\xBA Open\xE2\x80\xA6 this "
                                         "file, then save it as .indd.",
                                         name));
}

void show(BrivaneApp& app) {
    app.note("indesign::show");
    kit::ModalLayer& layer = modals(app);
    // The flag decides and the layer follows: clearing it anywhere closes the modal at the next
    // call and discards the notice, so an old message can't reappear when the guide is opened
    // later.
    if (!app.ui_state.idml_guide_open) {
        layer.close(GUIDE_MODAL);
        app.ui_state.idml_notice.reset();
        return;
    }
    // Above whatever is open; with the layer full (a dialog and About) it waits for room.
    if (!layer.is_open(GUIDE_MODAL)) {
        // Returning here leaves the flag and the notice as they are, so the next call tries again.
        if (layer.open_modals().size() >= kit::ModalLayer::MAX_OPEN) return;
        layer.open(GUIDE_MODAL, false);
    }
    const theme::Tokens tokens = theme::current();
    // Sampled before the guide is drawn, so that an Escape meant for an open popup doesn't close
    // the guide as well, even if the popup goes away during the drawing.
    const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    Asked asked;
    (void)kit::show_modal(layer, GUIDE_MODAL, {0, 0, display.x, display.y}, BACKDROP,
                          [&] { guide_body(app, tokens, asked); });
    // The guide takes Escape only while it is the topmost modal; with another above it, the key
    // isn't its own.
    const bool escape = !popup_open && layer.top() == GUIDE_MODAL && kit::key_pressed(input::Key::Escape);
    if (escape || asked.close || asked.open) {
        app.ui_state.idml_guide_open = false;
        app.ui_state.idml_notice.reset();
        layer.close(GUIDE_MODAL);
    }
    // Runs last, when the guide is already off the layer and its state cleared, so the command
    // doesn't start beneath it.
    if (asked.open) (void)app.run("app.openIdml", json::Value::object());
}

void start_block(BrivaneApp& app) {
    const bool fr = french(app);
    const theme::Tokens t = theme::current();
    // At least 1 and at most 820 wide, so the card stays readable in a broad window.
    const float width = std::min(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 820.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The card's frame goes under its content once the content's height is known.
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Content goes to channel 1 and the frame later to channel 0, which the merge places
    // underneath. Nothing in between may split this draw list again or leave before the merge.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 14, at.y + 10));
    ImGui::BeginGroup();
    const float inner = width - 28;
    text_item(CARD_HEADING, fr, theme::semibold(11), PINK, inner);
    space(2);
    text_item(CARD_TEXT, fr, proportional(12.5f), t.text, inner);
    space(6);
    const bool open = kit::button(CARD_OPEN.en).clicked;
    const float row = ImGui::GetItemRectMax().x;
    const std::string_view steps_label = CARD_STEPS.en;
    const kit::GalleyRef steps_text = rtl::plain(kit::text_context(), steps_label, kit::FontSelection{}, t.text);
    const float steps_w = (steps_text ? steps_text->size().x : 0) + 2 * ImGui::GetStyle().FramePadding.x;
    // The second button joins the first only if it ends inside the card's right padding; otherwise
    // it falls to the next line. In a card 400 wide at x 0 the limit is 386: a first button ending
    // at 280, spacing of 8 and a width of 98 just fit.
    if (row + ImGui::GetStyle().ItemSpacing.x + steps_w <= at.x + width - 14) ImGui::SameLine();
    const bool guide = kit::button(steps_label).clicked;
    ImGui::EndGroup();
    // The last item is now the whole group, so this is the bottom of all the content plus 10 of
    // padding.
    const float bottom = ImGui::GetItemRectMax().y + 10;
    list->ChannelsSetCurrent(0);
    kit::DrawListPainter painter;
    const kit::Rect card{at.x, at.y, at.x + width, bottom};
    painter.rect_fill(card, t.panel_bg, 6);
    painter.rect_stroke(card, 1, t.app_bg, 6);
    list->ChannelsMerge();
    // Going back to the corner and reserving the full card makes it one layout item, so what
    // follows starts below the frame rather than below the padded content.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(width, bottom - at.y));
    kit::log_item("card", "indesign", "");
    if (guide) {
        // A notice left from a refused file has no place in a guide opened by hand.
        app.ui_state.idml_notice.reset();
        app.ui_state.idml_guide_open = true;
    }
    if (open) (void)app.run("app.openIdml", json::Value::object());
}

}  // namespace brivane::ui::indesign
