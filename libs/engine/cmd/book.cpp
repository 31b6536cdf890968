// The book commands: book files, their members' running page numbers, shared styles and swatches,
// and one PDF of every member.

#include "engine/cmd/book.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/page.h"
#include "doc/styles/styles.h"
#include "engine/cmd/export.h"
#include "engine/cmd/families.h"
#include "engine/cmd/file.h"
#include "engine/cmd/index.h"
#include "engine/cmd/interchange.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/preflight.h"
#include "engine/cmd/toc.h"
#include "engine/prefixed.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "format/package.h"
#include "json/record.h"
#include "json/utf8.h"
#include "pdf/export.h"
#include "pdf/pdfx.h"
#include "render/pdf_pages.h"

namespace brivane::engine::cmd::book {

namespace {

constexpr std::string_view NEW = "book.new";
constexpr std::string_view OPEN = "book.open";
constexpr std::string_view ADD = "book.add";
constexpr std::string_view REMOVE = "book.remove";
constexpr std::string_view STYLE_SOURCE = "book.styleSource";
constexpr std::string_view SYNC = "book.syncStyles";

EngineError doc_error(std::string text) { return EngineError::doc(std::move(text)); }
EngineError doc_error(Said text) { return EngineError::doc(std::move(text)); }

// The open book, or the handlers' own refusal when there is none.
EngineResult<Book*> open_book(Session& session) {
    if (!session.book) return std::unexpected(bad("book", "no book open"));
    return &*session.book;
}

// Paths as the answers show them: member paths came in as JSON strings, so they are UTF-8.
json::Value path_list(const std::vector<std::string>& paths) {
    json::Value out = json::Value::array();
    for (const auto& p : paths) out.push_back(p);
    return out;
}

// Adds "skipped" when members were left unwritten.
json::Value with_skipped(json::Value result, const std::vector<std::string>& skipped) {
    if (!skipped.empty()) result["skipped"] = path_list(skipped);
    return result;
}

}  // namespace

// ---- the book file and the member files

std::string file_text(const Book& book) {
    // The record holds no number that is not finite, so the writer cannot fail.
    return json::to_file_text(book).value_or(std::string());
}

EngineResult<Book> parse(std::string_view text) {
    auto read = json::from_text_strict<Book>(text);
    if (!read) return std::unexpected(doc_error(read.error().message()));
    return std::move(*read);
}

std::optional<std::string> has_book(const Session& session) {
    if (session.book) return std::nullopt;
    return "no book open";
}

namespace {

// ---- a member that cannot be read, named

std::string member_name(const std::string& path) {
    return json::utf8::repair_subparts(std::filesystem::path(path).filename().string());
}

// A member file that is not there.
std::optional<EngineError> missing_member(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) || (ec && ec != std::errc::no_such_file_or_directory)) return std::nullopt;
    return doc_error(said("{} is missing (moved or deleted)", member_name(path)));
}

// A member file there but not readable as a document: why, in a few words the interface
// translates.
EngineError unreadable_member(const std::string& path, std::string why) {
    return doc_error(said("{} could not be read: {}", member_name(path), SystemText{std::move(why)}));
}

}  // namespace

EngineResult<doc::Document> load(const std::string& path) {
    if (auto missing = missing_member(path)) return std::unexpected(std::move(*missing));
    auto bytes = format::read_file(path);
    if (!bytes) {
        const std::string told = bytes.error().message();
        const std::size_t colon = told.rfind(": ");
        return std::unexpected(unreadable_member(path, colon == std::string::npos ? told : told.substr(colon + 2)));
    }
    if (interchange::is_idml_name(path)) {
        // Linked files are looked for as when the package is opened.
        auto imported = interchange::reimport(*bytes, path);
        if (!imported) return std::unexpected(unreadable_member(path, "not an IDML package"));
        return std::move(*imported);
    }
    auto read = file::from_bytes(*bytes);
    if (!read) {
        const bool newer = read.error().message().find("from a newer") != std::string::npos;
        return std::unexpected(
            unreadable_member(path, newer ? "made by a newer version of the program" : "not a document"));
    }
    return std::move(read->document);
}

EngineResult<void> check_members(Session& session) {
    if (!session.book) return std::unexpected(bad("book", "no book open"));
    for (const std::string& path : session.book->documents) {
        if (session.open_index(path)) continue;
        if (auto read = load(path); !read) return std::unexpected(read.error());
    }
    return {};
}

EngineResult<void> save(const Book& book) {
    const std::string text = file_text(book);
    return export_::write_file(book.path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}


namespace {

// ---- members open in the window

// The open document saved as the member's file, if any.
DocState* open_member(Session& session, const std::string& path) {
    for (const auto& state : session.docs) {
        if (!state || !state->path) continue;
        std::error_code ec;
        if (std::filesystem::equivalent(*state->path, path, ec) && !ec) return state.get();
        if (state->path->lexically_normal() == std::filesystem::path(path).lexically_normal()) return state.get();
    }
    return nullptr;
}

// The book's commands that write members work on their files: a member open in the window with
// changes not yet saved would either lose them or, saved later, undo what the command wrote.
EngineResult<void> refuse_modified(Session& session, const std::vector<std::string>& members, std::string_view id) {
    for (const std::string& path : members) {
        if (interchange::is_idml_name(path)) continue;
        if (const DocState* open = open_member(session, path); open && open->unsaved())
            return std::unexpected(bad(id, said("{} has unsaved changes: save or revert it first", path)));
    }
    return {};
}

// The member as its file holds it: the open document when it is open (and so unchanged since
// its save), else the file read.
EngineResult<doc::Document> member_document(Session& session, const std::string& path) {
    if (const DocState* open = open_member(session, path); open && !open->unsaved()) return open->doc->clone();
    return load(path);
}

// A member open in the window, unchanged, takes what was just written to its file, so that a
// later save keeps it; what it held before is its newest undo step (`label`), so that its
// history stays whole and an undo takes it back to what it showed.
void reload_member(Session& session, const std::string& path, const doc::Document& written, std::string_view label) {
    DocState* open = open_member(session, path);
    if (!open || open->unsaved()) return;
    open->end_preview();
    const DocPtr before = open->doc;
    const doc::Selection selection = open->selection;
    open->doc = std::make_shared<const doc::Document>(written.clone());
    open->saved = open->doc;
    open->selection = {};
    open->interaction.reset();
    push_undo(*open, HistoryEntry{std::string(label), selection, before});
    open->bump();
    open->saved_version = open->version;
}

// A member's new form, to be written to its file.
struct Made {
    std::string path;
    doc::Document document;
};

// Writes every member of `made`, or none: each one's package is made before any file is
// written, and a write that fails puts back the files written before it. Then the members open
// in the window take what was written (`reload_member`, with `label`).
EngineResult<void> write_all(Session& session, const std::vector<Made>& made, std::string_view label) {
    std::vector<std::vector<std::uint8_t>> packages;
    packages.reserve(made.size());
    for (const Made& m : made) {
        auto bytes = format::save(m.document);
        if (!bytes) return std::unexpected(doc_error(said("{}: {}", m.path, bytes.error().message())));
        packages.push_back(std::move(*bytes));
    }
    std::vector<std::vector<std::uint8_t>> before;
    before.reserve(made.size());
    for (const Made& m : made) {
        auto old = format::read_file(m.path);
        if (!old) return std::unexpected(doc_error(said_from(old.error())));
        before.push_back(std::move(*old));
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (auto written = export_::write_file(made[i].path, packages[i]); !written) {
            for (std::size_t k = 0; k < i; ++k) (void)export_::write_file(made[k].path, before[k]);
            return std::unexpected(written.error());
        }
    }
    for (const Made& m : made) reload_member(session, m.path, m.document, label);
    return {};
}

// ---- opening, closing and editing the book

EngineResult<json::Value> new_(Session& session, const json::Value& params) {
    auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(NEW, "`path` required"));
    Book book{.path = std::move(*path), .documents = {}, .styleSource = 0};
    if (auto saved = save(book); !saved) return std::unexpected(saved.error());
    session.book = std::move(book);
    return json::Value();
}

EngineResult<json::Value> open(Session& session, const json::Value& params) {
    auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(OPEN, "`path` required"));
    auto bytes = format::read_file(*path, MAX_BOOK_FILE_BYTES);
    if (!bytes) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(*path, ec);
        if (!ec && size > MAX_BOOK_FILE_BYTES)
            return std::unexpected(doc_error(said("{}: book file too large", *path)));
        return std::unexpected(doc_error(bytes.error().message()));
    }
    auto book = parse({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    if (!book) return std::unexpected(bad(OPEN, said("not a book: {}", book.error().message())));
    book->path = std::move(*path);
    const std::size_t members = book->documents.size();
    session.book = std::move(*book);
    return json::Value{{"documents", members}};
}

EngineResult<json::Value> close(Session& session, const json::Value&) {
    session.book.reset();
    return json::Value();
}

// Writes the changed book; the change stays in memory when the write fails.
EngineResult<json::Value> saved(const Book& book) {
    if (auto written = save(book); !written) return std::unexpected(written.error());
    return json::Value();
}

EngineResult<json::Value> add(Session& session, const json::Value& params) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(ADD, "`path` required"));
    // Adding only proves that the member can be read.
    if (auto read = load(*path); !read) return std::unexpected(read.error());
    std::vector<std::string>& members = (*book)->documents;
    const std::size_t at = std::min<std::uint64_t>(id_param(params, "at").value_or(members.size()), members.size());
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), std::move(*path));
    return saved(**book);
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad(REMOVE, "`index` required"));
    Book& b = **book;
    if (*index >= b.documents.size()) return std::unexpected(bad(REMOVE, said("no document {}", *index)));
    b.documents.erase(b.documents.begin() + static_cast<std::ptrdiff_t>(*index));
    // The source stays the same member when one before it goes; it falls back to the first
    // member only when it goes itself or names none.
    if (*index < b.styleSource) --b.styleSource;
    else if (*index == b.styleSource) b.styleSource = 0;
    if (b.styleSource >= b.documents.size()) b.styleSource = 0;
    return saved(b);
}

EngineResult<json::Value> style_source(Session& session, const json::Value& params) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    const std::uint64_t index = id_param(params, "index").value_or(0);
    Book& b = **book;
    if (index >= b.documents.size()) return std::unexpected(bad(STYLE_SOURCE, said("no document {}", index)));
    b.styleSource = index;
    return saved(b);
}

// ---- listing and numbering

EngineResult<json::Value> list(Session& session, const json::Value&) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    json::Value entries = json::Value::array();
    std::uint64_t first = 1;
    for (const std::string& path : (*book)->documents) {
        // A member that cannot be read counts no pages, and says why; the listing goes on.
        auto read = load(path);
        const std::uint64_t pages = read ? export_::page_count(*read) : 0;
        json::Value entry{{"firstPage", first}, {"pages", pages}, {"path", path}};
        if (!read) {
            entry["missing"] = missing_member(path).has_value();
            entry["problem"] = said_value(read.error().detail_said());
        }
        entries.push_back(std::move(entry));
        first += pages;
    }
    return json::Value{{"documents", std::move(entries)}, {"path", (*book)->path}, {"styleSource", (*book)->styleSource}};
}

// The member's first section, at its first page, starts numbering at `number`; a member without
// one gains an arabic section there. Nothing else changes.
void start_numbering(doc::Document& d, std::uint32_t number) {
    auto& sections = d.sections.mut();
    auto first = std::ranges::find(sections, std::uint64_t{0}, &doc::Section::start);
    if (first == sections.end()) first = sections.insert(sections.begin(), doc::Section{});
    first->startNumber = std::max<std::uint32_t>(number, 1);
}

EngineResult<json::Value> paginate(Session& session, const json::Value&) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    const std::vector<std::string> members = (*book)->documents;
    if (auto refused = refuse_modified(session, members, "book.paginate"); !refused)
        return std::unexpected(refused.error());
    // Every member is read and renumbered before any is written: with one missing or
    // unreadable, every file stays as it was.
    std::uint32_t next = 1;
    std::vector<std::string> skipped;
    std::vector<Made> made;
    for (const std::string& path : members) {
        auto read = member_document(session, path);
        if (!read) return std::unexpected(read.error());
        const std::uint64_t pages = export_::page_count(*read);
        // An IDML member is never overwritten by a native package: its pages still count.
        if (interchange::is_idml_name(path)) {
            skipped.push_back(path);
        } else {
            start_numbering(*read, next);
            // Pagination stops at the member whose pages would pass the last page number.
            if (next + pages - 1 > std::numeric_limits<std::uint32_t>::max() || !layout::numbering_fits(*read))
                return std::unexpected(
                    bad("book.paginate", Said{fmt::format("{{}}: {}", layout::NUMBERING_LIMIT), {path}}));
            // Its table of contents and its index show the new page numbers: the index last, as
            // it reads its pages after the contents, which may push text on.
            if (read->toc && read->story(read->toc->story)) {
                const doc::Toc record = *read->toc;
                if (auto filled = toc::fill(*read, record, std::nullopt); !filled) return std::unexpected(filled.error());
            }
            if (auto filled = index::refill(*read); !filled) return std::unexpected(filled.error());
            made.push_back({path, std::move(*read)});
        }
        next = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(next + pages, std::numeric_limits<std::uint32_t>::max()));
    }
    if (auto written = write_all(session, made, "Update Numbering"); !written) return std::unexpected(written.error());
    return with_skipped(json::Value{{"pages", next - 1}}, skipped);
}

// ---- shared styles and swatches

// Every same-named style of `to` goes; the source's follow at the end, in the source's order.
template <class Style>
void replace_styles(std::vector<Style>& to, const std::vector<Style>& from) {
    for (const Style& style : from) {
        std::erase_if(to, [&](const Style& s) { return s.name == style.name; });
        to.push_back(style);
    }
}

// The source's swatches: an unlocked same-named swatch takes its place's copy, a locked one stays,
// a missing one is appended.
void merge_swatches(std::vector<color::Swatch>& to, const std::vector<color::Swatch>& from) {
    for (const color::Swatch& swatch : from) {
        auto same = std::ranges::find(to, swatch.name, &color::Swatch::name);
        if (same == to.end()) to.push_back(swatch);
        else if (!same->locked) *same = swatch;
    }
}

EngineResult<json::Value> sync_styles(Session& session, const json::Value&) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    const Book b = **book;
    if (b.styleSource >= b.documents.size()) return std::unexpected(bad(SYNC, "the book is empty"));
    if (auto refused = refuse_modified(session, b.documents, SYNC); !refused) return std::unexpected(refused.error());
    auto source = member_document(session, b.documents[b.styleSource]);
    if (!source) return std::unexpected(source.error());
    const doc::Styles& styles = *source->styles;
    // Every member is read and given the styles before any is written: with one missing or
    // unreadable, every file stays as it was.
    std::vector<std::string> skipped;
    std::vector<Made> made;
    for (std::size_t i = 0; i < b.documents.size(); ++i) {
        if (i == b.styleSource) continue;
        const std::string& path = b.documents[i];
        // An IDML member is never overwritten by a native package.
        if (interchange::is_idml_name(path)) {
            skipped.push_back(path);
            continue;
        }
        auto member = member_document(session, path);
        if (!member) return std::unexpected(member.error());
        doc::Styles& into = member->styles_mut();
        replace_styles(into.paragraph, styles.paragraph);
        replace_styles(into.character, styles.character);
        merge_swatches(member->swatches.mut(), source->swatches);
        made.push_back({path, std::move(*member)});
    }
    if (auto written = write_all(session, made, "Synchronize Book"); !written) return std::unexpected(written.error());
    return with_skipped(json::Value{{"synced", made.size()}}, skipped);
}

// ---- one PDF

// One member's PDF and the sizes of its pages as the PDF reads back.
struct Exported {
    pdf::Bytes bytes;
    std::string name;  // its entry in the book's outline: the document's title, else its file's name
    std::vector<std::pair<float, float>> sizes;
    std::vector<std::string> warnings;
    // What Preflight finds in it, as a single document's export answers it ("warnings",
    // "warningReasons", "preflightErrors"), each warning naming the member.
    json::Value checked = json::Value::object();
};

// A member open in the window is exported as it stands there, saved or not: the PDF shows what
// the person sees. Others are read from their files, with the fonts beside them.
EngineResult<Exported> export_member(Session& session, const std::string& path, const json::Value& params) {
    std::shared_ptr<const doc::Document> document;
    std::shared_ptr<FontScope> fonts;  // held while this member is exported
    if (const DocState* open = open_member(session, path)) {
        document = open->doc;
    } else {
        auto read = load(path);
        if (!read) return std::unexpected(read.error());
        fonts = file::load_document_fonts(*read, path).first;
        document = std::make_shared<const doc::Document>(std::move(*read));
    }
    auto settings = export_::options(params, export_::page_count(*document));
    if (!settings) return std::unexpected(settings.error());
    // A cache of its own: the one the canvas shares is never touched.
    const compose::Cache cache;
    const export_::Prepared drawn = export_::prepare_pages(document, cache, *settings);
    auto report = pdf::export_pdf_with_report(drawn.doc, cache, *settings);
    if (!report) return std::unexpected(doc_error(report.error().message()));
    Exported out{std::move(report->bytes), document->title, {}, {}};
    if (out.name.empty()) out.name = std::filesystem::path(path).stem().string();
    // Each warning names the member it is about.
    const std::string name = std::filesystem::path(path).filename().string();
    for (const std::string& w : report->warnings) out.warnings.push_back(fmt::format("{}: {}", name, w));
    for (const std::string& w : drawn.warnings) out.warnings.push_back(fmt::format("{}: {}", name, w));
    preflight::add_to_export(*document, cache, out.checked, name);
    const std::uint32_t count = render::pdf_page_count(out.bytes).value_or(0);
    for (std::uint32_t page = 0; page < count; ++page)
        if (auto size = render::pdf_page_size(out.bytes, page))
            out.sizes.emplace_back(static_cast<float>(size->first), static_cast<float>(size->second));
    return out;
}

EngineResult<json::Value> export_pdf(Session& session, const json::Value& params) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    const std::vector<std::string> members = (*book)->documents;
    if (auto checked = check_members(session); !checked) return std::unexpected(checked.error());
    // What each member's PDF is made with: the print settings asked for (the standard, printer's
    // marks, each member's own bleed), never the pages, which are each member's own.
    json::Value member_params = json::Value::object();
    for (const char* key : {"standard", "marks", "bleed", "flatten", "tagged"})
        if (const json::Value* v = member(params, key)) member_params[key] = *v;
    auto asked = export_::options(member_params, 1);
    if (!asked) return std::unexpected(asked.error());
    const pdf::Standard standard = asked->standard;
    std::vector<Exported> done;
    done.reserve(members.size());
    std::uint64_t pages = 0;
    for (const std::string& path : members) {
        auto exported = export_member(session, path, member_params);
        if (!exported) return std::unexpected(exported.error());
        pages += exported->sizes.size();
        done.push_back(std::move(*exported));
    }
    std::vector<pdf::MergePart> parts;
    parts.reserve(done.size());
    for (const Exported& e : done) parts.push_back({e.bytes, e.sizes, json::utf8::repair(e.name)});
    // The book's name is the PDF's title, unless one is given.
    std::string title = str_param(params, "title").value_or(std::filesystem::path((*book)->path).stem().string());
    auto merged = pdf::merge_pdfs(parts, json::utf8::repair(title), standard);
    if (!merged) return std::unexpected(doc_error(merged.error().message()));
    // A book asked for as PDF/X-4 is one, or is not written: a print shop would take the file
    // for what it claims.
    if (standard == pdf::Standard::X4) {
        const std::vector<std::string> findings = pdf::pdfx::check_pdfx4(*merged);
        if (!findings.empty())
            return std::unexpected(
                doc_error(Said{"the book's PDF can't be PDF/X-4: {}; export it as PDF or mend it first",
                               {fmt::format("{}", fmt::join(findings, "; "))}}));
    }
    json::Value out{{"pages", pages}};
    json::Value warnings = json::Value::array();
    json::Value reasons = json::Value::array();
    std::uint64_t errors = 0;
    for (const Exported& e : done) {
        for (const std::string& w : e.warnings) warnings.push_back(w);
        for (auto [key, into] : {std::pair{"warnings", &warnings}, std::pair{"warningReasons", &reasons}})
            if (const json::Value* list = member(e.checked, key); list && list->is_array())
                for (const json::Value& w : *list) into->push_back(w);
        if (const json::Value* n = member(e.checked, "preflightErrors"); n && n->is_number_unsigned())
            errors += n->get<std::uint64_t>();
    }
    if (!warnings.empty()) out["warnings"] = std::move(warnings);
    if (!reasons.empty()) out["warningReasons"] = std::move(reasons);
    if (errors > 0) out["preflightErrors"] = errors;
    return export_::deliver(params, *merged, std::move(out), export_::Inline::Base64);
}

}  // namespace

Rows specs() {
    return {
        {.id = NEW,
         .label = "New Book",
         .menu = {"File", "New"},
         .params = "{path: text} — an empty book file (.bvbook)",
         .enabled = always,
         .run = new_,
         .logged = true},
        {.id = OPEN, .label = "Open Book", .params = "{path: text} → {documents}", .enabled = always, .run = open, .logged = true},
        {.id = "book.close", .label = "Close Book", .params = "{}", .enabled = has_book, .run = close, .logged = true},
        {.id = ADD,
         .label = "Add Document",
         .params = "{path: text, at?: index}",
         .enabled = has_book,
         .run = add,
         .logged = true},
        {.id = REMOVE,
         .label = "Remove Document",
         .params = "{index: index}",
         .enabled = has_book,
         .run = remove,
         .logged = true},
        {.id = STYLE_SOURCE,
         .label = "Style Source",
         .params = "{index: index}",
         .enabled = has_book,
         .run = style_source,
         .logged = true},
        {.id = "book.list",
         .label = "Book",
         .params = "{} → {path, styleSource, documents: [{path, pages, firstPage}]}",
         .enabled = has_book,
         .run = list},
        {.id = "book.paginate",
         .label = "Update Numbering",
         .params = "{} — each document starts numbering where the previous one ended and its table of contents and "
                   "index are updated (files are saved; open documents take the saved file; refused while one has "
                   "unsaved changes)",
         .enabled = has_book,
         .run = paginate,
         .logged = true},
        {.id = SYNC,
         .label = "Synchronize Book",
         .params = "{} — paragraph and character styles and swatches of the style source go into every document (by "
                   "name)",
         .enabled = has_book,
         .run = sync_styles,
         .logged = true},
        {.id = "book.exportPdf",
         .label = "Export Book to PDF…",
         .params = "{path?: text, standard?: \"none\"|\"x4\"|\"a2b\", marks?: bool|{crop, bleed, pageInfo, weight, "
                   "offset}, bleed?: bool, title?: text, …file.exportPdf's parameters} — every document in order as one PDF, open ones as they "
                   "stand in the window, made with the print settings given (as `file.exportPdf` takes them) and the "
                   "book's name as title, each page with its document's trim and bleed boxes; a PDF/X-4 that fails "
                   "its check is refused → {path, bytes, pages, warnings?} (no path: {base64, …})",
         .enabled = has_book,
         .run = export_pdf,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::book
