/*
 * Opens, draws and confirms two index dialogs. The opener puts a Dialog with its starting fields
 * into `app.ui_state.open_dialog`, the body draws controls that work on those fields, and the
 * confirm function turns them into parameters for one command. The field keys are the contract
 * between the three steps, so a key renamed in one must be renamed in the others. The parameter
 * builders return either JSON or an error text, and both a refused field and a failed command go
 * through `kept_on_failure`.
 */
#include "ui/dialogs/index.h"

#include <array>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/index.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/page_names.h"
#include "ui/i18n.h"

namespace brivane::ui::dialogs {

namespace dialogs_index {

// These three arrays are parallel: entry i of each belongs to the same level. The loops run over
// the size of LEVELS and index the others with it, so all must keep the same length.
constexpr std::array<const char*, 4> LEVELS{"level1", "level2", "level3", "level4"};
constexpr std::array<const char*, 4> SORTS{"sort1", "sort2", "sort3", "sort4"};
constexpr std::array<const char*, 4> LEVEL_LABELS{"Level 1", "Level 2", "Level 3", "Level 4"};

// The page ranges of a reference, as the engine names them and in words.
const std::vector<Option>& ranges() {
    // The first text of a pair is the value kept in "range" and sent to the command, the second is
    // what the person reads. `index_reference_args` compares against the first texts, so a change
    // there must be made in both places.
    static const std::vector<Option> LIST{
        {"currentPage", "Current Page"},
        {"toEndOfStory", "To End of Story"},
        {"nextParagraphs", "For Next # of Paragraphs"},
        {"suppressPageRange", "Suppress Page Range"},
        {"see", "See"},
        {"seeAlso", "See Also"},
    };
    return LIST;
}

// The selected text of the story's own text, on one line, trimmed; empty for a caret, a cell
// or a note.
std::string selected_text(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->selection.text || state->selection.text->cell) return {};
    const doc::TextSel& t = *state->selection.text;
    const doc::Story* story = state->doc->story(t.story);
    if (!story) return {};
    const std::string text = story->text.str();
    // The anchor lies after the focus when the text was selected backwards, so the ends are
    // sorted. Both are also cut to the text's length, because `substr` throws on a start beyond
    // the end. Anchor 9 and focus 4 in a text of 7 bytes give a = 4 and b = 7.
    const std::size_t a = std::min<std::size_t>(std::min(t.anchor, t.focus), text.size());
    const std::size_t b = std::min<std::size_t>(std::max(t.anchor, t.focus), text.size());
    std::string out;
    // Each break or tab becomes one space, so words on two lines do not run together. Comparing
    // single bytes is enough in UTF-8, where no part of a longer character equals these codes.
    for (char c : text.substr(a, b - a)) out.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
    return std::string(json::utf8::trim(out));
}

// A field holding only blanks comes back empty, and so counts as not typed in the checks of the
// parameter builders.
std::string trimmed(const Dialog& dialog, const char* key) { return std::string(json::utf8::trim(dialog.s(key))); }

}  // namespace dialogs_index

std::string selected_text(const BrivaneApp& app) { return dialogs_index::selected_text(app); }

void open_index_reference(BrivaneApp& app) {
    // The number of paragraphs is kept as text, since the field is typed into; it is read as a
    // number only at OK.
    json::Value fields = {{"range", "currentPage"}, {"paragraphs", "1"}, {"target", ""}};
    for (const char* key : dialogs_index::LEVELS) fields[key] = "";
    for (const char* key : dialogs_index::SORTS) fields[key] = "";
    // This has to follow the loop that blanks every level, or the selected text would be lost.
    fields["level1"] = dialogs_index::selected_text(app);
    app.ui_state.open_dialog = Dialog::new_("indexReference", fields);
}

void open_generate_index(BrivaneApp& app) {
    const std::uint64_t shown = canvas::current_page(app).value_or(0);
    const engine::DocState* state = app.session.active_state();
    // The index counts as existing only if its story is still found in the document; otherwise the
    // dialog offers a place for a new one. The tests run left to right, so `existing` being true
    // also guards the reads of `state->doc->index` below.
    const bool existing = state && state->doc->index && state->doc->story(state->doc->index->story);
    app.ui_state.open_dialog =
        Dialog::new_("generateIndex", {{"title", existing ? state->doc->index->title : std::string(i18n::tr(app.ui_state.language, "Index"))},
                                       {"sectionHeadings", existing ? state->doc->index->sectionHeadings : true},
                                       {"runIn", existing && state->doc->index->runIn},
                                       {"where", "shown"},
                                       {"existing", existing},
                                       {"page", app.session.page_label(shown)}});
}

// Levels must be filled from the top without a hole. "Fruit", "" and "Apple" set `gap` at the
// second level, and the third is then refused as level 3. Empty levels after the last typed one
// are fine.
std::expected<json::Value, std::string> index_reference_args(const Dialog& dialog) {
    using namespace dialogs_index;
    json::Value topics = json::Value::array(), sort = json::Value::array();
    bool sorted = false, gap = false;
    for (std::size_t i = 0; i < LEVELS.size(); ++i) {
        const std::string topic = trimmed(dialog, LEVELS[i]);
        if (topic.empty()) {
            gap = true;
            continue;
        }
        if (gap) return std::unexpected(i18n::fill(i18n::hook_language(), "Topic level {} is typed under an empty level", i + 1));
        topics.push_back(topic);
        const std::string key = trimmed(dialog, SORTS[i]);
        sorted = sorted || !key.empty();
        // An empty sort text is pushed too, so that entry i of `sort` stays beside entry i of
        // `topics`. A sort text next to an empty topic is dropped with its level.
        sort.push_back(key);
    }
    json::Value args = json::Value::object();
    if (!topics.empty()) args["topics"] = std::move(topics);
    // The sort list goes out only when at least one level has a sort text.
    if (sorted) args["sort"] = std::move(sort);
    const std::string range = dialog.s("range");
    args["range"] = range.empty() ? std::string("currentPage") : range;
    if (range == "nextParagraphs") {
        // The count is read only for this range, so a bad number left in the field does not block
        // OK after another range is chosen.
        auto n = typed_whole(dialog, "paragraphs", "Paragraphs", 1, 1, 9999);
        if (!n) return std::unexpected(std::move(n.error()));
        args["paragraphs"] = *n;
    }
    if (range == "see" || range == "seeAlso") args["target"] = trimmed(dialog, "target");
    return args;
}

std::expected<json::Value, std::string> generate_index_args(const BrivaneApp& app, const Dialog& dialog) {
    json::Value args = {{"title", dialog.s("title")},
                        {"sectionHeadings", dialog.b("sectionHeadings")},
                        {"runIn", dialog.b("runIn")}};
    if (dialog.b("existing")) return args;  // the index is rewritten where it stands
    // Pages are counted from 0 here and from 1 in the command, hence the `page + 1` below: the
    // first page is sent as 1. With no current page the index goes to the first.
    std::uint64_t page = canvas::current_page(app).value_or(0);
    if (dialog.s("where") == "page") {
        const std::string typed(json::utf8::trim(dialog.s("page")));
        // The index goes onto a document page: a parent's label is refused in words.
        const auto found = document_page_named(app.session, i18n::hook_language(), typed);
        if (!found) return std::unexpected(std::move(found.error()));
        page = *found;
    }
    args["page"] = page + 1;
    return args;
}

void index_reference(BrivaneApp&, Dialog& dialog) {
    using namespace dialogs_index;
    if (begin_grid("index_topics", 3)) {
        // The first cell stays blank, as the corner above the level names, so that "Topic" and
        // "Sort By" head the second and third columns.
        cell();
        cell();
        label("Topic");
        cell();
        label("Sort By");
        for (std::size_t i = 0; i < LEVELS.size(); ++i) {
            cell();
            label(LEVEL_LABELS[i]);
            cell();
            text_field(dialog, LEVELS[i], 200);
            cell();
            text_field(dialog, SORTS[i], 110);
        }
        end_grid();
    }
    ImGui::Dummy(ImVec2(0, 6));
    row_label("Page Range:", 220);
    translated_combo(dialog, "range", ranges(), 220);
    // Read after the combo, so that the row below follows the value the combo leaves in the field.
    const std::string range = dialog.s("range");
    // Both grids below use the id "index_range"; their ranges exclude each other, so at most one
    // is begun per pass. `end_grid` is called only when `begin_grid` returned true.
    if (range == "nextParagraphs" && begin_grid("index_range", 2)) {
        number_cells(dialog, "Paragraphs:", "paragraphs", 60, false);
        end_grid();
    }
    if ((range == "see" || range == "seeAlso") && begin_grid("index_range", 2)) {
        field_cells(dialog, "Referenced Topic:", "target", 220);
        end_grid();
    }
    status_line(dialog);
}

void generate_index(BrivaneApp&, Dialog& dialog) {
    if (begin_grid("index_title", 2)) {
        field_cells(dialog, "Title:", "title", 220);
        end_grid();
    }
    check(dialog, "sectionHeadings", "Include Index Section Headings");
    check(dialog, "runIn", "Run-in (entries of a topic on one paragraph)");
    ImGui::Dummy(ImVec2(0, 6));
    // "existing" was settled when the dialog opened, and `generate_index_args` reads the same
    // field, so the choice of place is hidden exactly when no page is sent.
    if (dialog.b("existing")) {
        note("The document's index is replaced where it stands.", 11);
    } else {
        label("Place the index:");
        radio(dialog, "where", "shown", "On the page shown");
        radio(dialog, "where", "page", "On page:");
        ImGui::SameLine();
        text_field(dialog, "page", 80);
    }
    status_line(dialog);
}

Confirmed confirm_index_reference(BrivaneApp& app, const Dialog& dialog) {
    auto args = index_reference_args(dialog);
    if (!args) return kept_on_failure(app, dialog, std::unexpected(std::move(args.error())));
    const json::Value* topics = args->contains("topics") ? &(*args)["topics"] : nullptr;
    // The topic is copied out before `args` is moved into the command, since the status text needs
    // it afterwards. The `contains` test above keeps `[]` from adding an empty "topics" entry to
    // the parameters.
    const std::string topic = topics && !topics->empty() ? (*topics)[0].get<std::string>() : std::string();
    Confirmed done = kept_on_failure(app, dialog, app.run("index.addReference", std::move(*args)));
    if (done) app.status(i18n::fill(app.ui_state.language, "Page reference to \u201c{}\u201d added", topic));
    return done;
}

Confirmed confirm_generate_index(BrivaneApp& app, const Dialog& dialog) {
    auto args = generate_index_args(app, dialog);
    if (!args) return kept_on_failure(app, dialog, std::unexpected(std::move(args.error())));
    Confirmed done = kept_on_failure(app, dialog, app.run("index.generate", std::move(*args)));
    // A new index frame says on which page it went: the page may have been added out of sight.
    if (done)
        generated_status(app, *done,
                         {"Index generated on page {}: 1 entry", "Index generated on page {}: {} entries",
                          "Index generated: 1 entry", "Index generated: {} entries"});
    return done;
}

}  // namespace brivane::ui::dialogs
