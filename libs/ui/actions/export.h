#pragma once
// The export actions: a save dialog in front of an engine export command, its bytes written
// where the user chose through the host. A null success means the dialog was cancelled (or the
// host has none): nothing was exported.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/error.h"
#include "ui/actions/run_ui.h"

namespace brivane::ui::actions {

// `file.exportPdf` with the menus' defaults: bleed and tagging on, the flattener preset of the
// interface state unless the args give one.
// Each export's save dialog is titled with what it writes (`title`, English, translated where
// it is shown).
Answer export_pdf(BrivaneApp& app, const json::Value& args, std::string_view title = "Export PDF");
// A page rendered at `scale` pixels a point (2 by default), the page in view unless `page`; the
// status names the overset stories and counts the preflight errors as the other exports do.
Answer export_png(BrivaneApp& app, const json::Value& args);
Answer export_idml(BrivaneApp& app, const json::Value& args);
// The shared road of the other exports: `command`, given the args without `path`, answers
// with "text" or "base64".
Answer export_bytes(BrivaneApp& app, const json::Value& args, std::string_view extension, std::string_view command,
                    std::string_view title);
// The status line of a file written: `english` ("Exported {}", "Saved {}") filled with the
// file's name, in the interface language; the pages counted after it when given ("Exported
// booklet.pdf (18 pages)"); the warnings (texts) counted after that and listed behind the text,
// one click away. An export that preflight finds errors in says how many ("Exported report.pdf
// (6 pages) with 3 preflight errors").
void say_written(BrivaneApp& app, std::string_view english, std::string_view path,
                 std::optional<std::uint64_t> pages = std::nullopt, const json::Value& warnings = json::Value(),
                 std::uint64_t preflight_errors = 0);
// The status line of an export command's file written at `path`: "Exported {}" with its pages
// when the result counts them, the preflight errors it counts, and its warnings (translated)
// listed behind it, as `say_written` gives them.
void say_exported(BrivaneApp& app, std::string_view path, const json::Value& result);
// `text` as the status line with the warnings of a command's result ("warnings", with
// "warningReasons" where the engine gives their templates) counted after it and listed behind
// it, translated; the text alone without any.
void say_with_warnings(BrivaneApp& app, std::string text, const json::Value& result);
// The status line of a file read by a command: `english` ("Placed {}", "Opened {}") with the
// file's name (the args' "path" or "name"), the reader's warnings counted after it and listed
// behind it, translated.
void say_read(BrivaneApp& app, std::string_view english, const json::Value& args, const json::Value& result);
// "1 record", "18 records": the count with its word, in the interface language.
std::string counted(std::string_view language, std::uint64_t n, std::string_view one, std::string_view many);
// The program's document extension.
inline constexpr std::string_view DOC_EXT = "qdrl";
// Adds the document extension when the path's file name has none.
std::string with_doc_ext(std::string_view name);
// The active document's title without the extension of the file it came from ("report" for
// report.qdrl), the root of every suggested file name; empty without a document.
std::string doc_stem(const BrivaneApp& app);

}  // namespace brivane::ui::actions
