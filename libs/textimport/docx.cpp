#include "textimport/docx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <span>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>

#include "doc/nesting.h"
#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/table.h"
#include "json/utf8.h"
#include "pkg/numtext.h"
#include "pkg/zip.h"
#include "textimport/story_builder.h"
#include "textimport/symbols.h"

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

// What one heap block costs beyond the bytes asked for, near enough (the allocator's header and
// rounding).
constexpr std::uint64_t TREE_ALLOCATION_OVERHEAD = 16;

// What a string holds on the heap beyond its own bytes (none while it is short enough to be kept
// inside), with the allocator's overhead.
std::uint64_t tree_heap_bytes(const std::string& s) {
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 + TREE_ALLOCATION_OVERHEAD : 0;
}

// Builds the tree from the reader's events over a stack whose bottom is a nameless element, and
// adds what each node holds to the budget's bytes as it is made, so that the reader stops a
// tree growing past the budget's limit while it reads.
class Builder final : public pkg::xml::Handler {
public:
    // With a sink, each child of the root's first "body" goes to it once it closes and is let go
    // (its bytes leave the budget) instead of joining the tree; a sink that answers false stops
    // the reading.
    explicit Builder(pkg::xml::NodeBudget& budget, std::function<bool(const El&)> sink = {})
        : budget_(budget), sink_(std::move(sink)) {
        stack_.emplace_back();
    }

    void start(std::string_view name, const pkg::xml::Attributes& attributes) override {
        if (in_body_ && stack_.size() == 3) child_start_ = budget_.bytes;
        El& e = stack_.emplace_back();
        e.name = local(name);
        attributes.each([&](std::string_view k, std::string_view v) { e.attrs.emplace_back(local(k), std::string(v)); });
        e.attrs.shrink_to_fit();
        std::uint64_t bytes = tree_heap_bytes(e.name);
        if (e.attrs.capacity() > 0) bytes += e.attrs.capacity() * sizeof(e.attrs[0]) + TREE_ALLOCATION_OVERHEAD;
        for (const auto& [k, v] : e.attrs) bytes += tree_heap_bytes(k) + tree_heap_bytes(v);
        budget_.bytes += bytes;
        if (sink_ && !body_seen_ && stack_.size() == 3 && e.name == "body") body_seen_ = in_body_ = true;
    }
    void end(std::string_view) override {
        if (stack_.size() < 2) return;  // the reader matches end tags to start tags
        if (in_body_ && stack_.size() == 3) in_body_ = false;
        El done = std::move(stack_.back());
        stack_.pop_back();
        // A closed element gets no more children: its list keeps no room to spare (when the
        // budget has room for the moment both copies are held).
        if (done.children.capacity() > done.children.size() &&
            budget_.bytes + done.children.size() * sizeof(Node) <= budget_.byte_limit) {
            budget_.bytes -= children_bytes(done);
            done.children.shrink_to_fit();
            budget_.bytes += children_bytes(done);
        }
        if (in_body_ && stack_.size() == 3) {
            const std::uint64_t held = budget_.bytes - child_start_;
            // Past the budget the reading is failing: what is left of the block is not used.
            const bool go_on = budget_.bytes <= budget_.byte_limit && sink_(done);
            done = El{};
            budget_.bytes -= held;
            if (!go_on) budget_.bytes = std::max(budget_.bytes, budget_.byte_limit + 1);
            return;
        }
        add(Node{std::move(done)});
    }
    void text(std::string_view text) override {
        Node node{Node::Text{std::string(text)}};
        budget_.bytes += tree_heap_bytes(std::get<Node::Text>(node.value).text);
        add(std::move(node));
    }
    void instruction(std::string_view, std::string_view) override {}

    bool open() const { return stack_.size() > 1; }
    bool over() const { return over_; }
    bool body_seen() const { return body_seen_; }
    El finish() {
        for (Node& n : stack_.front().children)
            if (auto* e = std::get_if<El>(&n.value)) return std::move(*e);
        return El{};
    }

private:
    static std::uint64_t children_bytes(const El& e) {
        return e.children.capacity() > 0 ? e.children.capacity() * sizeof(Node) + TREE_ALLOCATION_OVERHEAD : 0;
    }
    void add(Node node) {
        El& parent = stack_.back();
        // A full list grows by copying into one twice as large: both are held for a moment, so
        // the larger one must fit beside it, or the tree stops here (the reader stops before the
        // next node; `over` tells when there is none).
        if (parent.children.size() == parent.children.capacity()) {
            const std::uint64_t grown =
                std::max<std::uint64_t>(1, 2 * parent.children.capacity()) * sizeof(Node) + TREE_ALLOCATION_OVERHEAD;
            if (budget_.bytes + grown > budget_.byte_limit) {
                over_ = true;
                budget_.bytes = std::max(budget_.bytes, budget_.byte_limit + 1);
                return;
            }
        }
        const std::uint64_t before = children_bytes(parent);
        parent.children.push_back(std::move(node));
        budget_.bytes += children_bytes(parent) - before;
    }

    pkg::xml::NodeBudget& budget_;
    std::vector<El> stack_;
    bool over_ = false;
    std::function<bool(const El&)> sink_;
    bool body_seen_ = false, in_body_ = false;
    std::uint64_t child_start_ = 0;  // the budget's bytes when the open child of the body began
};

}  // namespace

namespace {

std::expected<El, ImportError> parse_with(std::string_view text, pkg::xml::NodeBudget& budget, Builder& builder) {
    auto outcome = pkg::xml::read(text, builder, pkg::xml::Limits{}, budget);
    if (!outcome) return std::unexpected(ImportError::read(std::move(outcome.error())));
    if (builder.over())
        return std::unexpected(ImportError::read(
            pkg::warning("XML error at {}: more than {} MiB of XML in memory", text.size(), budget.byte_limit >> 20)));
    if (!outcome->root_closed && builder.open())
        return std::unexpected(
            ImportError::read(pkg::warning("XML error at {}: the text ends inside an element", text.size())));
    return builder.finish();
}

}  // namespace

std::expected<El, ImportError> parse(std::string_view text, pkg::xml::NodeBudget& budget) {
    Builder builder(budget);
    return parse_with(text, budget, builder);
}

std::expected<El, ImportError> parse(std::string_view text) {
    pkg::xml::NodeBudget budget;
    budget.byte_limit = TREE_BYTES;
    return parse(text, budget);
}

// ---- package parts

std::expected<std::optional<std::string>, ImportError> part(pkg::ZipReader& archive, std::string_view name) {
    const auto index = archive.find(name);
    if (!index) return std::nullopt;
    const pkg::ZipEntry& entry = archive.entries()[*index];
    if (!entry.regular) return std::nullopt;
    const auto too_large = [&] {
        return std::unexpected(ImportError::read(pkg::warning("{} is larger than {} MiB uncompressed", name, 64)));
    };
    // The reader refuses an entry that inflates to more than it declares, so the declared size
    // is the most a read can give.
    if (entry.size > PART_LIMIT) return too_large();
    auto data = archive.read(*index);
    if (!data) {
        if (data.error().kind() == pkg::ZipError::Kind::TooLarge)
            return std::unexpected(ImportError::read(data.error().archive_reason()));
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

// ---- lists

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

std::optional<std::uint32_t> whole(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec != std::errc() || end != v->data() + v->size()) return std::nullopt;
    return n;
}

// Word's level formats as the list attributes' number styles; none for a format read as arabic.
std::optional<doc::NumberStyle> number_style(std::string_view format) {
    if (format == "decimal") return doc::NumberStyle::Arabic;
    if (format == "decimalZero") return doc::NumberStyle::ArabicLeadingZero;
    if (format == "upperRoman") return doc::NumberStyle::UpperRoman;
    if (format == "lowerRoman") return doc::NumberStyle::LowerRoman;
    if (format == "upperLetter") return doc::NumberStyle::UpperLetters;
    if (format == "lowerLetter") return doc::NumberStyle::LowerLetters;
    if (format == "chicago") return doc::NumberStyle::Symbols;
    return std::nullopt;
}

ListLevel word_level(const El& l) {
    ListLevel level;
    level.defined = true;
    const std::string_view format = l.val("numFmt").value_or("decimal");
    level.kind = format == "bullet" ? ListLevel::Kind::Bullets
                 : format == "none" ? ListLevel::Kind::None
                                    : ListLevel::Kind::Numbers;
    level.style = number_style(format);
    level.start = whole(l.val("start")).value_or(1);
    const std::string_view text = l.val("lvlText").value_or("");
    if (level.kind == ListLevel::Kind::Bullets) {
        std::string font;
        if (const El* rPr = l.child("rPr"))
            if (const El* fonts = rPr->child("rFonts")) {
                auto family = fonts->attr("ascii");
                if (!family) family = fonts->attr("hAnsi");
                if (family) font = std::string(*family);
            }
        level.label = bullet_text(text, font);
    } else {
        level.label = word_label(text);
    }
    const std::string_view suffix = l.val("suff").value_or("tab");
    level.separator = suffix == "space" ? " " : suffix == "nothing" ? "" : "\t";
    const doc::ParaAttrs indents = para_attrs(l.child("pPr"));
    level.leftIndent = indents.leftIndent;
    level.rightIndent = indents.rightIndent;
    level.firstLineIndent = indents.firstLineIndent;
    return level;
}

}  // namespace

void read_numbering(const El& numbering, ListNumbering& lists) {
    std::unordered_map<std::string, std::vector<ListLevel>> abstract;
    for (const El* a : numbering.els()) {
        if (a->name != "abstractNum") continue;
        const auto id = a->attr("abstractNumId");
        if (!id) continue;
        std::vector<ListLevel> levels;
        for (const El* l : a->els()) {
            if (l->name != "lvl") continue;
            const auto ilvl = whole(l->attr("ilvl"));
            if (!ilvl || *ilvl >= ListNumbering::LEVELS) continue;
            if (levels.size() <= *ilvl) levels.resize(*ilvl + 1);
            levels[*ilvl] = word_level(*l);
        }
        if (abstract.size() < ListNumbering::LISTS || abstract.contains(std::string(*id)))
            abstract.insert_or_assign(std::string(*id), std::move(levels));
    }
    for (const El* n : numbering.els()) {
        if (n->name != "num") continue;
        const auto id = n->attr("numId");
        const auto base = n->val("abstractNumId");
        if (!id || !base) continue;
        const auto it = abstract.find(std::string(*base));
        if (it == abstract.end()) continue;
        std::vector<ListLevel> levels = it->second;
        for (const El* o : n->els()) {
            if (o->name != "lvlOverride") continue;
            const auto ilvl = whole(o->attr("ilvl"));
            const auto start = whole(o->val("startOverride"));
            if (!ilvl || *ilvl >= ListNumbering::LEVELS || !start) continue;
            if (levels.size() <= *ilvl) levels.resize(*ilvl + 1);
            levels[*ilvl].start = *start;
        }
        lists.define(std::string(*id), std::move(levels));
    }
}

// ---- the body walk

namespace {

// What the story holds for one paragraph, near enough: its format in the builder's list and in
// the story's, and a run; and a set of attributes that is not shared. A run: in both lists too.
constexpr std::uint64_t STORY_PARA_BYTES = 2 * sizeof(doc::ParaFormat) + sizeof(doc::CharRun);
constexpr std::uint64_t STORY_PARA_ATTRS_BYTES = sizeof(doc::ParaAttrs) + 2 * TREE_ALLOCATION_OVERHEAD;
constexpr std::uint64_t STORY_RUN_BYTES = 2 * sizeof(doc::CharRun);
constexpr std::uint64_t STORY_RUN_ATTRS_BYTES = sizeof(doc::CharAttrs) + 2 * TREE_ALLOCATION_OVERHEAD;

// `attrs` as a handle, sharing `last` when they are equal (and becoming the new last otherwise);
// `fresh` tells whether it took memory of its own.
template <class T>
doc::Cow<T> shared_attrs(T attrs, doc::Cow<T>& last, bool& fresh) {
    fresh = false;
    doc::Cow<T> out(std::move(attrs));
    if (out.is_default()) return out;
    if (out == last) return last;
    fresh = true;
    last = out;
    return out;
}
// What one table slot holds while the table is built: the laid cell and the table's cell with
// the story it holds apart.
constexpr std::uint64_t STORY_CELL_BYTES = sizeof(LaidCell) + sizeof(doc::Cell) + sizeof(doc::Story);

}  // namespace

bool Ctx::spend(std::uint64_t bytes) {
    if (!memory) return true;
    memory->bytes += bytes;
    if (memory->bytes <= memory->byte_limit) return true;
    if (!failure)
        failure =
            ImportError::read(pkg::warning("the document takes more than {} MiB of memory", memory->byte_limit >> 20));
    return false;
}

void Ctx::blocks(const El& element, StoryBuilder& story, bool notes_allowed) {
    bool first_block = story.empty();
    for (const Node& node : element.children) {
        if (failure) return;
        if (const El* c = std::get_if<El>(&node.value)) block(*c, story, notes_allowed, first_block);
    }
}

void Ctx::block(const El& element, StoryBuilder& story, bool notes_allowed, bool& first_block) {
    const El* c = &element;
    {
        if (c->name == "p") {
            const El* pPr = c->child("pPr");
            std::string style = "[Basic Paragraph]";
            std::optional<std::string_view> style_id;
            if (pPr) style_id = pPr->val("pStyle");
            if (style_id)
                if (auto it = para_names.find(std::string(*style_id)); it != para_names.end()) style = it->second;
            doc::ParaAttrs attrs = para_attrs(pPr);
            const std::string lead = list_paragraph(pPr, style_id, attrs);
            if (pPr)
                if (const El* section = pPr->child("sectPr")) count_headers(*section);
            bool fresh = false;
            doc::Cow<doc::ParaAttrs> over = shared_attrs(std::move(attrs), last_para_attrs, fresh);
            if (!spend(STORY_PARA_BYTES + 2 * tree_heap_bytes(style) + (fresh ? STORY_PARA_ATTRS_BYTES : 0))) return;
            if (!first_block) story.append("\n", doc::CharFormat(story.end_format()));
            story.last_para() = doc::ParaFormat{std::move(style), std::move(over), {}, {}};
            if (!lead.empty()) story.append(without_marks(lead), doc::CharFormat{});
            inline_(*c, story, notes_allowed);
            first_block = false;
            ++blocks_added;
        } else if (c->name == "tbl" && depth >= doc::MAX_NESTING) {
            // A table here would nest deeper than a saved document can: its cells' content
            // joins the text around it, cell after cell.
            const std::uint64_t before = blocks_added;
            for (const El* tr : c->els())
                if (tr->name == "tr")
                    for (const El* tc : tr->els())
                        if (tc->name == "tc") blocks(*tc, story, notes_allowed);
            if (blocks_added != before) first_block = false;
            ++flattened_tables;
        } else if (c->name == "tbl") {
            // The grid is counted before any cell text is gathered: a table whose rows and cells
            // alone pass the bound is refused at once.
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
            if (table_slots + row_count * std::max<std::uint64_t>(widest_count, 1) > TABLE_SLOT_LIMIT) {
                failure = ImportError::read(pkg::warning("tables larger than {} cells", TABLE_SLOT_LIMIT));
                return;
            }
            if (!spend(row_count * std::max<std::uint64_t>(widest_count, 1) * STORY_CELL_BYTES)) return;
            if (table(*c, story, notes_allowed)) {
                first_block = false;
                ++blocks_added;
            }
        } else if (c->name == "sectPr") {
            count_headers(*c);
        } else if (c->name == "altChunk") {
            ++embedded;
        } else if (c->name == "customXml") {
            // Block-level custom markup holds the document's own paragraphs.
            const std::uint64_t before = blocks_added;
            blocks(*c, story, notes_allowed);
            if (blocks_added != before) first_block = false;
        } else if (c->name == "sdt") {
            if (const El* content = c->child("sdtContent")) {
                const std::uint64_t before = blocks_added;
                blocks(*content, story, notes_allowed);
                if (blocks_added != before) first_block = false;
            }
        }
    }
}

void Ctx::count_headers(const El& sectPr) {
    for (const El* e : sectPr.els())
        if (e->name == "headerReference" || e->name == "footerReference") ++headers;
}

std::string Ctx::list_paragraph(const El* pPr, std::optional<std::string_view> style_id, doc::ParaAttrs& attrs) {
    // The paragraph's own numbering, else its style's; a numId of 0 takes the paragraph out of
    // the list its style puts it in.
    const El* numPr = pPr ? pPr->child("numPr") : nullptr;
    std::optional<std::string> num_id;
    std::uint32_t ilvl = 0;
    if (numPr) {
        if (auto id = numPr->val("numId")) num_id = std::string(*id);
        ilvl = whole(numPr->val("ilvl")).value_or(0);
    }
    if (!num_id && style_id)
        if (auto it = style_lists.find(std::string(*style_id)); it != style_lists.end()) {
            num_id = it->second.first;
            if (!numPr || !numPr->child("ilvl")) ilvl = it->second.second;
        }
    if (!num_id || *num_id == "0") return {};
    if (!numbering.apply(*num_id, ilvl, attrs)) {
        ++unknown_lists;
        return {};
    }
    const ListLevel* level = numbering.level(*num_id, std::min(ilvl, ListNumbering::LEVELS - 1));
    if (!level || level->kind != ListLevel::Kind::None || level->label.find(LABEL_NUMBER) != std::string::npos ||
        level->label.find_first_not_of(" \t") == std::string::npos)
        return {};
    return level->label + level->separator;
}

bool Ctx::table(const El& tbl, StoryBuilder& story, bool notes_allowed) {
    // Each "tc" takes its grid span of columns from where its row has reached (after the row's
    // "gridBefore"); a vertical merge other than "restart" continues the cell above. The slots
    // count against the bound as they are laid, so that spans cannot make the layout large.
    std::uint64_t laid = 0;
    const auto fits = [&](std::uint64_t n) {
        laid += n;
        if (n <= TABLE_SLOT_LIMIT && table_slots + laid <= TABLE_SLOT_LIMIT) return true;
        failure = ImportError::read(pkg::warning("tables larger than {} cells", TABLE_SLOT_LIMIT));
        return false;
    };
    const auto els = tbl.els();
    if (std::none_of(els.begin(), els.end(), [](const El* e) { return e->name == "tr"; })) return false;
    // Ids in reading order: a table before the tables in its cells.
    const std::uint64_t id = ++tables;
    std::vector<std::vector<LaidCell>> rows;
    std::size_t width = 1;
    for (const El* tr : els) {
        if (tr->name != "tr") continue;
        auto& row = rows.emplace_back();
        std::size_t col = 0;
        if (const El* trPr = tr->child("trPr")) col = whole(trPr->val("gridBefore")).value_or(0);
        if (!fits(col + 1)) return false;
        for (const El* tc : tr->els()) {
            if (tc->name != "tc") continue;
            LaidCell& cell = row.emplace_back();
            cell.col = col;
            if (const El* tcPr = tc->child("tcPr")) {
                cell.span = std::max<std::size_t>(whole(tcPr->val("gridSpan")).value_or(1), 1);
                if (auto v = tcPr->val("vMerge")) cell.continues = *v != "restart";
            }
            if (!fits(cell.span)) return false;
            StoryBuilder text;
            ++depth;
            blocks(*tc, text, notes_allowed);
            --depth;
            if (failure) return false;
            cell.text = std::move(text).finish();
            col += cell.span;
        }
        width = std::max(width, col);
    }
    table_slots += static_cast<std::uint64_t>(rows.size()) * width;
    if (table_slots > TABLE_SLOT_LIMIT) {
        failure = ImportError::read(pkg::warning("tables larger than {} cells", TABLE_SLOT_LIMIT));
        return false;
    }
    // Column widths from the grid when it gives one for every column.
    std::vector<double> widths;
    if (const El* grid = tbl.child("tblGrid"))
        for (const El* g : grid->els())
            if (g->name == "gridCol")
                if (auto w = number(g->attr("w")); w && *w > 0) widths.push_back(*w / 20);
    story.table(laid_table(id, std::move(rows), widths, hidden_cells));
    return true;
}

void Ctx::inline_(const El& element, StoryBuilder& out, bool notes_allowed) {
    for (const Node& node : element.children) {
        const El* c = std::get_if<El>(&node.value);
        if (!c) continue;
        if (c->name == "r") run(*c, out, notes_allowed);
        else if (c->name == "ins" || c->name == "smartTag" || c->name == "hyperlink" || c->name == "fldSimple" ||
                 c->name == "customXml" || c->name == "moveTo" || c->name == "dir" || c->name == "bdo")
            inline_(*c, out, notes_allowed);
        else if (c->name == "oMath" || c->name == "oMathPara") ++equations;
        else if (c->name == "sdt") {
            // An inline content control's text is the document's text.
            if (const El* content = c->child("sdtContent")) inline_(*content, out, notes_allowed);
        }
    }
}

void Ctx::run(const El& r, StoryBuilder& out, bool notes_allowed) {
    const El* rPr = r.child("rPr");
    doc::CharFormat format;
    if (rPr)
        if (auto id = rPr->val("rStyle"))
            if (auto it = char_names.find(std::string(*id)); it != char_names.end()) format.style = it->second;
    bool fresh = false;
    format.over = shared_attrs(run_attrs(rPr), last_run_attrs, fresh);
    if (!spend(STORY_RUN_BYTES + tree_heap_bytes(format.style) + (fresh ? STORY_RUN_ATTRS_BYTES : 0))) return;

    for (const Node& node : r.children) {
        const El* c = std::get_if<El>(&node.value);
        if (!c) continue;
        const std::string& n = c->name;
        if (n == "t") {
            const std::string text = c->text();
            if (!text.empty()) out.append(without_marks(text), format);
        } else if (n == "tab") {
            out.append("\t", format);
        } else if (n == "br") {
            const auto type = c->attr("type");
            out.append(type == "column" ? "\xEE\x80\x82" : type == "page" ? "\xEE\x80\x84" : "\xE2\x80\xA8", format);
        } else if (n == "softHyphen") {
            out.append("\xC2\xAD", format);
        } else if (n == "noBreakHyphen") {
            out.append("\xE2\x80\x91", format);
        } else if (n == "pict" || n == "object" || n == "drawing" || n == "AlternateContent") {
            if (!any_begins(warnings, "Images")) warnings.push_back(warning(IMAGES_WARNING));
        } else if (n == "commentReference") {
            ++comments;
        } else if (n == "footnoteReference" || n == "endnoteReference") {
            const bool endnote = n == "endnoteReference";
            if (!notes_allowed) {
                ++(endnote ? nested_endnotes : nested_notes);
                continue;
            }
            if (auto note = take_note(endnote ? endnotes : footnotes, *c, out)) {
                if (endnote) out.endnote(std::move(*note));
                else out.note(std::move(*note));
            }
        } else if (n == "sym") {
            // A character of a symbol font, as its Unicode character where the table has one.
            const auto code = c->attr("char");
            std::uint32_t v = 0;
            if (!code ||
                std::from_chars(code->data(), code->data() + code->size(), v, 16).ptr != code->data() + code->size())
                continue;
            auto u = from_symbol_font(static_cast<char32_t>(v), symbol_font(c->attr("font").value_or("")));
            if (!u) {
                // Kept as written, and counted: no table entry says what it shows.
                ++unmapped_symbols;
                const bool scalar = v >= 0x20 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
                u = scalar ? static_cast<char32_t>(v) : utf8::REPLACEMENT;
            }
            std::string text;
            utf8::append(text, *u);
            out.append(without_marks(text), format);
        } else if (n == "cr") {
            out.append("\xE2\x80\xA8", format);
        } else if (n == "ptab") {
            out.append("\t", format);
        }
    }
}

std::optional<doc::Story> Ctx::take_note(std::unordered_map<std::string, El>& notes, const El& reference,
                                         StoryBuilder& around) {
    const auto id = reference.attr("id");
    if (!id) return std::nullopt;
    const auto it = notes.find(std::string(*id));
    if (it == notes.end()) return std::nullopt;
    const El element = std::move(it->second);
    notes.erase(it);
    if (depth >= doc::MAX_NESTING) {
        ++flattened_notes;
        blocks(element, around, false);
        return std::nullopt;
    }
    StoryBuilder note;
    ++depth;
    blocks(element, note, false);
    --depth;
    return std::move(note).finish();
}

void Ctx::finish() {
    numbering.finish(warnings, "Word file", "");
    const auto say = [&](std::uint64_t n, std::string_view what) {
        // Each kind its own whole template, so that it translates as one sentence.
        if (n > 0) warnings.push_back(warning(fmt::format("{{}} {} in the Word file were not imported", what), n));
    };
    say(headers, "header(s) and footer(s)");
    say(equations, "equation(s)");
    say(embedded, "embedded document(s)");
    say(comments, "comment(s)");
    say(nested_notes, "footnote reference(s) inside footnotes");
    say(nested_endnotes, "endnote reference(s) inside footnotes and endnotes");
    if (unmapped_symbols > 0)
        warnings.push_back(warning(
            "{} symbol font character(s) in the Word file have no Unicode equivalent here and were kept as written",
            unmapped_symbols));
    if (unknown_lists > 0)
        warnings.push_back(
            warning("{} list paragraph(s) name a list the Word file does not define and became plain paragraphs",
                    unknown_lists));
    if (flattened_tables > 0)
        warnings.push_back(
            warning("{} table(s) nested more than {} levels deep in the Word file became text in the cell around them",
                    flattened_tables, doc::MAX_NESTING));
    if (flattened_notes > 0)
        warnings.push_back(warning(
            "{} note(s) nested more than {} levels deep in the Word file became text where they were referenced",
            flattened_notes, doc::MAX_NESTING));
    if (hidden_cells > 0)
        warnings.push_back(warning("{} table cell(s) hidden by a merged cell hold text, kept out of sight in the merge",
                                   hidden_cells));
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

// The style names a story, its table cells and its notes use, to any depth.
void used_styles(const doc::Story& story, std::unordered_set<std::string>& paras,
                 std::unordered_set<std::string>& chars) {
    for (const doc::ParaFormat& p : story.paras) paras.insert(p.style);
    for (const doc::CharRun& r : story.chars) chars.insert(r.format.style);
    for (const auto& [id, table] : story.tables)
        for (const doc::Cell& cell : table->cells) used_styles(cell.text, paras, chars);
    for (const auto& note : story.notes) used_styles(note->text, paras, chars);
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

// A part's text, refused before it is inflated when reading it could pass the memory budget:
// the zip reader holds an entry to the size it declares, and while its buffer grows it may hold
// nearly twice that.
std::expected<std::optional<std::string>, ImportError> budgeted_part(pkg::ZipReader& archive, std::string_view name,
                                                                      const pkg::xml::NodeBudget& budget) {
    if (const auto index = archive.find(name)) {
        const std::uint64_t declared = archive.entries()[*index].size;
        if (declared <= PART_LIMIT && budget.bytes + 2 * declared > budget.byte_limit)
            return std::unexpected(ImportError::read(
                pkg::warning("the document takes more than {} MiB of memory", budget.byte_limit >> 20)));
    }
    return part(archive, name);
}

// A part's tree, the part's text counted in the budget while it is read (the caller lets the
// text go right after).
std::expected<El, ImportError> part_tree(std::string_view text, pkg::xml::NodeBudget& budget) {
    budget.bytes += text.size();
    auto el = parse(text, budget);
    budget.bytes -= text.size();
    return el;
}

// A part's tree read within the budget, its text let go once read; none when it is absent.
std::expected<std::optional<El>, ImportError> budgeted_tree(pkg::ZipReader& archive, std::string_view name,
                                                            pkg::xml::NodeBudget& budget) {
    auto text = budgeted_part(archive, name, budget);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::optional<El>();
    auto el = part_tree(**text, budget);
    if (!el) return std::unexpected(std::move(el.error()));
    return std::optional<El>(std::move(*el));
}

}  // namespace

std::expected<Imported, ImportError> import(std::string_view bytes) {
    auto archive = pkg::ZipReader::open(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!archive) return std::unexpected(ImportError::read(archive.error().archive_reason()));
    pkg::xml::NodeBudget budget;
    budget.byte_limit = TREE_BYTES;

    auto document_text = budgeted_part(*archive, "word/document.xml", budget);
    if (!document_text) return std::unexpected(std::move(document_text.error()));
    if (!*document_text) return std::unexpected(ImportError::read("no word/document.xml (not a Word document)"));
    // The body is read last, a block at a time, once the styles, lists and notes it uses are
    // known; its text is held (and counted) until then.
    budget.bytes += (*document_text)->size();

    Ctx ctx;
    std::vector<ImportedStyle> para_styles;
    std::vector<ImportedStyle> char_styles;

    auto styles_tree = budgeted_tree(*archive, "word/styles.xml", budget);
    if (!styles_tree) return std::unexpected(std::move(styles_tree.error()));
    if (*styles_tree) {
        El* styles = &**styles_tree;
        std::unordered_map<std::string, std::string> raw;
        for (const El* s : styles->els()) {
            if (s->name != "style") continue;
            const auto id = s->attr("styleId");
            const auto name = s->val("name");
            if (id && name) raw.insert_or_assign(std::string(*id), std::string(*name));
        }
        // The names the styles take: a style whose name an earlier style of its kind took is
        // imported as "Name (2)" (the next free number), so that both definitions survive.
        struct Named {
            const El* el;
            bool paragraph;
            std::string name;
        };
        std::vector<Named> named;
        std::unordered_set<std::string> taken[2];
        std::unordered_map<std::string, std::string> final_names;  // styleId to the name it took
        std::vector<std::string> renamed;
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
            auto& used = taken[paragraph ? 0 : 1];
            if (used.contains(name)) {
                const std::string base(*raw_name);
                std::string candidate;
                for (std::uint64_t k = 2;; ++k) {
                    candidate = fmt::format("{} ({})", base, k);
                    if (!used.contains(candidate)) break;
                }
                renamed.push_back(candidate);
                name = std::move(candidate);
            }
            used.insert(name);
            final_names.insert_or_assign(std::string(*id), name);
            named.push_back(Named{s, paragraph, std::move(name)});
        }
        if (!renamed.empty()) {
            std::string list;
            for (std::size_t k = 0; k < renamed.size() && k < 5; ++k)
                list += fmt::format("{}\"{}\"", k == 0 ? "" : ", ", renamed[k]);
            if (renamed.size() > 5) list += ", ...";
            ctx.warnings.push_back(
                warning("{} style(s) had the name of an earlier style and were imported under a new name: {}",
                        renamed.size(), list));
        }
        for (Named& n : named) {
            const El* s = n.el;
            const std::string id(*s->attr("styleId"));
            std::optional<std::string> based_on;
            if (auto parent = s->val("basedOn")) {
                const std::string pid(*parent);
                if (auto it = final_names.find(pid); it != final_names.end() && it->second != "[None]")
                    based_on = it->second;
                else if (auto r = raw.find(pid); r != raw.end())
                    based_on = r->second == "Normal" ? "[Basic Paragraph]" : r->second;
            }
            const El* pPr = s->child("pPr");
            if (n.paragraph && pPr)
                if (const El* numPr = pPr->child("numPr"))
                    if (auto num = numPr->val("numId"))
                        ctx.style_lists.insert_or_assign(
                            id, std::pair{std::string(*num), whole(numPr->val("ilvl")).value_or(0)});
            ImportedStyle style{n.name, std::move(based_on), para_attrs(pPr), run_attrs(s->child("rPr"))};
            if (n.paragraph) {
                ctx.para_names.insert_or_assign(id, n.name);
                if (n.name != "[Basic Paragraph]") para_styles.push_back(std::move(style));
            } else {
                ctx.char_names.insert_or_assign(id, n.name);
                if (n.name != "[None]") char_styles.push_back(std::move(style));
            }
        }
    }

    auto numbering_tree = budgeted_tree(*archive, "word/numbering.xml", budget);
    if (!numbering_tree) return std::unexpected(std::move(numbering_tree.error()));
    if (*numbering_tree) read_numbering(**numbering_tree, ctx.numbering);

    // The notes by id; Word's separator notes (ids -1 and 0) are left out.
    for (const auto& [entry, element, notes] : {std::tuple{"word/footnotes.xml", "footnote", &ctx.footnotes},
                                                {"word/endnotes.xml", "endnote", &ctx.endnotes}}) {
        auto notes_tree = budgeted_tree(*archive, entry, budget);
        if (!notes_tree) return std::unexpected(std::move(notes_tree.error()));
        if (!*notes_tree) continue;
        for (Node& node : (**notes_tree).children) {
            El* e = std::get_if<El>(&node.value);
            if (!e || e->name != element) continue;
            const auto id = e->attr("id");
            if (!id) continue;
            const auto n = footnote_id(*id);
            if (!n || *n < 1) continue;
            std::string key(*id);
            notes->insert_or_assign(std::move(key), std::move(*e));
        }
    }

    StoryBuilder story;
    ctx.memory = &budget;
    bool first_block = true;
    Builder body(budget, [&](const El& block) {
        ctx.block(block, story, true, first_block);
        return !ctx.failure;
    });
    auto document = parse_with(**document_text, budget, body);
    if (ctx.failure) return std::unexpected(std::move(*ctx.failure));
    if (!document) return std::unexpected(std::move(document.error()));
    if (!body.body_seen()) return std::unexpected(ImportError::read("no document body"));
    budget.bytes -= (*document_text)->size();
    document_text->reset();
    ctx.finish();
    Imported out{
        .story = std::move(story).finish(), .para_styles = {}, .char_styles = {}, .warnings = {}, .reasons = {}};

    // Cells and notes name styles too: those are kept with the body's.
    std::unordered_set<std::string> used_paras;
    std::unordered_set<std::string> used_chars;
    used_styles(out.story, used_paras, used_chars);
    out.para_styles = used_only(std::move(para_styles), std::move(used_paras));
    out.char_styles = used_only(std::move(char_styles), std::move(used_chars));
    out.warn(std::move(ctx.warnings));
    return out;
}

}  // namespace brivane::textimport::docx
