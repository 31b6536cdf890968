/*
 * Carries image captions out to a file and back in through two file dialogs. Each public entry
 * hands its work to the callback of app.pick, where an empty list of paths means the choice was
 * cancelled and the answer is null rather than an error. Export asks the engine for the table
 * before the dialog opens; import asks for the file first, then checks size and encoding before
 * the engine gets the text. The size limit is the engine's own constant, tested on the file's
 * metadata and again on the bytes read.
 */
#include "ui/quendrel/references.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/quendrel.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/i18n.h"

namespace brivane::ui::quendrel {

namespace quendrel_references {

constexpr std::string_view TOO_LARGE = "The references file is too large (8 MB at most).";

// Reads, checks and applies one chosen file, then puts the outcome in the status. Every refusal
// before app.run comes back as error text with the engine not yet called.
std::expected<json::Value, std::string> import_file(BrivaneApp& app, const std::string& path) {
    // The size first: a file the engine would refuse is not read whole.
    struct stat st {};
    // A failed stat or a path that is not a regular file is not refused here: the read below
    // reports its own error, and reference_text applies the same limit to the bytes it gets. A
    // file of exactly the limit passes both tests.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) > engine::cmd::quendrel::MAX_REFERENCE_TEXT)
        return std::unexpected(std::string(TOO_LARGE));
    if (!app.services.read_file) return std::unexpected(std::string("Reading files is not available"));
    auto bytes = app.services.read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto text = reference_text(*bytes);
    if (!text) return std::unexpected(text.error());
    auto result = app.run("quendrel.updateImageReferences", {{"text", std::move(*text)}});
    if (!result) return result;
    std::string unknown;
    // Joins the names the engine could not place, so "a.jpg" and "b.jpg" become "a.jpg, b.jpg".
    // Entries that are not strings are skipped, and an empty result selects the shorter status
    // below.
    if (result->is_object() && result->contains("unknown") && (*result)["unknown"].is_array())
        for (const json::Value& name : (*result)["unknown"])
            if (name.is_string()) unknown += (unknown.empty() ? "" : ", ") + name.get<std::string>();
    const json::Value entries = result->is_object() && result->contains("entries") ? (*result)["entries"] : json::Value();
    const std::string& language = app.ui_state.language;
    app.status(unknown.empty()
                   ? i18n::fill(language, "{} references updated.", entries.dump())
                   : i18n::fill(language, "{} references updated; not in the table: {}.", entries.dump(), unknown));
    return result;
}

}  // namespace quendrel_references

std::expected<std::string, std::string> reference_text(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > engine::cmd::quendrel::MAX_REFERENCE_TEXT)
        return std::unexpected(std::string(quendrel_references::TOO_LARGE));
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A byte order mark is itself valid UTF-8, so checking before it is stripped refuses no file
    // on its account.
    if (!json::utf8::valid(text)) return std::unexpected(std::string("The file must be saved as UTF-8 text."));
    // Only the view's start moves, three bytes a turn, and the text is copied once at the end. A
    // file holding nothing but marks gives an empty text, not an error.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    while (text.starts_with(BOM)) text.remove_prefix(BOM.size());
    return std::string(text);
}

std::expected<json::Value, std::string> export_image_references(BrivaneApp& app) {
    auto refs = app.run("quendrel.imageReferences", json::Value::object());
    if (!refs) return refs;
    const json::Value entries = refs->is_object() && refs->contains("entries") ? (*refs)["entries"] : json::Value();
    // A missing, zero or non-numeric count ends the export here, before the user is asked for a
    // file name.
    if (!entries.is_number_unsigned() || entries.get<std::uint64_t>() == 0)
        return std::unexpected(std::string("This document has no image table with references to export."));
    // The callback owns the table fetched above, so the file holds the captions as they were when
    // the export was asked for. The count is captured as a copy because the answer repeats it
    // after the write.
    return app.pick({PickMode::Save, "", "references-images.tsv", "", "Export Image References"},
                    [refs = std::move(*refs), entries](BrivaneApp& app, Picked paths) -> std::expected<json::Value, std::string> {
                        if (paths.empty()) {
                            app.cancelled("Export cancelled: nothing was written");
                            return json::Value();
                        }
                        // The lookup is guarded because reading an absent key from a const JSON
                        // object is not allowed; a table that is not text is refused in the same
                        // way.
                        const json::Value* table = refs.contains("table") ? &refs["table"] : nullptr;
                        if (!table || !table->is_string())
                            return std::unexpected(std::string("The references are missing"));
                        if (!app.services.write_file)
                            return std::unexpected(std::string("Writing files is not available"));
                        // A reference into the captured table, not a copy; it stays valid through
                        // the write because the callback holds the table.
                        const std::string& text = table->get_ref<const std::string&>();
                        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
                        if (auto w = app.services.write_file(paths.front(), {data, text.size()}); !w)
                            return std::unexpected(w.error());
                        app.status(
                            "References exported (page, file, caption): edit the captions, in a spreadsheet "
                            "too; imported again, each line finds its image by the file name.");
                        return json::Value{{"entries", entries}, {"path", paths.front()}};
                    });
}

std::expected<json::Value, std::string> import_image_references(BrivaneApp& app) {
    return app.pick({PickMode::Open, "imageReferences", ""},
                    [](BrivaneApp& app, Picked paths) -> std::expected<json::Value, std::string> {
                        if (paths.empty()) {
                            app.cancelled("Import cancelled: no file was chosen");
                            return json::Value();
                        }
                        return quendrel_references::import_file(app, paths.front());
                    });
}

}  // namespace brivane::ui::quendrel
