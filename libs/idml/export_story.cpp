// Story text as IDML: paragraph ranges holding character ranges holding content, with the
// special characters, breaks and tables of the text, and the footnotes, endnote references, text
// anchors, cross-references, index markers and anchored objects its marks stand for.
//
// Each piece (the part of one paragraph inside one run) is written on one working state: the
// text read since the last flush, the nodes of the `Content` being built, the children of the
// `CharacterStyleRange` being built and the finished elements of the piece. Only flush text,
// flush content and close range move things from one to the next, so the order of text,
// instructions and elements is the reading order. Runs are never merged: two neighbouring runs
// of equal format give two ranges.

#include "idml/export.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <string>
#include <variant>

#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "idml/names.h"
#include "json/utf8.h"

namespace brivane::idml::export_ {

namespace {

constexpr char32_t STORY_FIRST_SPECIAL = 0xE000;
constexpr char32_t STORY_LAST_SPECIAL = 0xE010;
// A text variable's mark: U+E100 plus its position in the document's list.
constexpr char32_t VARIABLE_MARK_FIRST = 0xE100;
constexpr char32_t VARIABLE_MARK_LAST = 0xE1FF;

constexpr std::array<std::string_view, 9> ANCHOR_POINT_WORDS{
    "TopLeftAnchor",     "TopCenterAnchor",  "TopRightAnchor",     "LeftCenterAnchor",  "CenterAnchor",
    "RightCenterAnchor", "BottomLeftAnchor", "BottomCenterAnchor", "BottomRightAnchor",
};
constexpr std::array<std::string_view, 5> ANCHOR_X_REFERENCE_WORDS{"AnchorLocation", "TextFrame", "ColumnEdge",
                                                                   "PageMargins", "PageEdge"};
constexpr std::array<std::string_view, 5> ANCHOR_Y_REFERENCE_WORDS{"LineBaseline", "TextFrame", "ColumnEdge",
                                                                   "PageMargins", "PageEdge"};
constexpr std::array<std::string_view, 3> ANCHOR_H_ALIGN_WORDS{"LeftAlign", "CenterAlign", "RightAlign"};
constexpr std::array<std::string_view, 3> ANCHOR_V_ALIGN_WORDS{"TopAlign", "CenterAlign", "BottomAlign"};

// The positions of the marks of the six kinds that stand for side-list entries, so that the
// entry of a mark (the marks of its kind before it) is found without counting the text again.
class StoryMarks {
public:
    explicit StoryMarks(std::string_view text) {
        for (std::size_t at = text.find('\xEE'); at != std::string_view::npos; at = text.find('\xEE', at + 1)) {
            std::size_t i = at;
            const char32_t c = json::utf8::next(text, i);
            if (c >= doc::FOOTNOTE_MARK && c <= doc::ENDNOTE_MARK) at_[c - doc::FOOTNOTE_MARK].push_back(at);
        }
    }
    // The number of marks `mark` (U+E00A to U+E00F) before byte `pos`.
    std::size_t before(char32_t mark, std::size_t pos) const {
        const std::vector<std::size_t>& list = at_[mark - doc::FOOTNOTE_MARK];
        return static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), pos) - list.begin());
    }

private:
    std::array<std::vector<std::size_t>, 6> at_;
};

// The working state of one piece.
struct StoryPiece {
    const doc::CharFormat& format;
    std::string text;           // characters read since the last flush
    std::vector<Node> content;  // the nodes of the `Content` being built
    std::vector<Node> range;    // the children of the `CharacterStyleRange` being built
    std::vector<El> elements;   // finished elements, for the paragraph's range

    void flush_text() {
        if (text.empty()) return;
        content.emplace_back(Node::Text{std::move(text)});
        text.clear();
    }
    void flush_content() {
        if (content.empty()) return;
        El c("Content");
        c.children = std::move(content);
        content.clear();
        range.emplace_back(std::move(c));
    }
    void close_range(Ex& ex) {
        if (range.empty()) return;
        El r = ex.csr_el(format);
        std::move(range.begin(), range.end(), std::back_inserter(r.children));
        range.clear();
        elements.push_back(std::move(r));
    }
};

// Everything the writing of one story's pieces shares.
struct StoryWalk {
    Ex& ex;
    const doc::Story& story;
    std::string_view text;  // a copy of the story's text
    const StoryMarks& marks;
};

// Puts the footnote number marker (the "ACE" 4 instruction and the separator) at the start of
// the note's first character range: into its first `Content`, or a new one ahead of everything.
void put_note_marker(El& note, const std::string& separator) {
    if (note.children.empty()) return;
    auto* para = std::get_if<El>(&note.children.front().value);
    if (!para) return;
    El* range = nullptr;
    for (Node& n : para->children)
        if (auto* e = std::get_if<El>(&n.value); e && e->name == "CharacterStyleRange") {
            range = e;
            break;
        }
    if (!range) return;
    const std::array<Node, 2> marker{Node(Node::Pi{"ACE", "4"}), Node(Node::Text{separator})};
    for (Node& n : range->children)
        if (auto* e = std::get_if<El>(&n.value); e && e->name == "Content") {
            e->children.insert(e->children.begin(), marker.begin(), marker.end());
            return;
        }
    El content("Content");
    content.children.assign(marker.begin(), marker.end());
    range->children.insert(range->children.begin(), Node(std::move(content)));
}

void footnote_ref(StoryWalk& w, StoryPiece& p, std::size_t pos) {
    p.flush_text();
    p.flush_content();
    p.close_range(w.ex);
    const std::size_t k = w.marks.before(doc::FOOTNOTE_MARK, pos);
    if (k >= w.story.notes.size() || !w.story.notes[k]) return;
    const doc::FootnoteOptions& options = w.ex.doc->footnoteOptions;
    El ref = w.ex.csr_el(p.format);
    if (options.refPosition != doc::Position::Normal) ref.set("Position", position_word(options.refPosition));
    El note("Footnote");
    for (El& para : w.ex.story_paras(w.story.notes[k]->text)) note.children.emplace_back(std::move(para));
    put_note_marker(note, options.separator);
    ref.children.emplace_back(std::move(note));
    p.elements.push_back(std::move(ref));
}

// An endnote's reference: an `Endnote` naming the `EndnoteRange` of the endnote story that holds
// its text (`Ex::endnote_story_paras`). A mark without its endnote, or in a text nested in a cell
// or note (which no endnote story shows), is dropped without splitting the text around it.
void endnote_ref(StoryWalk& w, StoryPiece& p, std::size_t pos) {
    const std::size_t k = w.marks.before(doc::ENDNOTE_MARK, pos);
    if (k >= w.story.endnotes.size() || !w.story.endnotes[k] || w.ex.doc->story(w.story.id) != &w.story) return;
    p.flush_text();
    p.flush_content();
    p.close_range(w.ex);
    El ref = w.ex.csr_el(p.format);
    El note("Endnote");
    note.set("Self", endnote_self(w.story.id.value, w.story.endnotes[k]->id));
    note.set("EndnoteTextRange", endnote_range_self(w.story.id.value, w.story.endnotes[k]->id));
    ref.children.emplace_back(std::move(note));
    p.elements.push_back(std::move(ref));
}

void text_anchor(StoryWalk& w, StoryPiece& p, std::size_t pos) {
    p.flush_text();
    p.flush_content();
    const std::size_t k = w.marks.before(doc::ANCHOR_MARK, pos);
    if (k >= w.story.anchors.size() || !w.story.anchors[k]) return;
    const doc::TextAnchor& anchor = *w.story.anchors[k];
    El e("HyperlinkTextDestination");
    e.set("Self", "HyperlinkTextDestination/a" + std::to_string(anchor.id));
    e.set("Name", anchor.name);
    e.set("Hidden", "false");
    e.set("DestinationUniqueKey", std::to_string(anchor.id & 0xFFFFFFFFu));
    p.range.emplace_back(std::move(e));
}

void xref_source(StoryWalk& w, StoryPiece& p, std::size_t pos) {
    p.flush_text();
    p.flush_content();
    p.close_range(w.ex);
    const std::size_t k = w.marks.before(doc::XREF_MARK, pos);
    if (k >= w.story.xrefs.size() || !w.story.xrefs[k]) return;
    const doc::CrossRef& xref = *w.story.xrefs[k];
    const std::string self = uid(w.ex.next_id());

    const std::vector<doc::XrefFormat>& formats = w.ex.doc->xrefFormats;
    const auto format =
        std::find_if(formats.begin(), formats.end(), [&](const doc::XrefFormat& f) { return f.name == xref.format; });
    const std::string applied = format != formats.end()
                                    ? "CrossReferenceFormat/f" + std::to_string(format - formats.begin())
                                    : std::string("n");
    std::string shown = "??";
    if (std::optional<doc::XrefValues> values = w.ex.doc->xref_values(xref.target)) {
        values->page_num = "?";
        shown = doc::xref::expand(format != formats.end() ? format->definition : "<fullPara />", *values);
    }

    El range = w.ex.csr_el(p.format);
    El content("Content");
    content.children.emplace_back(Node::Text{std::move(shown)});
    range.children.emplace_back(std::move(content));
    El source("CrossReferenceSource");
    source.set("Self", self);
    source.set("AppliedFormat", applied);
    source.set("Name", "Cross-Reference " + std::to_string(w.ex.xref_sources.size() + 1));
    source.set("Hidden", "false");
    source.children.emplace_back(std::move(range));
    p.elements.push_back(std::move(source));
    w.ex.xref_sources.emplace_back(self, xref.target);
}

void index_marker(StoryWalk& w, StoryPiece& p, std::size_t pos) {
    using Kind = doc::IndexRange::Kind;
    p.flush_text();
    p.flush_content();
    const std::size_t k = w.marks.before(doc::INDEX_MARK, pos);
    if (k >= w.story.indexRefs.size() || !w.story.indexRefs[k] || w.story.indexRefs[k]->topics.empty()) return;
    const doc::IndexRef& ref = *w.story.indexRefs[k];
    for (std::size_t n = 1; n <= ref.topics.size(); ++n)
        w.ex.index_topics.emplace(ref.topics.begin(), ref.topics.begin() + static_cast<std::ptrdiff_t>(n));
    const Kind kind = ref.range.kind;
    if (kind == Kind::See || kind == Kind::SeeAlso)
        w.ex.index_xrefs.push_back({ref.topics, kind == Kind::See ? "See" : "SeeAlso", ref.range.topic});
    if (kind == Kind::See) return;

    std::string_view type = "CurrentPage";
    if (kind == Kind::ToEndOfStory) type = "ToEndOfStory";
    else if (kind == Kind::NextParagraphs) type = "ForNextNParagraphs";
    else if (kind == Kind::SuppressPageRange) type = "SuppressPageNumbers";
    El e("PageReference");
    e.set("Self", uid(w.ex.next_id()));
    e.set("PageReferenceType", type);
    e.set("ReferencedTopic", topic_self(ref.topics));
    e.set("Id", std::to_string(k + 1));
    if (kind == Kind::NextParagraphs) e.set("PageReferenceLimit", ref.range.paragraphs);
    p.range.emplace_back(std::move(e));
}

El anchored_setting(const doc::AnchorPosition& position) {
    using P = doc::AnchorPosition;
    El e("AnchoredObjectSetting");
    if (const auto* in = std::get_if<P::Inline>(&position.value)) {
        e.set("AnchoredPosition", "InlinePosition");
        e.set("AnchorYoffset", names::num(in->y_offset));
    } else if (const auto* above = std::get_if<P::AboveLine>(&position.value)) {
        e.set("AnchoredPosition", "AboveLine");
        e.set("HorizontalAlignment", word(ANCHOR_H_ALIGN_WORDS, above->align));
        e.set("AnchorSpaceAbove", names::num(above->space_before));
        e.set("AnchorYoffset", names::num(above->space_after));
    } else if (const auto* custom = std::get_if<P::Custom>(&position.value)) {
        e.set("AnchoredPosition", "Anchored");
        e.set("AnchorPoint", word(ANCHOR_POINT_WORDS, custom->object_point));
        e.set("HorizontalReferencePoint", word(ANCHOR_X_REFERENCE_WORDS, custom->x_relative));
        e.set("VerticalReferencePoint", word(ANCHOR_Y_REFERENCE_WORDS, custom->y_relative));
        e.set("HorizontalAlignment", ANCHOR_H_ALIGN_WORDS[custom->ref_point % 3]);
        e.set("VerticalAlignment", ANCHOR_V_ALIGN_WORDS[std::min(custom->ref_point / 3, 2)]);
        e.set("AnchorXoffset", names::num(custom->x_offset));
        e.set("AnchorYoffset", names::num(custom->y_offset));
        e.set("PinPosition", bool_s(custom->keep_within_column));
    }
    return e;
}

void anchored_object(StoryWalk& w, StoryPiece& p, std::size_t pos) {
    p.flush_text();
    p.flush_content();
    const std::size_t k = w.marks.before(doc::OBJECT_MARK, pos);
    if (k >= w.story.objects.size() || !w.story.objects[k]) return;
    const doc::AnchoredObject& object = *w.story.objects[k];
    El e = w.ex.item_el(object.item, object.item.xf);
    e.children.emplace_back(anchored_setting(object.position));
    p.range.emplace_back(std::move(e));
}

// The elements of one piece [start, end) of paragraph `para`, in format `format`.
// A text variable's mark as the instance of the variable it names, showing the text it has
// without a page; a mark past the document's list is dropped and said.
void text_variable(StoryWalk& w, StoryPiece& p, std::size_t index) {
    const doc::Document& d = *w.ex.doc;
    if (index >= d.textVariables.size()) {
        if (std::ranges::find(w.ex.notes, std::string("text variables the document does not define were left out")) ==
            w.ex.notes.end())
            w.ex.notes.emplace_back("text variables the document does not define were left out");
        return;
    }
    p.flush_text();
    p.flush_content();
    const doc::TextVariable& v = d.textVariables[index];
    El e("TextVariableInstance");
    e.set("Self", uid(w.ex.next_id()));
    e.set("Name", v.name);
    e.set("ResultText", d.variable_value(index, std::nullopt).value_or(""));
    e.set("AssociatedTextVariable", "dTextVariablen" + esc_id(v.name));
    p.range.emplace_back(std::move(e));
}

std::vector<El> piece_elements(StoryWalk& w, std::size_t para, std::size_t start, std::size_t end,
                               const doc::CharFormat& format, bool closes_paragraph) {
    StoryPiece p{format, {}, {}, {}, {}};
    const auto instruction = [&](const char* code) {
        p.flush_text();
        p.content.emplace_back(Node::Pi{"ACE", code});
    };
    const auto frame_break = [&](std::string_view type) {
        p.flush_text();
        p.flush_content();
        p.close_range(w.ex);
        El r = w.ex.csr_el(format);
        r.set("ParagraphBreakType", type);
        r.children.emplace_back(El("Br"));
        p.elements.push_back(std::move(r));
    };
    for (std::size_t i = start; i < end;) {
        const std::size_t pos = i;
        const char32_t c = json::utf8::next_or_replacement(w.text.substr(0, end), i);
        if (c >= VARIABLE_MARK_FIRST && c <= VARIABLE_MARK_LAST) {
            text_variable(w, p, c - VARIABLE_MARK_FIRST);
            continue;
        }
        if (c < STORY_FIRST_SPECIAL || c > STORY_LAST_SPECIAL) {
            if (c == json::utf8::REPLACEMENT) json::utf8::append(p.text, c);
            else p.text.append(w.text.substr(pos, i - pos));
            continue;
        }
        switch (c) {
            case 0xE000:
            case 0xE007:
            case 0xE008: instruction("18"); break;
            case 0xE001: instruction("19"); break;
            case 0xE005: instruction("7"); break;
            case 0xE006: instruction("8"); break;
            case 0xE002: frame_break("NextColumn"); break;
            case 0xE003: frame_break("NextFrame"); break;
            case 0xE004: frame_break("NextPage"); break;
            case doc::TABLE_MARK: {
                p.flush_text();
                p.flush_content();
                if (para >= w.story.paras.size() || !w.story.paras[para].table) break;
                const auto table = w.story.tables.find(*w.story.paras[para].table);
                if (table != w.story.tables.end() && table->second) p.range.emplace_back(w.ex.table_el(*table->second));
                break;
            }
            case doc::FOOTNOTE_MARK: footnote_ref(w, p, pos); break;
            case doc::ANCHOR_MARK: text_anchor(w, p, pos); break;
            case doc::XREF_MARK: xref_source(w, p, pos); break;
            case doc::INDEX_MARK: index_marker(w, p, pos); break;
            case doc::OBJECT_MARK: anchored_object(w, p, pos); break;
            case doc::ENDNOTE_MARK: endnote_ref(w, p, pos); break;
            default: break;  // editorial-note marks: nothing, the text runs on
        }
    }
    p.flush_text();
    p.flush_content();
    if (closes_paragraph) p.range.emplace_back(El("Br"));
    if (!p.range.empty() || p.elements.empty()) {
        El r = w.ex.csr_el(format);
        std::move(p.range.begin(), p.range.end(), std::back_inserter(r.children));
        p.elements.push_back(std::move(r));
    }
    return std::move(p.elements);
}

// A run as a byte range, its end not clamped to the text.
struct StoryRun {
    std::size_t start = 0;
    std::size_t end = 0;
    const doc::CharFormat* format = nullptr;
};

}  // namespace

std::string endnote_self(std::uint64_t story, std::uint64_t id) { return uid(story) + "en" + std::to_string(id); }
std::string endnote_range_self(std::uint64_t story, std::uint64_t id) { return uid(story) + "er" + std::to_string(id); }

std::vector<El> Ex::endnote_story_paras() {
    // A paragraph ends where its range's last character range gets a `Br`.
    const auto end_paragraph = [](std::vector<El>& paras) {
        if (paras.empty()) return;
        for (auto n = paras.back().children.rbegin(); n != paras.back().children.rend(); ++n)
            if (auto* range = std::get_if<El>(&n->value); range && range->name == "CharacterStyleRange") {
                range->children.emplace_back(El("Br"));
                return;
            }
    };
    const doc::EndnoteOptions& options = *doc->endnoteOptions;
    std::vector<El> out;
    if (!options.heading.empty()) {
        doc::ParaFormat heading;
        heading.style = options.headingStyle;
        out = story_paras(doc::Story::with_text(doc::StoryId{}, options.heading, heading));
    }
    doc::ParaFormat text;
    text.style = options.paraStyle;
    for (const doc::Story* story : doc->endnote_order())
        for (const auto& note : story->endnotes) {
            if (!note) continue;
            end_paragraph(out);
            El range("EndnoteRange");
            range.set("Self", endnote_range_self(story->id.value, note->id));
            range.set("SourceEndnote", endnote_self(story->id.value, note->id));
            std::vector<El> paras = story_paras(note->text);
            if (paras.empty()) paras = story_paras(doc::Story::with_text(doc::StoryId{}, "", text));
            for (El& para : paras) range.children.emplace_back(std::move(para));
            put_note_marker(range, options.separator);
            out.push_back(std::move(range));
        }
    return out;
}

El Ex::csr_el(const doc::CharFormat& format) {
    El e("CharacterStyleRange");
    e.set("AppliedCharacterStyle", format.style.empty() || format.style == "[None]"
                                       ? std::string("CharacterStyle/$ID/[No character style]")
                                       : names::style_self("CharacterStyle", names::CHARACTER_STYLES, format.style));
    std::vector<Node> props;
    char_attrs(e, props, *format.over);
    return with_props(std::move(e), std::move(props));
}

std::vector<El> Ex::story_paras(const doc::Story& story) {
    const std::string text = story.text.str();
    const StoryMarks marks(text);
    StoryWalk walk{*this, story, text, marks};

    std::vector<StoryRun> runs;
    runs.reserve(story.chars.size());
    std::size_t offset = 0;
    for (const doc::CharRun& run : story.chars) {
        const std::size_t end = run.len > std::numeric_limits<std::size_t>::max() - offset
                                    ? std::numeric_limits<std::size_t>::max()
                                    : offset + run.len;
        runs.push_back({offset, end, &run.format});
        offset = end;
    }

    const std::vector<doc::ByteRange> ranges = story.para_ranges();
    std::vector<El> out;
    out.reserve(ranges.size());
    std::size_t first_run = 0;  // the first run ending at or after the paragraph's start
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [start, end] = ranges[i];
        const doc::ParaFormat format = i < story.paras.size() ? story.paras[i] : doc::ParaFormat::default_();
        El para("ParagraphStyleRange");
        para.set("AppliedParagraphStyle", names::style_self("ParagraphStyle", names::PARAGRAPH_STYLES, format.style));
        std::vector<Node> props;
        para_attrs(para, props, *format.para);
        char_attrs(para, props, *format.chars);
        para = with_props(std::move(para), std::move(props));

        while (first_run < runs.size() && runs[first_run].end < start) ++first_run;
        std::vector<StoryRun> pieces;
        for (std::size_t r = first_run; r < runs.size() && runs[r].start < end; ++r) {
            const std::size_t s = std::max(start, runs[r].start);
            const std::size_t e = std::min(end, runs[r].end);
            if (s < e) pieces.push_back({s, e, runs[r].format});
        }
        if (pieces.empty()) {
            const doc::CharFormat* empty = runs.empty() ? &doc::NO_FORMAT() : runs.back().format;
            for (std::size_t r = first_run; r < runs.size(); ++r)
                if (start < runs[r].end || (runs[r].start < start && runs[r].end == start)) {
                    empty = runs[r].format;
                    break;
                }
            pieces.push_back({start, start, empty});
        }

        const bool last_para = i + 1 == ranges.size();
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            const bool closes = j + 1 == pieces.size() && !last_para;
            for (El& e : piece_elements(walk, i, pieces[j].start, pieces[j].end, *pieces[j].format, closes))
                para.children.emplace_back(std::move(e));
        }
        out.push_back(std::move(para));
    }
    return out;
}

}  // namespace brivane::idml::export_
