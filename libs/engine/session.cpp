#include "engine/session.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include <spdlog/spdlog.h>

#include "doc/item/item.h"
#include "doc/page.h"
#include "engine/cmd/endnotes.h"
#include "engine/guard.h"
#include "engine/recovery.h"
#include "fonts/fontdb.h"
#include "json/utf8.h"

namespace brivane::engine {

void FontScope::close_in_font_db(std::uint32_t scope) { fonts::FontDb::global().close_scope(scope); }

// ---- DocState

DocState::DocState(const DocState&) = default;
DocState::DocState(DocState&&) noexcept = default;
DocState& DocState::operator=(const DocState&) = default;
DocState& DocState::operator=(DocState&&) noexcept = default;
DocState::~DocState() = default;

DocState DocState::new_(doc::Document document, std::optional<std::filesystem::path> path) {
    DocState s;
    s.doc = std::make_shared<const doc::Document>(std::move(document));
    s.saved = s.doc;
    s.path = std::move(path);
    s.uid = NEXT_UID.fetch_add(1, std::memory_order_relaxed);
    if (!s.doc->layers.empty()) s.active_layer = s.doc->layers.front().id;
    return s;
}

namespace {

// The last component of a path when it is a normal file name: trailing separators and "."
// components are passed over; "..", a root or nothing give none.
std::optional<std::string> file_name_of(const std::filesystem::path& path) {
    std::optional<std::string> last;
    for (const auto& part : path) {
        const std::string& s = part.native();
        if (s.empty() || s == ".") continue;  // a trailing separator, or a current-folder step
        if (s == "/" || (part == path.root_name()) || (part == path.root_directory())) {
            last.reset();
            continue;
        }
        last = s == ".." ? std::nullopt : std::optional<std::string>(s);
    }
    return last;
}

}  // namespace

std::string DocState::title() const {
    if (path)
        if (auto name = file_name_of(*path)) return json::utf8::repair_subparts(*name);
    return doc->title;
}

void DocState::end_preview() {
    preview_record.reset();
    if (preview_template) {
        doc = std::move(preview_template);
        preview_template.reset();
        bump();
    }
}

namespace {

std::shared_ptr<spdlog::logger> history_logger() {
    static const std::shared_ptr<spdlog::logger> lg = [] {
        if (auto existing = spdlog::get("brivane_engine::history")) return existing;
        auto made = std::make_shared<spdlog::logger>("brivane_engine::history");
        try {
            spdlog::register_logger(made);
        } catch (const spdlog::spdlog_ex&) {  // registered meanwhile by another thread
            return spdlog::get("brivane_engine::history");
        }
        return made;
    }();
    return lg;
}

std::size_t spread_bytes(const doc::Spread& s) {
    return sizeof(doc::Spread) + s.pages.capacity() * sizeof(doc::Page) + s.items.capacity() * sizeof(doc::Shared<doc::Item>);
}

// The spreads of `older` that `newer` holds nowhere, and the chunks of the list itself.
std::size_t unshared_spreads(const doc::SpreadList& older, const doc::SpreadList* newer) {
    std::size_t n = older.unshared_bytes(newer);
    if (newer && n == 0) return 0;  // every chunk shared: the same spreads
    // An edit usually leaves every spread where it was, most of them the same object: those are
    // passed in one walk, and only the spreads that differ are looked for among all of the newer.
    std::size_t same = 0;
    if (newer) {
        const std::size_t k = std::min(older.size(), newer->size());
        while (same < k && older[same].get() == (*newer)[same].get()) ++same;
        if (same == older.size()) return n;
    }
    std::unordered_set<const void*> theirs;
    if (newer)
        for (const auto& p : *newer) theirs.insert(p.get());
    for (std::size_t i = same; i < older.size(); ++i)
        if (const auto& p = older[i]; p && !theirs.contains(p.get())) n += spread_bytes(*p);
    return n;
}

}  // namespace

std::size_t unshared_bytes(const doc::Document& older, const doc::Document* newer) {
    if (newer == &older) return 0;
    std::size_t n = sizeof(doc::Document);
    for (const auto& [id, story] : older.stories) {
        if (!story) continue;
        const doc::Story* counterpart = nullptr;
        if (newer) {
            const auto other = newer->stories.find(id);
            if (other != newer->stories.end()) {
                if (other->second == story) continue;
                counterpart = other->second.get();
            }
        }
        // Only the chunks, side lists and frame list the newer story does not share.
        n += story->unshared_bytes(counterpart);
    }
    n += unshared_spreads(older.spreads, newer ? &newer->spreads : nullptr);
    n += unshared_spreads(older.parents, newer ? &newer->parents : nullptr);
    // The lists, maps and records behind shared handles: the blocks the newer does not share.
    const auto of = [&](const auto& part, const auto member) { return part.unshared_bytes(newer ? &(newer->*member) : nullptr); };
    using D = doc::Document;
    n += of(older.settings, &D::settings) + of(older.layers, &D::layers) + of(older.stories, &D::stories) +
         of(older.swatches, &D::swatches) + of(older.colorGroups, &D::colorGroups) + of(older.xml, &D::xml) +
         of(older.articles, &D::articles) + of(older.strokeStyles, &D::strokeStyles) + of(older.inks, &D::inks) +
         of(older.endnoteOptions, &D::endnoteOptions) + of(older.conditions, &D::conditions) +
         of(older.sections, &D::sections) + of(older.assets, &D::assets) + of(older.hyperlinks, &D::hyperlinks) +
         of(older.dataMerge, &D::dataMerge) + of(older.bookmarks, &D::bookmarks) + of(older.userWords, &D::userWords) +
         of(older.hyphenationExceptions, &D::hyphenationExceptions) + of(older.toc, &D::toc) +
         of(older.textVariables, &D::textVariables) + of(older.footnoteOptions, &D::footnoteOptions) +
         of(older.xrefFormats, &D::xrefFormats) + of(older.index, &D::index);
    return n;
}

void push_undo(DocState& state, HistoryEntry entry) {
    History& h = state.history;
    entry.seq = ++h.pushed;
    if (entry.doc) entry.bytes = unshared_bytes(*entry.doc, state.doc.get());
    h.undo.push_back(std::move(entry));
    h.redo.clear();
    const std::size_t n = h.undo.size();
    std::size_t held = 0;
    if (n >= 2 && h.held.count == n - 1 && h.held.first == h.undo.front().seq && h.held.last == h.undo[n - 2].seq) {
        held = h.held.bytes + h.undo.back().bytes;
    } else {
        for (const HistoryEntry& e : h.undo) held += e.bytes;
    }
    if (h.undo.size() > std::max<std::size_t>(h.limit, 1)) {
        held -= h.undo.front().bytes;
        h.undo.pop_front();
    }
    std::size_t dropped = 0;
    while (held > h.memory_limit && h.undo.size() > 1) {
        held -= h.undo.front().bytes;
        h.undo.pop_front();
        ++dropped;
    }
    h.held = {held, h.undo.front().seq, h.undo.back().seq, h.undo.size()};
    if (dropped)
        history_logger()->info("undo history of \"{}\" passed {} MB: dropped the {} oldest steps", state.title(),
                               h.memory_limit >> 20, dropped);
}

void drop_undo_after(DocState& state, std::uint64_t pushed) {
    auto& undo = state.history.undo;
    while (!undo.empty() && undo.back().seq > pushed) undo.pop_back();
}

// ---- Session: documents

Session::Session()
    : cache(std::make_shared<SharedComposer>()),
      table(cmd::command_specs()),
      hooks(default_edit_hooks()),
      tool(tools::create("selection")) {
    guard::install_panic_hook();
}

DocState* Session::active_state() {
    return active && *active < docs.size() ? docs[*active].get() : nullptr;
}

const DocState* Session::active_state() const {
    return active && *active < docs.size() ? docs[*active].get() : nullptr;
}

EngineResult<DocState*> Session::doc_mut() {
    if (DocState* s = active_state()) return s;
    return std::unexpected(EngineError::no_document());
}

DocState* Session::state_by_uid(std::uint64_t uid) {
    for (auto& d : docs)
        if (d->uid == uid) return d.get();
    return nullptr;
}

namespace {

namespace fs = std::filesystem;

// Whether two paths name one file: the same file on disk, or, for files not there (yet), the same
// place once both are made absolute and their links followed.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    ec.clear();
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && ca == cb;
}

}  // namespace

std::optional<std::size_t> Session::open_index(const fs::path& path, std::optional<std::size_t> except) const {
    if (path.empty()) return std::nullopt;
    for (std::size_t i = 0; i < docs.size(); ++i)
        if (i != except && docs[i]->path && !docs[i]->path->empty() && same_file(*docs[i]->path, path)) return i;
    return std::nullopt;
}

std::size_t Session::add_document(DocState state) {
    if (DocState* a = active_state()) a->end_preview();
    docs.push_back(std::make_unique<DocState>(std::move(state)));
    active = docs.size() - 1;
    return *active;
}

void Session::set_active(std::size_t index) {
    if (index >= docs.size() || (active && *active == index)) return;
    if (DocState* a = active_state()) a->end_preview();
    active = index;
}

void Session::close_document(std::size_t index) {
    if (active && *active == index && index < docs.size()) docs[index]->end_preview();
    if (index >= docs.size()) return;
    if (recovery_dir) recovery::discard(*recovery_dir, docs[index]->uid);
    docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(index));
    if (docs.empty()) active.reset();
    else active = std::min(index, docs.size() - 1);
}

// ---- page labels and references

std::string Session::page_label(std::uint64_t index) const {
    const DocState* s = active_state();
    if (s && !prefs.absolutePageNumbers) return s->doc->page_name(index);
    return std::to_string(index + 1);
}

namespace {

// The standard reading of an unsigned decimal: one optional "+", then digits only, no overflow.
std::optional<std::uint64_t> read_unsigned(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || !std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}


}  // namespace

std::optional<std::uint64_t> Session::resolve_page(std::string_view text) const {
    const DocState* s = active_state();
    if (!s) return std::nullopt;
    const doc::Document& d = *s->doc;
    std::uint64_t count = 0;
    for (const auto& spread : d.spreads) count += spread->pages.size();
    const std::string_view t = json::utf8::trim(text);
    auto by_number = [&](std::string_view digits) -> std::optional<std::uint64_t> {
        auto n = read_unsigned(digits);
        if (n && *n >= 1 && *n <= count) return *n - 1;
        return std::nullopt;
    };
    if (!t.empty() && t.front() == '+') return by_number(t.substr(1));
    if (!prefs.absolutePageNumbers)
        for (std::uint64_t i = 0; i < count; ++i)
            if (json::utf8::equal_ascii_nocase(d.page_name(i), t)) return i;
    return by_number(t);
}

std::optional<Session::NamedPage> Session::resolve_named_page(std::string_view text) const {
    if (const auto page = resolve_page(text)) return NamedPage{false, *page, 0};
    const DocState* s = active_state();
    if (!s) return std::nullopt;
    const std::string_view t = json::utf8::trim(text);
    const doc::SpreadList& parents = s->doc->parents;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const auto& info = parents[i]->parent;
        if (info && !parents[i]->pages.empty() && json::utf8::equal_ascii_nocase(info->prefix + "-" + info->name, t))
            return NamedPage{true, 0, i};
    }
    return std::nullopt;
}

// ---- command listing

std::vector<cmd::CommandInfo> Session::commands() const {
    std::vector<cmd::CommandInfo> out;
    out.reserve(table.size());
    for (const cmd::CommandSpec& row : table) out.push_back(row.info(*this));
    return out;
}

json::Value Session::commands_value() const {
    json::Value out = json::Value::array();
    for (const cmd::CommandInfo& info : commands()) out.push_back(info.to_value());
    return out;
}

// ---- snapshot edits

EngineResult<void> Session::commit_edit(std::uint64_t uid, doc::Document&& document, doc::Selection&& selection) {
    DocState* s = state_by_uid(uid);
    if (!s) return std::unexpected(EngineError::no_document());
    if (hooks.sync_placeholders) hooks.sync_placeholders(document);
    // What was typed in the endnote frame goes to its endnote before the story is made again.
    if (auto refused = document.carry_endnote_edit(*s->doc)) return std::unexpected(EngineError::doc(*refused));
    // Endnotes that came in by any road (a placed Word file, a paste) are shown, and so print.
    (void)cmd::endnotes::frame_for_new_notes(*s->doc, document);
    document.sync_endnote_story();
    // A command that shortened a text (or the endnote sync) may have left the caret past its end
    // or inside a character; later typing would split that character.
    if (selection.text)
        if (const doc::Story* text = document.text_story(selection.text->story, selection.text->cell)) {
            selection.text->anchor = text->snap(selection.text->anchor);
            selection.text->focus = text->snap(selection.text->focus);
        }
    s->doc = std::make_shared<const doc::Document>(std::move(document));
    s->selection = std::move(selection);
    s->bump();
    return {};
}

}  // namespace brivane::engine
