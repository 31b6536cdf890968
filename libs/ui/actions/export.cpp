#include "ui/actions/export.h"

#include <functional>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "engine/cmd/preflight.h"
#include "engine/error.h"
#include "engine/layout.h"
#include "engine/said_value.h"
#include "format/base64.h"
#include "render/renderer.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/i18n.h"
#include "ui/indesign.h"
#include "ui/quendrel/links.h"
#include "ui/quendrel/toc.h"

namespace brivane::ui::actions {

namespace actions_export {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view NO_FILE = "the export gave no file: nothing was written";

// Runs `step` with the args' path, else with the path the user picks in a save dialog titled
// `title` (what the export is, in English); a cancelled dialog writes nothing and says so.
// A name typed without an extension gets `extension`.
using Step = std::function<Answer(BrivaneApp&, const std::string& path)>;
Answer with_path(BrivaneApp& app, const json::Value& args, std::string_view extension, const std::string& suggested,
                 std::string_view title, Step step) {
    if (auto path = text(args, "path")) return step(app, *path);
    return app.pick({PickMode::Save, "", suggested, std::string(extension), std::string(title)},
                    [step = std::move(step)](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) {
            app.cancelled("Export cancelled: nothing was written");
            return json::Value();
        }
        return step(app, paths.front());
    });
}

// A count in a result: a non-negative integer member; none otherwise.
std::optional<std::uint64_t> count(const json::Value& result, std::string_view key) { return page_index(result, key); }

// "1 page", "18 pages": the count with its word, in the interface language.
std::string counted(std::string_view language, std::uint64_t n, std::string_view one, std::string_view many) {
    if (n == 1) return std::string(i18n::tr(language, one));
    return i18n::fill(language, many, n);
}

// A template and its values as a result gives them ({key, args}); none for anything else.
std::optional<engine::Said> reason_of(const json::Value& r) { return engine::said_of(r); }

// The warnings of a command's result as the status list takes them: each its text, or, where the
// result gives the template it was made from, that template and its values ({key, args}).
json::Value warnings_of(const json::Value& result) {
    json::Value list = copied(result, "warnings");
    const json::Value* reasons = member(result, "warningReasons");
    if (!list.is_array() || !reasons || !reasons->is_array()) return list;
    for (const json::Value& r : *reasons) {
        const auto reason = reason_of(r);
        if (!reason) continue;
        const std::string filled = reason->text();
        for (json::Value& w : list)
            if (w.is_string() && w.get_ref<const std::string&>() == filled) w = r;
    }
    return list;
}

// `text` as the status line, with the warnings in `warnings` (texts, or templates with their
// values, translated before they are filled) counted after it and listed behind it, one click
// away; the text alone without any. `errors`: how many of them are preflight errors, which the
// text counts already, so that they are not counted again as warnings.
void add_warnings(BrivaneApp& app, std::string text, const json::Value& warnings, std::uint64_t errors = 0) {
    std::vector<std::string> list;
    if (warnings.is_array()) {
        for (const json::Value& w : warnings) {
            if (w.is_string()) {
                list.push_back(engine::as_sentence(w.get_ref<const std::string&>()));
            } else if (auto reason = reason_of(w)) {
                reason->key = engine::as_sentence(reason->key);
                list.push_back(app.shown(*reason));
            }
        }
    }
    if (list.empty()) return app.status(std::move(text));
    const std::string_view lang = app.ui_state.language;
    const std::uint64_t others = list.size() > errors ? list.size() - errors : 0;
    text = others == 0 ? i18n::fill(lang, "{}: click to see them", text)
                       : i18n::fill(lang, "{} · {}: click to see them", text,
                                    counted(lang, others, "1 warning", "{} warnings"));
    app.report(std::move(text), std::move(list));
}

std::expected<void, std::string> write(BrivaneApp& app, const std::string& path, const Bytes& bytes) {
    if (!app.services.write_file) return std::unexpected(std::string("no writer"));
    return app.services.write_file(path, bytes);
}

// The file an export command answered with: its "text" when `text_ok`, else its "base64".
// A result that carries neither is a failure: nothing is written.
std::expected<Bytes, std::string> payload(const json::Value& result, bool text_ok) {
    if (text_ok)
        if (const json::Value* t = member(result, "text"); t && t->is_string()) {
            const std::string& s = t->get_ref<const std::string&>();
            return Bytes(s.begin(), s.end());
        }
    const json::Value* b = member(result, "base64");
    if (!b || !b->is_string()) return std::unexpected(std::string(NO_FILE));
    return format::base64_decode(b->get_ref<const std::string&>());
}

// `text` followed by the count of preflight errors when there are any ("… with 3 preflight errors").
std::string with_errors(std::string_view language, std::string text, std::uint64_t preflight_errors) {
    if (preflight_errors == 0) return text;
    return i18n::fill(language, "{} with {}", text,
                      counted(language, preflight_errors, "1 preflight error", "{} preflight errors"));
}

}  // namespace actions_export

void say_written(BrivaneApp& app, std::string_view english, std::string_view path, std::optional<std::uint64_t> pages,
                 const json::Value& warnings, std::uint64_t preflight_errors) {
    namespace x = actions_export;
    const std::string_view lang = app.ui_state.language;
    std::string text = i18n::fill(lang, english, quendrel::file_name(path));
    if (pages) text = i18n::fill(lang, "{} ({})", text, x::counted(lang, *pages, "1 page", "{} pages"));
    x::add_warnings(app, x::with_errors(lang, std::move(text), preflight_errors), warnings, preflight_errors);
}

void say_exported(BrivaneApp& app, std::string_view path, const json::Value& result) {
    namespace x = actions_export;
    say_written(app, "Exported {}", path, x::count(result, "pages"), x::warnings_of(result),
                x::count(result, "preflightErrors").value_or(0));
}

void say_with_warnings(BrivaneApp& app, std::string text, const json::Value& result) {
    actions_export::add_warnings(app, std::move(text), actions_export::warnings_of(result));
}

void say_read(BrivaneApp& app, std::string_view english, const json::Value& args, const json::Value& result) {
    const std::optional<std::string> path = text(args, "path");
    const std::string name = quendrel::file_name(path ? *path : text(args, "name").value_or(""));
    say_with_warnings(app, i18n::fill(app.ui_state.language, english, name), result);
}

std::string counted(std::string_view language, std::uint64_t n, std::string_view one, std::string_view many) {
    return actions_export::counted(language, n, one, many);
}

std::string with_doc_ext(std::string_view name) {
    // An empty name stays a name: the save command says what is missing.
    if (name.empty() || name.ends_with('/')) return fmt::format("{}.{}", name, DOC_EXT);
    return with_extension(name, DOC_EXT);
}

std::string doc_stem(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return std::string();
    return state->path ? without_extension(state->title()) : state->title();
}

Answer export_pdf(BrivaneApp& app, const json::Value& args, std::string_view title) {
    namespace x = actions_export;
    if (!app.session.active_state()) return std::unexpected(std::string("no document"));
    return x::with_path(app, args, "pdf", fmt::format("{}.pdf", doc_stem(app)), title, [args](BrivaneApp& app, const std::string& path) -> Answer {
        json::Value options = args.is_object() ? args : json::Value::object();
        options.erase("path");
        if (!options.contains("bleed")) options["bleed"] = true;
        if (!options.contains("tagged")) options["tagged"] = true;
        if (!app.ui_state.flattener.empty() && !options.contains("flatten")) options["flatten"] = app.ui_state.flattener;
        auto result = app.run("file.exportPdf", std::move(options));
        if (!result) return std::unexpected(result.error());
        auto bytes = x::payload(*result, false);
        if (!bytes) return std::unexpected(bytes.error());
        if (auto w = x::write(app, path, *bytes); !w) return std::unexpected(w.error());
        say_written(app, "Exported {}", path, x::count(*result, "pages"), x::warnings_of(*result),
                    x::count(*result, "preflightErrors").value_or(0));
        return json::Value{{"bytes", bytes->size()},
                           {"pages", copied(*result, "pages")},
                           {"path", path},
                           {"warnings", copied(*result, "warnings")}};
    });
}

Answer export_png(BrivaneApp& app, const json::Value& args) {
    namespace x = actions_export;
    if (!app.session.active_state()) return std::unexpected(std::string("no document"));
    const std::uint64_t page = [&] {
        if (auto p = page_index(args, "page")) return *p;
        return canvas::current_page(app).value_or(0);
    }();
    const double scale = number(args, "scale").value_or(2.0);
    return x::with_path(app, args, "png", fmt::format("{}-p{}.png", doc_stem(app), page + 1), "Export Page as PNG",
                        [page, scale](BrivaneApp& app, const std::string& path) -> Answer {
        const engine::DocState* state = app.session.active_state();
        if (!state) return std::unexpected(std::string("no document"));
        render::RenderOptions options;
        options.rich_black = app.session.prefs.richBlackOutput;
        render::Renderer renderer;
        static const compose::Cache empty_cache;
        const compose::Cache* shared = app.session.cache ? app.session.cache->shared_cache() : nullptr;
        auto image = renderer.render_page(*state->doc, shared ? *shared : empty_cache, page, false, scale, options);
        if (!image) return std::unexpected(std::string("no such page"));
        // The page's points at the scale asked for: 72 pixels an inch at scale 1.
        const x::Bytes png = image->to_png(72.0 * scale);
        if (png.empty()) return std::unexpected(std::string("PNG encode: failed"));
        if (auto w = x::write(app, path, png); !w) return std::unexpected(w.error());
        // The page image is told what ships wrong as every export is: overset stories and errors.
        json::Value checked = json::Value::object();
        engine::cmd::preflight::add_to_export(app.session, checked);
        const std::string_view lang = app.ui_state.language;
        std::string text = i18n::fill(lang, "Exported {} ({} × {} pixels)", quendrel::file_name(path), image->width,
                                      image->height);
        const std::uint64_t errors = x::count(checked, "preflightErrors").value_or(0);
        x::add_warnings(app, x::with_errors(lang, std::move(text), errors), x::warnings_of(checked), errors);
        json::Value out{{"height", image->height}, {"path", path}, {"width", image->width}};
        if (checked.contains("warnings")) out["warnings"] = checked["warnings"];
        return out;
    });
}

Answer export_idml(BrivaneApp& app, const json::Value& args) {
    namespace x = actions_export;
    if (!app.session.active_state()) return std::unexpected(std::string("no document"));
    return x::with_path(app, args, "idml", fmt::format("{}.idml", doc_stem(app)), "Export for InDesign (IDML)", [](BrivaneApp& app, const std::string& path) -> Answer {
        auto result = app.run("file.exportIdml", json::Value::object());
        if (!result) return std::unexpected(result.error());
        auto bytes = x::payload(*result, false);
        if (!bytes) return std::unexpected(bytes.error());
        if (auto w = x::write(app, path, *bytes); !w) return std::unexpected(w.error());
        indesign::after_export(app, path);
        // The notice says what was written; warnings are counted after it and listed behind it.
        x::add_warnings(app, app.ui_state.status_text, x::warnings_of(*result));
        return json::Value{{"bytes", bytes->size()}, {"path", path}, {"warnings", copied(*result, "warnings")}};
    });
}

Answer export_bytes(BrivaneApp& app, const json::Value& args, std::string_view extension, std::string_view command,
                    std::string_view title) {
    namespace x = actions_export;
    if (!app.session.active_state()) return std::unexpected(std::string("no document"));
    return x::with_path(app, args, extension, fmt::format("{}.{}", doc_stem(app), extension), title,
                        [args, command = std::string(command)](BrivaneApp& app, const std::string& path) -> Answer {
        // The caller's options go with the command (the EPUB's cover among them), the path aside.
        json::Value params = args.is_object() ? args : json::Value::object();
        params.erase("path");
        if (command == "file.exportText") params["format"] = ascii_lowercase(path).ends_with(".txt") ? "txt" : "rtf";
        auto result = app.run(command, std::move(params));
        if (!result) return std::unexpected(result.error());
        auto bytes = x::payload(*result, true);
        if (!bytes) return std::unexpected(bytes.error());
        if (auto w = x::write(app, path, *bytes); !w) return std::unexpected(w.error());
        say_written(app, "Exported {}", path, x::count(*result, "pages"), x::warnings_of(*result),
                    x::count(*result, "preflightErrors").value_or(0));
        return json::Value{{"bytes", bytes->size()}, {"path", path}, {"warnings", copied(*result, "warnings")}};
    });
}

namespace actions_export {

// The table of contents is brought up to date before a PDF or booklet export.
Answer pdf(BrivaneApp& app, Args args) {
    quendrel::update_toc(app);
    return export_pdf(app, args);
}

Answer interactive_pdf(BrivaneApp& app, Args args) {
    json::Value options = args.is_object() ? args : json::Value::object();
    for (const auto& [key, value] : {std::pair<const char*, json::Value>{"pageLayout", "single"},
                                     {"view", "fitPage"},
                                     {"bookmarksPanel", true},
                                     {"media", true}})
        if (!options.contains(key)) options[key] = value;
    return export_pdf(app, options, "Export PDF (Interactive)");
}

Answer epub(BrivaneApp& app, Args args) {
    json::Value options = args.is_object() ? args : json::Value::object();
    options["cover"] = true;
    return export_bytes(app, options, "epub", "file.exportEpub", "Export EPUB");
}

Answer booklet(BrivaneApp& app, Args args) {
    quendrel::update_toc(app);
    return export_bytes(app, args, "pdf", "file.printBooklet", "Print Booklet");
}

constexpr Action ACTIONS[] = {
    {"app.exportPdf", pdf},
    {"app.exportInteractivePdf", interactive_pdf},
    {"app.exportPng", export_png},
    {"app.exportIdml", export_idml},
    {"app.exportEpub", epub},
    {"app.exportFixedEpub", [](BrivaneApp& app, Args args) { return export_bytes(app, args, "epub", "file.exportFixedEpub", "Export EPUB (Fixed Layout)"); }},
    {"app.exportHtml", [](BrivaneApp& app, Args args) { return export_bytes(app, args, "html", "file.exportHtml", "Export HTML"); }},
    {"app.exportXml", [](BrivaneApp& app, Args args) { return export_bytes(app, args, "xml", "file.exportXml", "Export XML"); }},
    {"app.exportText", [](BrivaneApp& app, Args args) { return export_bytes(app, args, "rtf", "file.exportText", "Export Text"); }},
    {"app.printBooklet", booklet},
};

}  // namespace actions_export

std::span<const Action> export_actions() { return actions_export::ACTIONS; }

}  // namespace brivane::ui::actions
