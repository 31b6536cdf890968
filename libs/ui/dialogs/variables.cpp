/*
 * Collects the definition of a text variable in a dialog and hands it to the `variables.define`
 * command. Opening seeds a field for each setting, the body shows those that suit the chosen type,
 * and confirming turns the fields into arguments that again carry just the settings of that type.
 * The type strings in kinds() tie these steps together, so a new type has to be considered in the
 * list, the body and define_variable_args alike.
 */
#include "ui/dialogs/variables.h"

#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "json/utf8.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"

namespace brivane::ui::dialogs {

namespace dialogs_variables {

// The kinds as the engine names them, and in words.
const std::vector<Option>& kinds() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid from frame to frame.
    static const std::vector<Option> LIST{
        {"custom", "Custom Text"},
        {"lastPageNumber", "Last Page Number"},
        {"chapterNumber", "Chapter Number"},
        {"fileName", "File Name"},
        {"creationDate", "Creation Date"},
        {"modificationDate", "Modification Date"},
        {"outputDate", "Output Date"},
        {"runningHeader", "Running Header (Paragraph Style)"},
    };
    return LIST;
}

const std::vector<Option>& uses() {
    static const std::vector<Option> LIST{{"firstOnPage", "First on Page"}, {"lastOnPage", "Last on Page"}};
    return LIST;
}

// The kinds that share the "format" field; both the body and the argument builder ask here, so
// that a field shown is also a field sent.
bool is_date(std::string_view kind) {
    return kind == "creationDate" || kind == "modificationDate" || kind == "outputDate";
}

}  // namespace dialogs_variables

void open_define_variable(BrivaneApp& app) {
    const std::vector<Option> styles = style_options(app, false);
    // Settings that the initial "custom" type does not show are seeded as well, so that switching
    // the type finds a usable value. The style is the first one offered, or empty when there are
    // none.
    app.ui_state.open_dialog = Dialog::new_("defineVariable", {{"name", ""},
                                                               {"type", "custom"},
                                                               {"text", ""},
                                                               {"format", "MM/dd/yy"},
                                                               {"style", styles.empty() ? "" : styles.front().value},
                                                               {"use", "firstOnPage"},
                                                               {"section", false},
                                                               {"extension", false},
                                                               {"before", ""},
                                                               {"after", ""}});
}

std::expected<json::Value, std::string> define_variable_args(const Dialog& dialog) {
    using namespace dialogs_variables;
    // Surrounding white space is cut before the test, so a name of nothing but spaces is refused
    // like an empty one.
    const std::string name(json::utf8::trim(dialog.s("name")));
    if (name.empty()) return std::unexpected(std::string(i18n::tr(i18n::hook_language(), "Give the variable a name")));
    const std::string kind = dialog.s("type").empty() ? std::string("custom") : dialog.s("type");
    json::Value args = {{"name", name}, {"type", kind}, {"before", dialog.s("before")}, {"after", dialog.s("after")}};
    // Text typed for one type stays in the dialog after switching to another, but is not sent with
    // it.
    if (kind == "custom") args["text"] = dialog.s("text");
    if (is_date(kind)) args["format"] = dialog.s("format");
    if (kind == "lastPageNumber") args["section"] = dialog.b("section");
    if (kind == "fileName") args["extension"] = dialog.b("extension");
    if (kind == "runningHeader") {
        args["style"] = dialog.s("style");
        // Anything other than "lastOnPage", an empty field included, counts as "firstOnPage".
        args["use"] = dialog.s("use") == "lastOnPage" ? "lastOnPage" : "firstOnPage";
    }
    return args;
}

void define_variable(BrivaneApp& app, Dialog& dialog) {
    using namespace dialogs_variables;
    if (begin_grid("variable_fields", 2)) {
        field_cells(dialog, "Name:", "name", 220);
        cell();
        label("Type:");
        cell();
        translated_combo(dialog, "type", kinds(), 220);
        // Read after the combo has run, so a new choice changes the rows below it in the same
        // frame.
        const std::string kind = dialog.s("type");
        if (kind == "custom") field_cells(dialog, "Text:", "text", 220);
        if (is_date(kind)) field_cells(dialog, "Date Format:", "format", 220);
        if (kind == "runningHeader") {
            cell();
            label("Style:");
            cell();
            style_combo(app, dialog, "style", false);
            cell();
            label("Use:");
            cell();
            translated_combo(dialog, "use", uses(), 220);
        }
        field_cells(dialog, "Text Before:", "before", 220);
        field_cells(dialog, "Text After:", "after", 220);
        end_grid();
    }
    // Read again because the check boxes stand outside the grid and are drawn even when begin_grid
    // returns false.
    const std::string kind = dialog.s("type");
    if (kind == "lastPageNumber") check(dialog, "section", "Of the Section");
    if (kind == "fileName") check(dialog, "extension", "Include Extension");
    status_line(dialog);
}

Confirmed confirm_define_variable(BrivaneApp& app, const Dialog& dialog) {
    auto args = define_variable_args(dialog);
    // A missing name takes the same path as a refused command, without the command being run.
    if (!args) return kept_on_failure(app, dialog, std::unexpected(std::move(args.error())));
    // Copied out first, since the next line moves the arguments into the command and the status
    // message still needs the name.
    const std::string name = (*args)["name"].get<std::string>();
    Confirmed done = kept_on_failure(app, dialog, app.run("variables.define", std::move(*args)));
    if (done) app.status(i18n::fill(app.ui_state.language, "Text variable \u201c{}\u201d defined", name));
    return done;
}

}  // namespace brivane::ui::dialogs
