// Stories of IDML: paragraph and character ranges into text, paragraph formats and runs, with
// the marks of tables, footnotes, endnotes, anchors, cross-references, index markers and anchored
// objects; and the index topic tree.

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "doc/nesting.h"
#include "doc/endnotes.h"
#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/xref.h"
#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"
#include "json/utf8.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;
using values::first_child;

// The marks from U+E000 to U+E006 each stand in the text as one character. They lie in the range
// that cleaned replaces, so the same characters in a file's content cannot pass for them.
// LINE_SEPARATOR is an ordinary Unicode character outside that range.
constexpr char32_t PAGE_NUMBER = 0xE000;
constexpr char32_t SECTION_MARKER = 0xE001;
constexpr char32_t COLUMN_BREAK = 0xE002;
constexpr char32_t FRAME_BREAK = 0xE003;
constexpr char32_t PAGE_BREAK = 0xE004;
constexpr char32_t INDENT_TO_HERE = 0xE005;
constexpr char32_t RIGHT_INDENT_TAB = 0xE006;
constexpr char32_t LINE_SEPARATOR = 0x2028;

std::string utf8_of(char32_t c) {
    std::string out;
    json::utf8::append(out, c);
    return out;
}

// The mark an "ACE" instruction stands for, or 0.
char32_t ace_mark(std::string_view data) {
    // The number is compared as text, so only these exact spellings count. Callers test the result
    // for 0 and then push nothing.
    const std::string_view d = json::utf8::trim(data);
    if (d == "18") return PAGE_NUMBER;
    if (d == "19") return SECTION_MARKER;
    if (d == "7") return INDENT_TO_HERE;
    if (d == "8") return RIGHT_INDENT_TAB;
    return 0;
}

// Content text as the story takes it: U+FEFF dropped, line ends forced line breaks, and the
// private-use marks (U+E000 to U+E0FF) replaced, since only the builder writes marks: a forged
// one would stand for a side entry that does not exist.
std::string cleaned(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Plain ASCII is copied byte by byte without decoding. The two line end characters are
        // left to the decoding path, which replaces them.
        if (byte < 0x80 && byte != '\n' && byte != '\r') {
            out += text[i++];
            continue;
        }
        const char32_t c = json::utf8::next_or_replacement(text, i);
        if (c == 0xFEFF) continue;
        // A "\n" in the story text means a paragraph break and needs an entry in paras. Content
        // must not bring one in, so "a\nb" becomes one paragraph with a forced line break.
        if (c == '\n' || c == '\r' || c == 0x2029) json::utf8::append(out, LINE_SEPARATOR);
        else if (c >= 0xE000 && c <= 0xE0FF) json::utf8::append(out, 0xFFFD);
        else json::utf8::append(out, c);
    }
    return out;
}

// The mark of a "Br" under a break type other than "Anywhere".
char32_t break_mark(std::string_view type) {
    if (type == "NextColumn") return COLUMN_BREAK;
    if (type == "NextFrame") return FRAME_BREAK;
    // The various page breaks, and types not known here, all become a plain page break.
    return PAGE_BREAK;
}

// TextFrame is missing on purpose of the walk: it is in is_skipped, and an object with a TextFrame
// directly inside it is passed over too.
bool is_anchored_kind(std::string_view local) {
    return local == "Rectangle" || local == "Oval" || local == "Polygon" || local == "GraphicLine" || local == "Group";
}

// walk_story descends into elements it does not know, so these have to be named or text inside
// them would land in the story. StoryPreference is read by story instead.
bool is_skipped(std::string_view local) {
    return local == "TextFrame" || local == "Note" || local == "Properties" ||
           local == "StoryPreference" || local == "InCopyExportOption";
}

std::string attr_or_empty(const El& e, std::string_view key) { return std::string(e.get(key).value_or("")); }

// The three "to end" types share one range kind. A paragraph count that is missing or not finite
// becomes 1, and an absent or unknown type means the current page.
doc::IndexRange range_of(const El& e) {
    const std::string_view type = e.get("PageReferenceType").value_or("");
    if (type == "ToEndOfStory" || type == "ToEndOfSection" || type == "ToEndOfDocument")
        return {doc::IndexRange::Kind::ToEndOfStory, 0, {}};
    if (type == "ForNextNParagraphs") {
        const auto n = finite_num(e, "PageReferenceLimit");
        return doc::IndexRange::next_paragraphs(n ? whole_count(*n) : 1);
    }
    if (type == "SuppressPageNumbers") return {doc::IndexRange::Kind::SuppressPageRange, 0, {}};
    return doc::IndexRange::current_page();
}

// AnchorYoffset has a different role in each kind: the vertical offset of a custom position, the
// space after an object above the line, and the offset of an inline one. Without a setting the
// object is inline with default values.
doc::AnchorPosition position_of(const El* setting) {
    if (!setting) return doc::AnchorPosition::Inline{};
    const auto num_or_0 = [&](std::string_view key) { return finite_num(*setting, key).value_or(0.0); };
    const std::string_view kind = setting->get("AnchoredPosition").value_or("");
    const std::string_view h = setting->get("HorizontalAlignment").value_or("");
    if (kind == "Anchored") {
        const std::string_view v = setting->get("VerticalAlignment").value_or("");
        doc::AnchorPosition::Custom c;
        // The reference point is a cell of a 3 by 3 grid numbered by rows from the top left:
        // column 0 to 2 plus row 0, 3 or 6. Right and center give 2 + 3 = 5; an unknown alignment
        // counts as left or top.
        const int hx = h == "RightAlign" ? 2 : h == "CenterAlign" ? 1 : 0;
        const int vy = v == "CenterAlign" ? 3 : v == "BottomAlign" ? 6 : 0;
        c.ref_point = static_cast<std::uint8_t>(hx + vy);
        c.x_relative = names::anchor_rel_in(setting->get("HorizontalReferencePoint").value_or(""));
        c.y_relative = names::anchor_rel_in(setting->get("VerticalReferencePoint").value_or(""));
        c.x_offset = num_or_0("AnchorXoffset");
        c.y_offset = num_or_0("AnchorYoffset");
        c.object_point = names::anchor_in(setting->get("AnchorPoint").value_or(""));
        c.keep_within_column = setting->get("PinPosition") == "true";
        return c;
    }
    if (kind == "AboveLine") {
        doc::AnchorPosition::AboveLine a;
        a.align = h == "RightAlign"    ? doc::AnchorAlign::Right
                  : h == "CenterAlign" ? doc::AnchorAlign::Center
                                       : doc::AnchorAlign::Left;
        a.space_before = num_or_0("AnchorSpaceAbove");
        a.space_after = num_or_0("AnchorYoffset");
        return a;
    }
    return doc::AnchorPosition::Inline{num_or_0("AnchorYoffset")};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The builder

void StoryBuilder::push(std::string_view t, const doc::CharFormat& fmt) {
    // Empty text must leave pending_para and para_open alone, or an empty Content after a table
    // would open a paragraph.
    if (t.empty()) return;
    // A paragraph owed after a table is opened only when something follows. If that is a "\n", the
    // caller adds the entry itself; for "abc" the break and its entry go in first. pending_para is
    // cleared before the nested push, which would otherwise handle it a second time.
    if (pending_para) {
        doc::ParaFormat next = std::move(*pending_para);
        pending_para.reset();
        if (!t.starts_with('\n')) {
            push("\n", fmt);
            paras.push_back(std::move(next));
        }
    }
    text.append(t);
    // para_open says that the last paragraph is still empty, so the next paragraph range may
    // replace its format. Anything but a lone break ends that.
    if (t != "\n") para_open = false;
    // Equal neighbours merge into one run. Lengths are in bytes, and their sum has to equal the
    // size of text.
    if (!runs.empty() && runs.back().format == fmt) runs.back().len += t.size();
    else runs.push_back(doc::CharRun{t.size(), fmt});
}

// Gives the table a paragraph of its own. After "ab" a break is needed first; after "ab\n" the
// last paragraph is empty and takes the mark directly.
void StoryBuilder::push_table(doc::Table table, const doc::ParaFormat& para, const doc::CharFormat& fmt) {
    const std::size_t last_line = text.rfind('\n');
    const bool has_text = last_line == std::string::npos ? !text.empty() : last_line + 1 < text.size();
    if (has_text) {
        // The break pushed here takes the place of the owed one, so two tables in a row are
        // separated by a single break.
        pending_para.reset();
        push("\n", fmt);
        paras.push_back(para);
    }
    pending_para.reset();
    push(doc::mark_text(doc::TABLE_MARK), fmt);
    // The mark stands in the last paragraph, so its index is the size less one. story uses it to
    // tie the paragraph to the table, which requires paras to have an entry by now.
    tables.emplace_back(paras.size() - 1, std::move(table));
    // The paragraph after the table is only owed, so a story that ends with a table gets no empty
    // paragraph behind it.
    pending_para = para;
    para_open = false;
}

// ---------------------------------------------------------------------------------------------
// The walk

void Importer::walk_story(const El& element, StoryBuilder& b, const doc::ParaFormat& para,
                          const doc::CharAttrs& para_chars, const doc::CharFormat& fmt,
                          std::optional<std::string_view> break_type) {
    // Depth first, in file order. para is the format for the paragraph a Br opens, para_chars the
    // base of each character range, and fmt the format of pushed text. A branch that adds a side
    // entry such as a note or anchor also pushes one mark, so marks and entries stay in the same
    // order.
    for (const Node& node : element.children) {
        if (const auto* pi = std::get_if<Node::Pi>(&node.value)) {
            if (pi->target != "ACE") continue;
            if (const char32_t mark = ace_mark(pi->content)) b.push(utf8_of(mark), fmt);
            continue;
        }
        const auto* e = std::get_if<El>(&node.value);
        if (!e) continue;
        const std::string_view local = e->local();

        if (local == "ParagraphStyleRange") {
            doc::ParaFormat next;
            if (const auto style = e->get("AppliedParagraphStyle")) next.style = para_style_ref(*style);
            next.para = para_attrs(*e);
            // The Br that ended the previous range opened this paragraph with that range's format,
            // so it is corrected here. If the paragraph already has text, its format stays.
            if (b.para_open && !b.paras.empty()) b.paras.back() = next;
            walk_story(*e, b, next, char_attrs(*e), fmt, std::nullopt);
        } else if (local == "CharacterStyleRange") {
            doc::CharFormat next;
            if (const auto style = e->get("AppliedCharacterStyle")) next.style = char_style_ref(*style);
            // Starts from the paragraph range's character attributes and merges the range's own
            // into them, since runs carry both in one set.
            doc::CharAttrs over = para_chars;
            over.merge(char_attrs(*e));
            next.over = std::move(over);
            // Remembered for a story without any text, whose single empty run takes this format.
            b.current = next;
            std::optional<std::string_view> brk;
            // The view points into this element's attribute and is used only during the walk below
            // it.
            if (const auto type = e->get("ParagraphBreakType"); type && *type != "Anywhere") brk = *type;
            walk_story(*e, b, para, para_chars, next, brk);
        } else if (local == "Content") {
            for (const Node& part : e->children) {
                if (const auto* text = std::get_if<Node::Text>(&part.value)) b.push(cleaned(text->text), fmt);
                else if (const auto* cdata = std::get_if<Node::CData>(&part.value)) b.push(cleaned(cdata->text), fmt);
                else if (const auto* pi = std::get_if<Node::Pi>(&part.value); pi && pi->target == "ACE")
                    if (const char32_t mark = ace_mark(pi->content)) b.push(utf8_of(mark), fmt);
            }
        } else if (local == "Br") {
            // A column, frame or page break is a mark inside the current paragraph, so no entry in
            // paras goes with it.
            if (break_type) {
                b.push(utf8_of(break_mark(*break_type)), fmt);
            } else {
                // Each "\n" goes with exactly one entry in paras. After a table this push uses up
                // the owed paragraph, so the entry added next is the only one.
                b.push("\n", fmt);
                b.paras.push_back(para);
                b.para_open = true;
            }
        } else if ((local == "Table" || local == "Footnote") && !nesting_fits()) {
            continue;
        } else if (local == "Table") {
            // The slots are counted before anything is built, so a table of a billion cells
            // costs nothing; once the bound is passed no further table is built.
            const std::uint64_t rows = std::max<std::size_t>(e->find_all("Row").size(), 1);
            const std::uint64_t cols = std::max<std::size_t>(e->find_all("Column").size(), 1);
            // Taking the smaller value keeps the unsigned subtraction from wrapping. With a bound
            // of 1000 and 900 cells used, a table of 20 by 10 exceeds the remaining 100 and sets
            // the fault.
            if (fault || rows * cols > limits.table_cells - std::min(table_cells, limits.table_cells)) {
                if (!fault) fault = pkg::warning("tables larger than {} cells", limits.table_cells);
                continue;
            }
            // Counted before table(*e) runs, so whatever is built inside it is measured against
            // the reduced remainder.
            table_cells += rows * cols;
            b.push_table(table(*e), para, fmt);
        } else if (local == "Footnote") {
            // The depth is raised only around the nested story, so that nesting_fits counts levels
            // and not the notes that stand side by side.
            ++story_depth;
            doc::Story note = story(*e, doc::StoryId{0});
            --story_depth;
            const std::string& separator = footnoteOptions.separator;
            // The separator is held by the footnote options and not by the note: with a tab as
            // separator, "\tSee above" is stored as "See above".
            if (!separator.empty() && note.text.starts_with(separator)) note.delete_(0, separator.size());
            b.notes.push_back(std::move(note));
            doc::CharFormat mark = fmt;
            // The mark keeps the format of the surrounding text except for its position override.
            if (mark.over->position) mark.over.mut().position.reset();
            b.push(doc::mark_text(doc::FOOTNOTE_MARK), mark);
        } else if (local == "Endnote") {
            // The text is the range the reference names in the endnote story; the number marker
            // and separator before it are the endnote story's to make again.
            const auto range = endnote_ranges.find(attr_or_empty(*e, "EndnoteTextRange"));
            // Endnotes are taken only at the outermost level. One inside a footnote, or with an
            // unknown range, leaves neither an entry nor a mark.
            if (range == endnote_ranges.end() || story_depth > 0 || !nesting_fits()) continue;
            // Each range is one note's text: a file naming it from many references gets it once.
            const El* text = range->second;
            // The element pointer is copied out first, since erasing invalidates the iterator.
            endnote_ranges.erase(range);
            ++story_depth;
            doc::Story note = story(*text, doc::StoryId{0});
            --story_depth;
            // finish gives the document these same default options, so the separator removed here
            // is the one in force there.
            const std::string& separator = doc::EndnoteOptions::default_().separator;
            if (!separator.empty() && note.text.starts_with(separator)) note.delete_(0, separator.size());
            b.endnotes.push_back(std::move(note));
            b.push(doc::mark_text(doc::ENDNOTE_MARK), fmt);
        } else if (local == "HyperlinkTextDestination" || local == "ParagraphDestination") {
            const auto name = e->get("Name");
            // Self is kept beside the name because story needs it to record which anchor a
            // destination became.
            b.anchors.emplace_back(attr_or_empty(*e, "Self"), name ? std::string(*name) : "Anchor");
            b.push(doc::mark_text(doc::ANCHOR_MARK), fmt);
        } else if (local == "CrossReferenceSource") {
            b.xrefs.emplace_back(attr_or_empty(*e, "Self"), attr_or_empty(*e, "AppliedFormat"));
            doc::CharFormat mark = fmt;
            // The text the source showed is not walked; only the mark stands for it. Its character
            // style comes from the first range inside, with the paragraph's attributes as
            // overrides.
            if (const El* range = first_child(*e, "CharacterStyleRange"))
                if (const auto style = range->get("AppliedCharacterStyle")) {
                    mark.style = char_style_ref(*style);
                    mark.over = para_chars;
                }
            b.push(doc::mark_text(doc::XREF_MARK), mark);
        } else if (local == "PageReference") {
            doc::IndexRef ref;
            // Needs topic_paths, so index_topics_of has to run before the stories are read. An
            // unknown topic leaves the reference without a path.
            if (const auto topic = e->get("ReferencedTopic"))
                if (const auto it = topic_paths.find(std::string(*topic)); it != topic_paths.end())
                    ref.topics = it->second;
            ref.range = range_of(*e);
            b.index_refs.push_back(std::move(ref));
            b.push(doc::mark_text(doc::INDEX_MARK), fmt);
        } else if (local == "TextVariableInstance") {
            // The variable it names, worked out anew where it stands; else the text it showed.
            const auto named = variable_indices.find(attr_or_empty(*e, "AssociatedTextVariable"));
            // The variable's index is coded into the mark itself: index 3 gives U+E103. The block
            // ends at U+E1FF, so variables after the first 256 fall back to their stored text.
            if (named != variable_indices.end() && named->second <= 0xFF) {
                b.push(utf8_of(static_cast<char32_t>(0xE100 + named->second)), fmt);
            } else {
                b.push(cleaned(attr_or_empty(*e, "ResultText")), fmt);
            }
        } else if (is_anchored_kind(local)) {
            if (first_child(*e, "TextFrame") || !nesting_fits()) continue;
            // The item is read one level deeper than this story. If it yields nothing, no mark is
            // pushed.
            std::optional<doc::Item> item = this->item(*e, geom::Affine{}, story_depth + 1);
            if (!item) continue;
            const geom::Rect box = item->bounds();
            // Puts the top left corner of the bounds at the origin, as the place comes from the
            // anchor setting: bounds starting at (30, -50) are moved by (-30, 50).
            item->xf = item->xf.then(geom::Affine::translate({-box.x0, -box.y0}));
            b.objects.push_back(
                doc::AnchoredObject{std::move(*item), position_of(first_child(*e, "AnchoredObjectSetting"))});
            b.push(doc::mark_text(doc::OBJECT_MARK), fmt);
        } else if (!is_skipped(local)) {
            // An unknown element is treated as a mere wrapper. Its text is kept in the current
            // formats, and the break type is passed on so that a Br inside it still acts as the
            // same break.
            walk_story(*e, b, para, para_chars, fmt, break_type);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The story

bool Importer::nesting_fits() {
    // More than a test: the first failure sets the fault, which later makes finish reject the
    // document. An earlier fault is kept, so the first cause is the one reported.
    if (story_depth < doc::MAX_NESTING) return true;
    if (!fault)
        fault = pkg::warning("tables, notes and anchored objects nested more than {} levels deep", doc::MAX_NESTING);
    return false;
}

// Also called by walk_story for footnotes and endnotes, with id 0. The builder collects text and
// side lists first, and they are attached afterwards, when every paragraph exists.
doc::Story Importer::story(const El& element, doc::StoryId id) {
    StoryBuilder b;
    walk_story(element, b, doc::ParaFormat::default_(), doc::CharAttrs{}, doc::CharFormat::default_(), std::nullopt);

    doc::Story s = doc::Story::new_(id);
    std::erase_if(b.runs, [](const doc::CharRun& r) { return r.len == 0; });
    // A story has at least one run even when empty, so the format of its last character range is
    // not lost.
    if (b.runs.empty()) b.runs.push_back(doc::CharRun{0, b.current});
    s.text = std::move(b.text);
    s.paras = std::move(b.paras);
    s.chars = std::move(b.runs);

    for (auto& [index, table] : b.tables) {
        if (index >= s.paras.size()) continue;
        // Read before the table is moved away. The paragraph and the map have to hold the same id.
        const std::uint64_t table_id = table.id;
        s.paras.mut(index).table = table_id;
        s.tables[table_id] = doc::make_shared_part<doc::Table>(std::move(table));
    }
    s.notes = doc::numbered_notes(std::move(b.notes));
    s.endnotes = doc::numbered_notes(std::move(b.endnotes));

    std::uint64_t k = 0;
    for (auto& [self, name] : b.anchors) {
        // The story id sits above the low 24 bits: the first anchor of story 5 is 5 * 16777216 + 1
        // = 83886081. Stories with different ids thus do not share anchor ids while each has fewer
        // than 16777216 anchors.
        const std::uint64_t anchor = ++k + (id.value << 24);
        destination_anchors[self] = anchor;
        s.anchors.push_back(doc::make_shared_part<doc::TextAnchor>(doc::TextAnchor{anchor, std::move(name)}));
    }
    for (std::size_t i = 0; i < b.xrefs.size(); ++i) {
        const auto& [self, format] = b.xrefs[i];
        // Each entry adds exactly one cross-reference, so i is also its index in s.xrefs. The
        // order of the two lists must stay the same.
        link_sources[self] = {id, i};
        // A format that is not known by its id falls back to the named one.
        const auto it = xref_format_names.find(format);
        s.xrefs.push_back(doc::make_shared_part<doc::CrossRef>(
            doc::CrossRef{0, it != xref_format_names.end() ? it->second : "Full Paragraph & Page Number"}));
    }

    if (const El* pref = first_child(element, "StoryPreference")) {
        if (pref->get("StoryDirection") == "RightToLeftDirection") s.direction = doc::TextDirection::RightToLeft;
        s.vertical = pref->get("StoryOrientation") == "Vertical";
    }
    for (doc::IndexRef& r : b.index_refs) s.indexRefs.push_back(doc::make_shared_part<doc::IndexRef>(std::move(r)));
    for (doc::AnchoredObject& o : b.objects)
        s.objects.push_back(doc::make_shared_part<doc::AnchoredObject>(std::move(o)));

    // Has to come after all side lists are attached, since marks and entries are brought into
    // agreement here and then checked.
    s.fix_notes();
    s.fix_marks();
    if (!s.check()) {
        // Both go together: a paragraph that kept its table id would point to a table that is
        // gone.
        s.tables.clear();
        s.paras.for_each_mut([](doc::ParaFormat& p) { p.table.reset(); });
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// The index topics

void Importer::index_topics_of(const El& element, const std::vector<std::string>& path) {
    // The first pass records the full path of each topic, such as {"Fruit", "Apple"}. It has to
    // finish before references are resolved, because one may name a topic that comes later.
    for (const El* topic : element.find_all("Topic")) {
        std::vector<std::string> own = path;
        own.emplace_back(topic->get("Name").value_or(""));
        if (const auto self = topic->get("Self")) topic_paths[std::string(*self)] = own;
        index_topics_of(*topic, own);
    }
    // Only the outermost call has an empty path, so the second pass runs once, over the whole
    // tree.
    if (!path.empty()) return;

    // The see and see-also references, in the order of a walk that meets a topic's siblings
    // before its subtopics, the last sibling's subtopics first.
    std::vector<std::pair<const El*, std::vector<std::string>>> stack;
    stack.emplace_back(&element, std::vector<std::string>{});
    while (!stack.empty()) {
        // Moved out before the pop, which destroys the entry on the stack.
        auto [el, at] = std::move(stack.back());
        stack.pop_back();
        for (const El* topic : el->find_all("Topic")) {
            std::vector<std::string> own = at;
            own.emplace_back(topic->get("Name").value_or(""));
            for (const El* xref : topic->find_all("CrossReference")) {
                // The path is joined for display, as in "Fruit: Apple". An unknown topic leaves
                // the target empty, and the reference is still added.
                std::string target;
                if (const auto ref = xref->get("ReferencedTopic"))
                    if (const auto it = topic_paths.find(std::string(*ref)); it != topic_paths.end())
                        for (std::size_t i = 0; i < it->second.size(); ++i) target += (i ? ": " : "") + it->second[i];
                const std::string_view type = xref->get("CrossReferenceType").value_or("");
                doc::IndexRef r;
                r.topics = own;
                // Every type other than the two see-also ones, a missing one included, is taken as
                // a plain see.
                r.range = type == "SeeAlso" || type == "SeeAlsoHerein" ? doc::IndexRange::see_also(std::move(target))
                                                                       : doc::IndexRange::see(std::move(target));
                // These references belong to no place in a story's text, so the importer holds
                // them itself.
                pending_index_refs.push_back(std::move(r));
            }
            // Pushed after its references are made, since own is moved away here. For topics A
            // with A1 and B with B1 the order is A, B, B1, A1.
            stack.emplace_back(topic, std::move(own));
        }
    }
}

}  // namespace brivane::idml::import_
