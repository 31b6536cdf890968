#include "textimport/docx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/table.h"
#include "json/utf8.h"
#include "pkg/numtext.h"
#include "pkg/zip.h"

namespace brivane::textimport::docx {

namespace utf8 = json::utf8;

// ---- the element tree

std::optional<std::string_view> El::val(std::string_view name) const {
    const El* e = child(name);
    if (!e) return std::nullopt;
    if (auto v = e->attr("val")) return v;
    return std::string_view("true");
}

std::optional<std::string_view> El::attr(std::string_view key) const {
    for (const auto& [k, v] : attrs)
        if (k == key) return std::string_view(v);
    return std::nullopt;
}

const El* El::child(std::string_view name) const {
    for (const Node& n : children)
        if (const auto* e = std::get_if<El>(&n.value); e && e->name == name) return e;
    return nullptr;
}

std::vector<const El*> El::els() const {
    std::vector<const El*> out;
    for (const Node& n : children)
        if (const auto* e = std::get_if<El>(&n.value)) out.push_back(e);
    return out;
}

void El::text_into(std::string& out) const {
    for (const Node& n : children) {
        if (const auto* t = std::get_if<Node::Text>(&n.value)) out += t->text;
        else std::get<El>(n.value).text_into(out);
    }
}

std::string El::text() const {
    std::string out;
    text_into(out);
    return out;
}

std::string local(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return utf8::valid(name) ? std::string(name) : utf8::repair_subparts(name);
}

namespace {

// Builds the tree from the reader's events over a stack whose bottom is a nameless element.
class Builder final : public pkg::xml::Handler {
public:
    Builder() { stack_.emplace_back(); }

    void start(std::string_view name, const pkg::xml::Attributes& attributes) override {
        El& e = stack_.emplace_back();
        e.name = local(name);
        attributes.each([&](std::string_view k, std::string_view v) { e.attrs.emplace_back(local(k), std::string(v)); });
    }
    void end(std::string_view) override {
        if (stack_.size() < 2) return;  // the reader matches end tags to start tags
        El done = std::move(stack_.back());
        stack_.pop_back();
        stack_.back().children.push_back(Node{std::move(done)});
    }
    void text(std::string_view text) override { stack_.back().children.push_back(Node{Node::Text{std::string(text)}}); }
    void instruction(std::string_view, std::string_view) override {}

    bool open() const { return stack_.size() > 1; }
    El finish() {
        for (Node& n : stack_.front().children)
            if (auto* e = std::get_if<El>(&n.value)) return std::move(*e);
        return El{};
    }

private:
    std::vector<El> stack_;
};

}  // namespace

std::expected<El, ImportError> parse(std::string_view text, pkg::xml::NodeBudget& budget) {
    Builder builder;
    auto outcome = pkg::xml::read(text, builder, pkg::xml::Limits{}, budget);
    if (!outcome) return std::unexpected(ImportError::read(std::move(outcome.error())));
    if (!outcome->root_closed && builder.open())
        return std::unexpected(
            ImportError::read(fmt::format("XML error at {}: the text ends inside an element", text.size())));
    return builder.finish();
}

std::expected<El, ImportError> parse(std::string_view text) {
    pkg::xml::NodeBudget budget;
    return parse(text, budget);
}

// ---- package parts

namespace {

// The reader's own bounds are faults of the archive; everything else keeps its text.
std::string zip_text(const pkg::ZipError& e) {
    using K = pkg::ZipError::Kind;
    if (e.kind() == K::TooLarge || e.kind() == K::NotRegular) return fmt::format("invalid Zip archive: {}", e.detail());
    return e.message();
}

}  // namespace

std::expected<std::optional<std::string>, ImportError> part(pkg::ZipReader& archive, std::string_view name) {
    const auto index = archive.find(name);
    if (!index) return std::nullopt;
    const pkg::ZipEntry& entry = archive.entries()[*index];
    if (!entry.regular) return std::nullopt;
    const auto too_large = [&] {
        return std::unexpected(ImportError::read(fmt::format("{} is larger than {} MiB uncompressed", name, 64)));
    };
    // The reader refuses an entry that inflates to more than it declares, so the declared size
    // is the most a read can give.
    if (entry.size > PART_LIMIT) return too_large();
    auto data = archive.read(*index);
    if (!data) {
        if (data.error().kind() == pkg::ZipError::Kind::TooLarge)
            return std::unexpected(ImportError::read(zip_text(data.error())));
        return std::nullopt;
    }
    if (data->size() > PART_LIMIT) return too_large();
    if (!utf8::valid(*data)) return std::nullopt;
    return std::optional<std::string>(std::move(*data));
}

// ---- properties

namespace {

std::optional<double> number(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    const auto d = pkg::parse_number(*v);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

bool truthy(std::string_view v) { return v != "0" && v != "false" && v != "none"; }

}  // namespace

doc::ParaAttrs para_attrs(const El* pPr) {
    doc::ParaAttrs a;
    if (!pPr) return a;
    if (const El* spacing = pPr->child("spacing")) {
        if (auto v = number(spacing->attr("before"))) a.spaceBefore = *v / 20;
        if (auto v = number(spacing->attr("after"))) a.spaceAfter = *v / 20;
    }
    if (const El* ind = pPr->child("ind")) {
        auto left = ind->attr("left");
        if (!left) left = ind->attr("start");
        if (auto v = number(left)) a.leftIndent = *v / 20;
        auto right = ind->attr("right");
        if (!right) right = ind->attr("end");
        if (auto v = number(right)) a.rightIndent = *v / 20;
        if (auto v = number(ind->attr("firstLine"))) a.firstLineIndent = *v / 20;
        else if (auto h = number(ind->attr("hanging"))) a.firstLineIndent = -(*h / 20);
    }
    if (auto jc = pPr->val("jc")) {
        if (*jc == "center") a.align = doc::Align::Center;
        else if (*jc == "right" || *jc == "end") a.align = doc::Align::Right;
        else if (*jc == "both" || *jc == "distribute") a.align = doc::Align::LeftJustified;
        else a.align = doc::Align::Left;
    }
    return a;
}

doc::CharAttrs run_attrs(const El* rPr) {
    doc::CharAttrs a;
    if (!rPr) return a;
    const auto b = rPr->val("b");
    const auto i = rPr->val("i");
    if (b || i) {
        const bool bold = b && truthy(*b);
        const bool italic = i && truthy(*i);
        a.fontStyle = bold && italic ? "Bold Italic" : bold ? "Bold" : italic ? "Italic" : "Regular";
    }
    if (auto u = rPr->val("u")) a.underline = truthy(*u);
    if (auto s = rPr->val("strike")) a.strikethrough = truthy(*s);
    if (auto v = number(rPr->val("sz"))) a.size = *v * 0.5;
    if (const El* fonts = rPr->child("rFonts")) {
        auto family = fonts->attr("ascii");
        if (!family) family = fonts->attr("hAnsi");
        if (family) a.fontFamily = std::string(*family);
    }
    if (auto caps = rPr->val("caps"); caps && truthy(*caps)) a.capitalization = doc::Capitalization::AllCaps;
    if (auto va = rPr->val("vertAlign")) {
        a.position = *va == "superscript" ? doc::Position::Superscript
                   : *va == "subscript"   ? doc::Position::Subscript
                                          : doc::Position::Normal;
    }
    return a;
}

// ---- where the inline content goes

namespace {

constexpr std::string_view IMAGES_WARNING = "Images and drawings in the Word file were not imported (place them separately).";

// The story's own marks stand for entries of its side lists: text from the file must not carry them.
std::string without_marks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = utf8::next_or_replacement(text, i);
        if (c >= 0xE000 && c <= 0xE1FF) utf8::append(out, utf8::REPLACEMENT);
        else out.append(text.substr(start, i - start));
    }
    return out;
}

// Appends at the end of a story as its own edits would (insert_with_raw, insert_table,
// insert_note at the end), without their scans of the whole text: an import appends
// thousands of times.
void append(doc::Story& s, std::string_view text, const doc::CharFormat& format) {
    if (text.empty()) return;
    for (char c : text) {
        if (c == '\n') {
            doc::ParaFormat copy = s.paras.empty() ? doc::ParaFormat{} : s.paras.back();
            s.paras.push_back(std::move(copy));
        }
    }
    s.text += text;
    if (s.chars.empty() || (s.chars.size() == 1 && s.chars[0].len == 0)) {
        s.chars.assign(1, doc::CharRun{text.size(), format});
    } else if (s.chars.back().format == format) {
        s.chars.update(s.chars.size() - 1, [&](doc::CharRun& r) { r.len += text.size(); });
    } else {
        s.chars.push_back(doc::CharRun{text.size(), format});
    }
}

doc::CharFormat last_format(const doc::Story& s) { return s.chars.empty() ? doc::CharFormat{} : s.chars.back().format; }

void append_table(doc::Story& s, doc::Table table) {
    if (s.tables.contains(table.id)) {
        s.insert_table(s.text.size(), std::move(table));
        return;
    }
    std::string inserted;
    if (!s.text.empty() && s.text.back() != '\n') inserted += '\n';
    inserted += doc::mark_text(doc::TABLE_MARK);
    inserted += '\n';
    const std::uint64_t id = table.id;
    s.tables.insert_or_assign(id, doc::make_shared_part<doc::Table>(std::move(table)));
    append(s, inserted, last_format(s));
    s.paras.mut(s.paras.size() - 2).table = id;
}

void append_note(doc::Story& s, doc::Story note) {
    append(s, doc::mark_text(doc::FOOTNOTE_MARK), last_format(s));
    const std::uint64_t id = s.notes.empty() ? 1 : s.notes.back()->id + 1;
    s.notes.push_back(doc::make_shared_part<doc::Footnote>(doc::Footnote{id, std::move(note)}));
}

}  // namespace

// Inline content goes into a story, or, for a table cell, into plain text.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void text(std::string_view text, const doc::CharFormat& format) = 0;
    virtual void note(doc::Story note) = 0;
};

namespace {

class StorySink final : public Sink {
public:
    explicit StorySink(doc::Story& story) : story_(story) {}
    void text(std::string_view text, const doc::CharFormat& format) override { append(story_, text, format); }
    void note(doc::Story note) override { append_note(story_, std::move(note)); }

private:
    doc::Story& story_;
};

class TextSink final : public Sink {
public:
    explicit TextSink(std::string& out) : out_(out) {}
    void text(std::string_view text, const doc::CharFormat&) override { out_ += text; }
    void note(doc::Story) override {}

private:
    std::string& out_;
};

}  // namespace

// ---- the body walk

void Ctx::blocks(const El& element, doc::Story& story, bool notes_allowed) {
    bool first_block = story.text.empty();
    for (const Node& node : element.children) {
        if (failure) return;
        const El* c = std::get_if<El>(&node.value);
        if (!c) continue;
        if (c->name == "p") {
            if (!first_block) append(story, "\n", last_format(story));
            const El* pPr = c->child("pPr");
            std::string style = "[Basic Paragraph]";
            if (pPr)
                if (auto id = pPr->val("pStyle"))
                    if (auto it = para_names.find(std::string(*id)); it != para_names.end()) style = it->second;
            story.paras.mut(story.paras.size() - 1) = doc::ParaFormat{std::move(style), doc::Cow<doc::ParaAttrs>(para_attrs(pPr)), {}, {}};
            StorySink sink(story);
            inline_(*c, sink, notes_allowed);
            first_block = false;
            ++blocks_added;
        } else if (c->name == "tbl") {
            // The grid is counted before any cell text is gathered or any cell built.
            std::uint64_t row_count = 0, widest_count = 0;
            for (const Node& tr : c->children)
                if (const El* row = std::get_if<El>(&tr.value); row && row->name == "tr") {
                    ++row_count;
                    widest_count = std::max<std::uint64_t>(
                        widest_count, std::ranges::count_if(row->children, [](const Node& tc) {
                            const El* cell = std::get_if<El>(&tc.value);
                            return cell && cell->name == "tc";
                        }));
                }
            if (row_count == 0) continue;
            table_slots += row_count * std::max<std::uint64_t>(widest_count, 1);
            if (table_slots > TABLE_SLOT_LIMIT) {
                failure = ImportError::read(fmt::format("tables larger than {} cells", TABLE_SLOT_LIMIT));
                return;
            }
            std::vector<std::vector<std::string>> rows;
            rows.reserve(row_count);
            for (const El* tr : c->els()) {
                if (tr->name != "tr") continue;
                auto& row = rows.emplace_back();
                for (const El* tc : tr->els()) {
                    if (tc->name != "tc") continue;
                    std::string& cell = row.emplace_back();
                    bool first = true;
                    for (const El* p : tc->els()) {
                        if (p->name != "p") continue;
                        if (!first) cell += '\n';
                        first = false;
                        TextSink sink(cell);
                        inline_(*p, sink, false);
                    }
                }
            }
            ++tables;
            append_table(story, doc::Table::from_strings(tables, rows, doc::ParaFormat::default_(),
                                                         doc::CharFormat::default_(), 300.0));
            first_block = false;
            ++blocks_added;
        } else if (c->name == "sdt") {
            if (const El* content = c->child("sdtContent")) {
                const std::uint64_t before = blocks_added;
                blocks(*content, story, notes_allowed);
                if (blocks_added != before) first_block = false;
            }
        }
    }
}

void Ctx::inline_(const El& element, Sink& out, bool notes_allowed) {
    for (const Node& node : element.children) {
        const El* c = std::get_if<El>(&node.value);
        if (!c) continue;
        if (c->name == "r") run(*c, out, notes_allowed);
        else if (c->name == "ins" || c->name == "smartTag" || c->name == "hyperlink" || c->name == "fldSimple" ||
                 c->name == "customXml")
            inline_(*c, out, notes_allowed);
    }
}

void Ctx::run(const El& r, Sink& out, bool notes_allowed) {
    const El* rPr = r.child("rPr");
    doc::CharFormat format;
    if (rPr)
        if (auto id = rPr->val("rStyle"))
            if (auto it = char_names.find(std::string(*id)); it != char_names.end()) format.style = it->second;
    format.over = doc::Cow<doc::CharAttrs>(run_attrs(rPr));

    for (const Node& node : r.children) {
        const El* c = std::get_if<El>(&node.value);
        if (!c) continue;
        const std::string& n = c->name;
        if (n == "t") {
            const std::string text = c->text();
            if (!text.empty()) out.text(without_marks(text), format);
        } else if (n == "tab") {
            out.text("\t", format);
        } else if (n == "br") {
            const auto type = c->attr("type");
            out.text(type == "column" ? "\xEE\x80\x82" : type == "page" ? "\xEE\x80\x84" : "\xE2\x80\xA8", format);
        } else if (n == "softHyphen") {
            out.text("\xC2\xAD", format);
        } else if (n == "noBreakHyphen") {
            out.text("\xE2\x80\x91", format);
        } else if (n == "pict" || n == "object" || n == "drawing") {
            const bool warned =
                std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) { return w.starts_with("Images"); });
            if (!warned) warnings.emplace_back(IMAGES_WARNING);
        } else if (n == "footnoteReference" && notes_allowed) {
            const auto id = c->attr("id");
            if (!id) continue;
            const auto it = footnotes.find(std::string(*id));
            if (it == footnotes.end()) continue;
            // Each footnote is taken once: a second reference to it adds nothing, so that a
            // short body cannot repeat one long footnote without bound.
            const El element = std::move(it->second);
            footnotes.erase(it);
            doc::Story note = doc::Story::new_(doc::StoryId(0));
            blocks(element, note, false);
            note.fix_tables();
            out.note(std::move(note));
        }
    }
}

// ---- the import

namespace {

std::optional<std::int64_t> footnote_id(std::string_view v) {
    if (v.empty()) return std::nullopt;
    bool negative = false;
    if (v.front() == '+' || v.front() == '-') {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty() || v.front() == '+' || v.front() == '-') return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return negative ? -n : n;
}

// The styles and their ancestors reachable through the list, in list order.
std::vector<ImportedStyle> used_only(std::vector<ImportedStyle> list, std::unordered_set<std::string> keep) {
    for (;;) {
        std::vector<std::string> more;
        for (const ImportedStyle& s : list)
            if (keep.contains(s.name) && s.based_on && !keep.contains(*s.based_on)) more.push_back(*s.based_on);
        if (more.empty()) break;
        keep.insert(more.begin(), more.end());
    }
    std::erase_if(list, [&](const ImportedStyle& s) { return !keep.contains(s.name); });
    return list;
}

}  // namespace

std::expected<Imported, ImportError> import(std::string_view bytes) {
    auto archive = pkg::ZipReader::open(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!archive) return std::unexpected(ImportError::read(zip_text(archive.error())));
    pkg::xml::NodeBudget budget;

    auto document_text = part(*archive, "word/document.xml");
    if (!document_text) return std::unexpected(std::move(document_text.error()));
    if (!*document_text) return std::unexpected(ImportError::read("no word/document.xml (not a Word document)"));
    auto document = parse(**document_text, budget);
    if (!document) return std::unexpected(std::move(document.error()));
    document_text->reset();

    Ctx ctx;
    std::vector<ImportedStyle> para_styles;
    std::vector<ImportedStyle> char_styles;

    auto styles_text = part(*archive, "word/styles.xml");
    if (!styles_text) return std::unexpected(std::move(styles_text.error()));
    if (*styles_text) {
        auto styles = parse(**styles_text, budget);
        if (!styles) return std::unexpected(std::move(styles.error()));
        std::unordered_map<std::string, std::string> raw;
        for (const El* s : styles->els()) {
            if (s->name != "style") continue;
            const auto id = s->attr("styleId");
            const auto name = s->val("name");
            if (id && name) raw.insert_or_assign(std::string(*id), std::string(*name));
        }
        for (const El* s : styles->els()) {
            if (s->name != "style") continue;
            const auto id = s->attr("styleId");
            const auto raw_name = s->val("name");
            if (!id || !raw_name) continue;
            const std::string_view kind = s->attr("type").value_or("paragraph");
            const bool paragraph = kind == "paragraph";
            if (!paragraph && kind != "character") continue;
            std::string name(*raw_name);
            if (paragraph && name == "Normal") name = "[Basic Paragraph]";
            if (!paragraph && name == "Default Paragraph Font") name = "[None]";
            std::optional<std::string> based_on;
            if (auto parent = s->val("basedOn"))
                if (auto it = raw.find(std::string(*parent)); it != raw.end())
                    based_on = it->second == "Normal" ? "[Basic Paragraph]" : it->second;
            ImportedStyle style{name, std::move(based_on), para_attrs(s->child("pPr")), run_attrs(s->child("rPr"))};
            if (paragraph) {
                ctx.para_names.insert_or_assign(std::string(*id), name);
                if (name != "[Basic Paragraph]") para_styles.push_back(std::move(style));
            } else {
                ctx.char_names.insert_or_assign(std::string(*id), name);
                if (name != "[None]") char_styles.push_back(std::move(style));
            }
        }
    }

    auto notes_text = part(*archive, "word/footnotes.xml");
    if (!notes_text) return std::unexpected(std::move(notes_text.error()));
    if (*notes_text) {
        auto notes = parse(**notes_text, budget);
        if (!notes) return std::unexpected(std::move(notes.error()));
        for (Node& node : notes->children) {
            El* e = std::get_if<El>(&node.value);
            if (!e || e->name != "footnote") continue;
            const auto id = e->attr("id");
            if (!id) continue;
            const auto n = footnote_id(*id);
            if (!n || *n < 1) continue;
            std::string key(*id);
            ctx.footnotes.insert_or_assign(std::move(key), std::move(*e));
        }
    }

    const El* body = document->child("body");
    if (!body) return std::unexpected(ImportError::read("no document body"));

    Imported out{.story = doc::Story::new_(doc::StoryId(0)), .para_styles = {}, .char_styles = {}, .warnings = {}};
    ctx.blocks(*body, out.story, true);
    if (ctx.failure) return std::unexpected(std::move(*ctx.failure));
    out.story.fix_tables();

    std::unordered_set<std::string> used_paras;
    for (const doc::ParaFormat& p : out.story.paras) used_paras.insert(p.style);
    std::unordered_set<std::string> used_chars;
    for (const doc::CharRun& r : out.story.chars) used_chars.insert(r.format.style);
    out.para_styles = used_only(std::move(para_styles), std::move(used_paras));
    out.char_styles = used_only(std::move(char_styles), std::move(used_chars));
    out.warnings = std::move(ctx.warnings);
    return out;
}

}  // namespace brivane::textimport::docx
