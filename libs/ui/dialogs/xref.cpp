/*
 * Draws the body of the "insertXref" dialog and turns what was picked into the arguments of
 * "xref.insert". Each frame insert_xref shows either the paragraph chooser or the anchor list, and
 * a click in one writes a key into the dialog's "target" field. On confirmation xref_args splits
 * that key at its colon, so the lists that build keys and the parser must agree on their form. The
 * choices live in the dialog's fields; the paragraph list is kept between frames in kit::memory().
 */
#include "ui/dialogs/xref.h"

#include <charconv>
#include <memory>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/story.h"
#include "doc/xref.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/kit/layout.h"
#include "ui/kit/memory.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"

namespace brivane::ui::dialogs {

namespace dialogs_xref {

const Option LINK_TO[] = {{"paragraph", "Paragraph"}, {"anchor", "Text Anchor"}};
constexpr std::string_view NO_DESTINATION = "Choose a destination paragraph or text anchor.";
constexpr float LIST_HEIGHT = 200;

// The first `count` Unicode scalars of a text.
std::string first_chars(std::string_view text, std::size_t count) {
    // Steps by whole scalars, so the cut falls between UTF-8 sequences: a two-byte "é" counts as
    // one character. A text shorter than `count` comes back whole.
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) (void)json::utf8::next(text, at);
    return std::string(text.substr(0, at));
}

// The paragraph list of the last frame: made again only when the document snapshot or the
// filter changes, so that a long document is not walked every frame.
struct ParagraphMemo {
    // Weak, so that the memo does not keep an old document snapshot alive.
    std::weak_ptr<const doc::Document> document;
    std::string filter;
    std::vector<XrefParagraph> paragraphs;
};

const std::vector<XrefParagraph>& paragraphs_of(const std::shared_ptr<const doc::Document>& document,
                                                const std::string& filter) {
    ParagraphMemo& m = kit::memory().get_or(kit::text_key({"insertXref", "paragraphs"}), ParagraphMemo{});
    // Snapshots are compared by address, not content. An expired or never set pointer locks to
    // null, which differs from the live document and forces a rebuild.
    if (m.document.lock() != document || m.filter != filter) {
        // The list is assigned before the document and filter it belongs to: if building it
        // throws, the old pair stays and the next call tries again.
        m.paragraphs = xref_paragraphs(*document, filter);
        m.document = document;
        m.filter = filter;
    }
    // The reference points into the memo, so a later call with another document or filter replaces
    // what it shows.
    return m.paragraphs;
}

void set(Dialog& dialog, std::string_view key, std::string value) {
    dialog.fields.insert_or_assign(std::string(key), std::move(value));
}

// The style filter and the paragraphs it lets through, side by side.
void paragraph_chooser(const BrivaneApp& app, const engine::DocState& state, Dialog& dialog) {
    const std::string style = dialog.s("style");
    // An empty "style" becomes the all-paragraphs name here, which highlights that row and gives
    // the memo one filter text for both cases.
    const std::string current = style.empty() ? std::string(ALL_PARAGRAPHS) : style;
    // The filter entry and the built-in style names are shown translated.
    std::vector<Option> entries{{std::string(ALL_PARAGRAPHS), kit::shown_text(ALL_PARAGRAPHS)}};
    for (Option& o : style_options(app, false)) entries.push_back(std::move(o));
    ImGui::BeginGroup();
    if (ImGui::BeginChild("xr_styles", ImVec2(180, LIST_HEIGHT), true))
        for (const Option& e : entries)
            if (text_row(e.value, e.label, e.value == current)) set(dialog, "style", e.value);
    // ImGui wants EndChild even when BeginChild returned false, hence its place outside the `if`.
    ImGui::EndChild();
    ImGui::EndGroup();
    ImGui::SameLine(0, 8);
    ImGui::BeginGroup();
    if (ImGui::BeginChild("xr_paras", ImVec2(330, LIST_HEIGHT), true)) {
        const std::string target = dialog.s("target");
        // `current` was read before the style rows were drawn, so a click on a style refilters
        // this list from the next frame on.
        for (const XrefParagraph& p : paragraphs_of(state.doc, current))
            if (text_row(p.key, p.label, p.key == target)) set(dialog, "target", p.key);
    }
    ImGui::EndChild();
    ImGui::EndGroup();
}

// Every text anchor of every story, by name.
void anchor_list(const engine::DocState& state, Dialog& dialog) {
    // Looked up first so that a document without anchors gets a note instead of an empty scroll
    // area. Stories without frames count here, unlike in the paragraph list.
    bool any = false;
    for (const auto& [id, story] : state.doc->stories)
        if (!story->anchors.empty()) any = true;
    if (!any) {
        note("No text anchors in this document.", kit::DEFAULT_TEXT_SIZE);
        return;
    }
    if (kit::begin_scroll_area("xr_anchors", 220, 460)) {
        const std::string target = dialog.s("target");
        for (const auto& [id, story] : state.doc->stories)
            for (const auto& anchor : story->anchors) {
                // The "a" before the colon is what xref_args tells an anchor by; paragraph keys
                // have a story number there.
                const std::string key = fmt::format("a:{}", anchor->id);
                if (text_row(key, anchor->name, key == target)) set(dialog, "target", key);
            }
    }
    kit::end_scroll_area();
}

}  // namespace dialogs_xref

std::vector<XrefParagraph> xref_paragraphs(const doc::Document& document, std::string_view filter) {
    const bool all = filter.empty() || filter == ALL_PARAGRAPHS;
    std::vector<XrefParagraph> out;
    for (const auto& [id, story] : document.stories) {
        if (story->frames.empty()) continue;
        const std::vector<doc::ByteRange> ranges = story->para_ranges();
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            // A range with no matching entry in `paras` is filtered as "[Basic Paragraph]".
            const std::string_view style = i < story->paras.size() ? std::string_view(story->paras[i].style)
                                                                   : std::string_view("[Basic Paragraph]");
            if (!all && style != filter) continue;
            const std::string text = doc::xref::clean(story->text.substr(ranges[i].start, ranges[i].end - ranges[i].start));
            if (text.empty()) continue;
            // `i` also counts the paragraphs skipped above, so the key does not depend on the
            // filter: the third paragraph of story 12 is "12:2" even when it is the only one
            // listed.
            out.push_back({fmt::format("{}:{}", id.value, i), dialogs_xref::first_chars(text, XREF_LABEL_CHARS)});
        }
    }
    return out;
}

std::vector<std::string> xref_format_names(const doc::Document& document) {
    std::vector<std::string> names;
    for (const doc::XrefFormat& f : document.xrefFormats) names.push_back(f.name);
    return names;
}

// One "+" is dropped by hand because from_chars does not accept it. The whole text must be used
// up: "+7" gives 7, while "++7", "7x" and a number too large for 64 bits give 0.
std::uint64_t xref_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

// Only "target" decides the kind; "linkTo" is not consulted. "a:5" gives anchor 5 and "12:2" gives
// story 12, paragraph 2. The split is at the first colon, so "1:2:3" leaves "2:3", which reads as
// paragraph 0.
std::optional<json::Value> xref_args(const Dialog& dialog) {
    const std::string target = dialog.s("target");
    const std::size_t colon = target.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view before = std::string_view(target).substr(0, colon);
    const std::string_view after = std::string_view(target).substr(colon + 1);
    if (before == "a") return json::Value{{"anchor", xref_number(after)}, {"format", dialog.s("format")}};
    return json::Value{{"story", xref_number(before)}, {"para", xref_number(after)}, {"format", dialog.s("format")}};
}

Confirmed confirm_insert_xref(BrivaneApp& app, const Dialog& dialog) {
    std::optional<json::Value> args = xref_args(dialog);
    if (!args) {
        // The dialog is const here, so a copy carries the prompt and becomes the open dialog
        // again, with the other choices intact.
        Dialog kept = dialog;
        kept.fields.insert_or_assign("status", std::string(dialogs_xref::NO_DESTINATION));
        app.ui_state.open_dialog = std::move(kept);
        return std::unexpected(std::string("no destination chosen"));
    }
    return kept_on_failure(app, dialog, app.run("xref.insert", std::move(*args)));
}

void insert_xref(BrivaneApp& app, Dialog& dialog) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return;
    label("Link To:");
    ImGui::SameLine();
    translated_combo(dialog, "linkTo", dialogs_xref::LINK_TO);
    ImGui::Dummy(ImVec2(0, 6));
    if (dialog.s("linkTo") == "anchor") dialogs_xref::anchor_list(*state, dialog);
    else dialogs_xref::paragraph_chooser(app, *state, dialog);
    ImGui::Dummy(ImVec2(0, 8));
    heading("Cross-Reference Format", 12);
    const std::vector<std::string> names = xref_format_names(*state->doc);
    // Set before the combo is drawn, so the first stored format is already selected. Without any
    // formats the field stays empty.
    if (dialog.s("format").empty() && !names.empty()) dialogs_xref::set(dialog, "format", names.front());
    std::vector<Option> options;
    for (const std::string& n : names) options.push_back({n, n});
    label("Format:");
    ImGui::SameLine();
    combo(dialog, "format", options);
    status_line(dialog);
}

}  // namespace brivane::ui::dialogs
