/*
 * Turns a story into plain text, or a document's story into RTF, by walking its paragraphs and
 * runs and replacing the private-use characters that stand for page numbers, tables and notes.
 * Plain text is one pass over the characters. RTF goes through a writer that first resolves styles
 * and drops hidden runs, then writes paragraphs, with notes and table cells calling back into the
 * same story routine. The fonts and lists met on the way are numbered in writer state, so the body
 * has to be written before the header tables that define those numbers. What RTF output cannot
 * carry is counted during the walk and turned into warnings after it.
 */
#include "textimport/export.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/notes.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "json/utf8.h"

namespace brivane::textimport::export_ {

namespace utf8 = json::utf8;

namespace {

// Lies inside the range that is_side_mark accepts, so every loop must test for it before that
// catch-all or the table would vanish.
constexpr char32_t TABLE_ANCHOR = 0xE009;
constexpr char32_t LINE_SEPARATOR = 0x2028;

bool is_page_number(char32_t c) { return c == 0xE000 || c == 0xE007 || c == 0xE008; }
bool is_side_mark(char32_t c) { return c >= 0xE000 && c <= 0xE0FF; }

// The rows of the table anchored in paragraph `p`, when its format names a stored table.
const doc::Table* anchored_table(const doc::Story& story, std::size_t p) {
    // A story may hold fewer paragraph formats than paragraphs; a paragraph without one has no
    // table. The id can also name no table, or an empty entry, and both give null.
    if (p >= story.paras.size() || !story.paras[p].table) return nullptr;
    const auto it = story.tables.find(*story.paras[p].table);
    return it == story.tables.end() || !it->second ? nullptr : it->second.get();
}

std::string join(const std::vector<std::string>& rows, std::string_view sep) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) out += sep;
        out += rows[r];
    }
    return out;
}

// Points to a signed whole number of `unit`s, halves away from zero.
long long whole(double points, double unit) {
    // The unit is 20 for twips and 2 for half-points: an indent of 12.5 points gives 250, a size
    // of 10.5 points gives 21.
    const double v = std::round(points * unit);
    // Written as a negated comparison so that NaN ends here too instead of reaching the cast,
    // which is undefined for it. Half the limit leaves room for the additions made on column
    // boundaries.
    if (!(v > -9.0e18)) return std::numeric_limits<long long>::min() / 2;
    if (!(v < 9.0e18)) return std::numeric_limits<long long>::max() / 2;
    return static_cast<long long>(v);
}

void escape(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = utf8::next_or_replacement(text, i);
        // These three are RTF syntax; unescaped, text holding a brace would open or close a group.
        if (c == '\\' || c == '{' || c == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\t') {
            // The space ends the control word and is swallowed by the reader. Without it a
            // following "a" would be read as the word "\taba".
            out += "\\tab ";
        } else if (c == LINE_SEPARATOR) {
            out += "\\line ";
        } else if (c > 0x7F) {
            std::string one;
            utf8::append(one, c);
            for (char16_t unit : utf8::to_utf16(one))
                fmt::format_to(std::back_inserter(out), "\\u{}?", static_cast<int16_t>(unit));
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

// Deleted text is hidden whatever its conditions. Conditional text is hidden only when all its
// conditions are: with one hidden and one visible condition it is written.
bool hidden(const doc::Document& document, const doc::CharProps& props) {
    if (props.change == doc::ChangeMark::Deleted) return true;
    if (props.conditions.empty() || document.conditions.empty()) return false;
    for (const auto& name : props.conditions) {
        const auto it = std::find_if(document.conditions.begin(), document.conditions.end(),
                                     [&](const doc::Condition& c) { return c.name == name; });
        // A name the document does not define counts as visible, so text is not lost through an
        // unknown condition.
        if (it == document.conditions.end() || it->visible) return false;
    }
    return true;
}

std::string_view align_word(doc::Align a) {
    switch (a) {
        case doc::Align::Left: return "\\ql";
        case doc::Align::Center: return "\\qc";
        case doc::Align::Right: return "\\qr";
        // Every alignment other than the three above is written as justified.
        default: return "\\qj";
    }
}

// A piece of one run inside one paragraph: byte offsets into the whole story's text, end
// exclusive, with the formatting already resolved.
struct RunOut {
    std::size_t start, end;
    doc::CharProps props;
};
// A paragraph ready to write. Its runs are the visible ones only; `chars` is the paragraph's own
// character formatting, which serves when no run is left.
struct ParaOut {
    doc::ParaProps para;
    doc::CharProps chars;
    std::vector<RunOut> runs;
    // Position among the story's paragraphs, needed to find the table anchored there.
    std::size_t index;
};

}  // namespace

std::vector<std::string> table_text(const doc::Table& table) {
    std::vector<std::string> rows;
    const std::size_t cols = table.columns.size();
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < cols; ++c) {
            if (c > 0) row.push_back('\t');
            // Cells are stored row by row. The tab is already out when a slot past the end is
            // skipped, so each row keeps its column count: 3 columns and 4 cells give a second row
            // of one text and two tabs.
            const std::size_t k = r * cols + c;
            if (k >= table.cells.size()) continue;
            for (char ch : table.cells[k].text->text) row.push_back(ch == '\n' ? ' ' : ch);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Collects the deleted byte ranges first, then copies the text around them. The ranges come out in
// ascending order, so one index that only moves forward is enough to test each character.
std::string plain_text(const doc::Story& story) {
    std::vector<doc::ByteRange> deleted;
    std::size_t at = 0;
    for (const auto& run : story.chars) {
        // Looks at the run's own overrides, without resolving styles.
        const doc::CharAttrs& over = *run.format.over;
        if (over.change && *over.change == doc::ChangeMark::Deleted) deleted.push_back({at, at + run.len});
        at += run.len;
    }
    std::size_t d = 0;  // the first deleted range that may still hold a position
    std::string out;
    const auto ranges = story.para_ranges();
    const std::string text = story.text.str();
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        if (p > 0) out += "\r\n";
        for (std::size_t i = ranges[p].start; i < ranges[p].end;) {
            const std::size_t start = i;
            // Decoding serves to classify the character and to move `i` past it; ordinary text is
            // copied below from its original bytes.
            const char32_t c = utf8::next_or_replacement(text, i);
            while (d < deleted.size() && deleted[d].end <= start) ++d;
            if (d < deleted.size() && deleted[d].start <= start) continue;
            // Page numbers and table anchors are themselves side marks, so they must be handled
            // before the last branch, which drops the rest of that range.
            if (is_page_number(c)) out.push_back('#');
            else if (c == LINE_SEPARATOR) out.push_back('\n');
            else if (c == TABLE_ANCHOR) {
                if (const doc::Table* t = anchored_table(story, p)) out += join(table_text(*t), "\r\n");
            } else if (!is_side_mark(c)) out.append(text, start, i - start);
        }
    }
    return out;
}

// For callers with no use for warnings: they are gathered as usual and dropped.
std::string rtf(const doc::Document& document, const doc::Story& story) {
    std::vector<std::string> unused;
    return rtf(document, story, unused);
}

namespace {

// The RTF list levels of the story's list paragraphs. The paragraph attributes have no level:
// a list name ending in ".1" to ".9" (as the text importers name the levels of a file's list)
// is that level of the list named by the rest, any other name level 1 of its own list.
struct RtfLists {
    // What must agree for paragraphs to share a list level. The default value also stands in for
    // levels no paragraph uses.
    struct Level {
        doc::ListType type = doc::ListType::None;
        std::string bullet;
        doc::NumberStyle style = doc::NumberStyle::Arabic;
        std::string separator;
        std::uint32_t start = 1;
        bool operator==(const Level&) const = default;
    };
    // Several entries may have the same base, when paragraphs of one name disagree on how a level
    // looks.
    struct List {
        std::string base;
        std::optional<Level> levels[9];
    };
    // Entry n is written as \ls and \listid n + 1. Entries are only appended, since numbers
    // already written into the body refer to them.
    std::vector<List> lists;

    // The list (from 1) and level (from 0) of a list paragraph, defined by its first paragraph.
    std::pair<std::size_t, std::size_t> place(const doc::ParaProps& pp) {
        std::string base = pp.listName;
        std::size_t level = 0;
        // "Steps.3" becomes base "Steps" and level 2; "Steps.0" has no level digit and stays
        // whole, at level 0.
        if (base.size() >= 2 && base[base.size() - 2] == '.' && base.back() >= '1' && base.back() <= '9') {
            level = static_cast<std::size_t>(base.back() - '1');
            base.resize(base.size() - 2);
        }
        // The bullet is kept for bullet lists only, so that a leftover bullet character on
        // numbered paragraphs does not split their list.
        Level want{.type = pp.listType,
                   .bullet = pp.listType == doc::ListType::Bullets ? pp.bulletChar : std::string(),
                   .style = pp.numberStyle,
                   .separator = pp.listSeparator,
                   .start = pp.startAt.value_or(1)};
        // Tries each list of this base in turn: a free level is taken, an equal one shared, and a
        // conflicting one passed over. If "Steps.1" is first Arabic and later lower Roman, the
        // second look gets a list of its own.
        for (std::size_t n = 0; n < lists.size(); ++n) {
            if (lists[n].base != base) continue;
            std::optional<Level>& have = lists[n].levels[level];
            if (!have) have = want;
            Level same = want;
            // A different start alone does not make a new list; open_para counts it as a restart
            // instead.
            same.start = have->start;
            if (*have == same) return {n + 1, level};
        }
        List list{.base = std::move(base), .levels = {}};
        list.levels[level] = std::move(want);
        lists.push_back(std::move(list));
        return {lists.size(), level};
    }
};

// The results are RTF's \levelnfc codes. write_list_table also tests for 23 to choose the bullet
// form, and numbering with symbols falls to 0, plain decimal.
int level_format(const RtfLists::Level& level) {
    if (level.type == doc::ListType::Bullets) return 23;
    switch (level.style) {
        case doc::NumberStyle::UpperRoman: return 1;
        case doc::NumberStyle::LowerRoman: return 2;
        case doc::NumberStyle::UpperLetters: return 3;
        case doc::NumberStyle::LowerLetters: return 4;
        case doc::NumberStyle::ArabicLeadingZero: return 22;
        default: return 0;
    }
}

// Holds the state of one document: fonts, lists and counters build up over the body, its notes and
// its cells, so an instance serves for one call of document().
class RtfWriter {
public:
    // Keeps references to all its arguments, which must outlive it, and dereferences the
    // document's styles, which must be set.
    RtfWriter(const doc::Document& document, std::vector<std::string>& warnings)
        : document_(document), styles_(*document.styles), warnings_(warnings) {}

    std::string document(const doc::Story& story) {
        // Written first into its own string because the font and list tables, which come earlier
        // in the file, are known only after the walk.
        std::string body;
        write_story(story, body, Where::Body);
        report();
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
        for (std::size_t n = 0; n < fonts_.size(); ++n) {
            fmt::format_to(std::back_inserter(out), "{{\\f{}\\fnil ", n);
            escape(out, fonts_[n]);
            out += ";}";
        }
        out += "}\n";
        write_list_table(out);
        out += body;
        out.push_back('}');
        return out;
    }

private:
    enum class Where : std::uint8_t { Body, Note, Cell };

    const doc::Document& document_;
    const doc::Styles& styles_;
    std::vector<std::string>& warnings_;
    std::vector<std::string> fonts_;
    RtfLists lists_;
    std::size_t nested_ = 0, restarts_ = 0, symbols_ = 0;
    std::size_t depth_ = 0;  // tables being written, one inside the other

    // Returns the number used with \f, adding the family at its first use. The first family met
    // becomes font 0, which \deff0 names as the default.
    std::size_t font(const std::string& family) {
        const auto it = std::find(fonts_.begin(), fonts_.end(), family);
        if (it != fonts_.end()) return static_cast<std::size_t>(it - fonts_.begin());
        fonts_.push_back(family);
        return fonts_.size() - 1;
    }

    // Cuts the story's runs at paragraph borders and resolves their formatting. A run over bytes 0
    // to 8 gives a paragraph at 6 to 10 the piece 6 to 8.
    std::vector<ParaOut> paragraphs(const doc::Story& story) const {
        const auto ranges = story.para_ranges();
        std::vector<ParaOut> paras;
        for (std::size_t p = 0; p < ranges.size(); ++p) {
            const doc::ParaFormat format = p < story.paras.size() ? story.paras[p] : doc::ParaFormat::default_();
            doc::ResolvedPara resolved = styles_.resolve_para(format);
            ParaOut out{.para = std::move(resolved.para), .chars = std::move(resolved.chars), .runs = {}, .index = p};
            std::size_t at = 0;
            for (const auto& run : story.chars) {
                const std::size_t start = std::max(at, ranges[p].start);
                const std::size_t end = std::min(at + run.len, ranges[p].end);
                at += run.len;
                // A run wholly before or after the paragraph ends up with its start at or past its
                // end.
                if (start >= end) continue;
                doc::CharProps props = styles_.resolve_char(out.chars, run.format);
                // A note mark in a hidden run goes with its note. Later marks still find theirs,
                // because write_runs looks notes up by position in the whole story rather than by
                // counting what it wrote.
                if (hidden(document_, props)) continue;
                out.runs.push_back(RunOut{.start = start, .end = end, .props = std::move(props)});
            }
            paras.push_back(std::move(out));
        }
        return paras;
    }

    // The story's paragraphs: in the body each ends with "\par"; in a note they are separated
    // by "\par"; in a cell the last ends with "\cell".
    void write_story(const doc::Story& story, std::string& out, Where where) {
        const std::vector<ParaOut> paras = paragraphs(story);
        // A cell without paragraphs still needs its \cell, or the row would have fewer cells than
        // boundaries.
        if (paras.empty() && where == Where::Cell) out += "\\pard\\intbl\\cell\n";
        for (std::size_t k = 0; k < paras.size(); ++k) {
            const ParaOut& para = paras[k];
            const bool last = k + 1 == paras.size();
            const std::string_view end = where == Where::Cell   ? (last ? "\\cell\n" : "\\par\n")
                                         : where == Where::Note ? (last ? "" : "\\par ")
                                                                : "\\par\n";
            // A table written in RTF is rows of its own, not text of a paragraph.
            if (const doc::Table* t = anchored_table(story, para.index); t && depth_ == 0 && where != Where::Note) {
                // Buffered so that a paragraph holding nothing but the anchor does not leave an
                // empty line above the table. Other text of the paragraph, on either side of the
                // anchor, goes before the table.
                std::string text;
                const bool any = write_runs(story, para, text, true);
                if (any) {
                    open_para(para, where, out);
                    out += text;
                    out += "\\par\n";
                }
                write_table(*t, out);
                continue;
            }
            open_para(para, where, out);
            write_runs(story, para, out, false);
            out += end;
        }
    }

    void open_para(const ParaOut& para, Where where, std::string& out) {
        const doc::ParaProps& pp = para.para;
        // \pard resets the paragraph formatting, so every value is stated each time and nothing
        // carries over from the paragraph before. Lengths are in twips: 36 points give \li720.
        fmt::format_to(std::back_inserter(out), "\\pard{}{}\\li{}\\ri{}\\fi{}\\sb{}\\sa{}",
                       where == Where::Cell ? "\\intbl" : "", align_word(pp.align), whole(pp.leftIndent, 20),
                       whole(pp.rightIndent, 20), whole(pp.firstLineIndent, 20), whole(pp.spaceBefore, 20),
                       whole(pp.spaceAfter, 20));
        if (pp.listType != doc::ListType::None) {
            // May append to the lists, so the reference to the level is taken only afterwards.
            const auto [ls, level] = lists_.place(pp);
            const auto& defined = lists_.lists[ls - 1].levels[level];
            // With a level defined to start at 1, a later paragraph asking for 5 is counted; one
            // that names no start simply continues.
            if (pp.startAt && defined->start != *pp.startAt) ++restarts_;
            if (pp.listType == doc::ListType::Numbers && pp.numberStyle == doc::NumberStyle::Symbols) ++symbols_;
            fmt::format_to(std::back_inserter(out), "\\ls{}\\ilvl{}", ls, level);
        }
        // With no visible run to set them, font and size come from the paragraph, which keeps the
        // height of an empty line.
        if (para.runs.empty())
            fmt::format_to(std::back_inserter(out), "\\plain\\f{}\\fs{} ", font(para.chars.fontFamily),
                           whole(para.chars.size, 2));
    }

    // The paragraph's runs; with `skip_table`, without the table anchor. True when a run holds
    // text other than that anchor.
    bool write_runs(const doc::Story& story, const ParaOut& para, std::string& out, bool skip_table) {
        bool any = false;
        for (const RunOut& run : para.runs) {
            const doc::CharProps& c = run.props;
            // Each run is a group opened with \plain, so its formatting neither inherits from nor
            // leaks into its neighbours.
            std::string group = fmt::format("{{\\plain\\f{}\\fs{}", font(c.fontFamily), whole(c.size, 2));
            // Weight and slant are read from the face name, in any letter case: "Bold Italic"
            // yields both \b and \i.
            const std::string face = json::utf8::ascii_lower(c.fontStyle);
            const auto has = [&](std::string_view w) { return face.find(w) != std::string::npos; };
            if (has("bold") || has("black") || has("heavy") || has("semibold")) group += "\\b";
            if (has("italic") || has("oblique")) group += "\\i";
            if (c.underline) group += "\\ul";
            if (c.strikethrough) group += "\\strike";
            if (c.position == doc::Position::Superscript || c.position == doc::Position::OtSuperscript)
                group += "\\super";
            if (c.position == doc::Position::Subscript || c.position == doc::Position::OtSubscript) group += "\\sub";
            // Ends the last control word, so that the run's first letters are not read as part of
            // it.
            group.push_back(' ');
            const std::string run_text = story.text.substr(run.start, run.end - run.start);
            const std::string_view whole_text(run_text);
            // Two buffers: `written` is finished RTF, `text` is raw and still to be escaped.
            // Escaping them together would turn the control words into visible text.
            std::string written = std::move(group), text;
            for (std::size_t i = 0; i < whole_text.size();) {
                const std::size_t start = i;
                const char32_t ch = utf8::next_or_replacement(whole_text, i);
                if (ch == TABLE_ANCHOR && skip_table) continue;
                any = true;
                if (is_page_number(ch)) text.push_back('#');
                else if (ch == TABLE_ANCHOR) {
                    // Reached for a table in a cell or a note. Its rows are joined with U+2028,
                    // which escape() writes as \line, so they stay within the paragraph.
                    if (const doc::Table* t = anchored_table(story, para.index)) {
                        ++nested_;
                        text += join(table_text(*t), "\u2028");
                    }
                } else if (ch == doc::FOOTNOTE_MARK || ch == doc::ENDNOTE_MARK) {
                    const bool foot = ch == doc::FOOTNOTE_MARK;
                    const std::size_t n =
                        foot ? story.notes_before(run.start + start) : story.endnotes_before(run.start + start);
                    const auto& notes = foot ? story.notes : story.endnotes;
                    // A mark without a stored note writes nothing.
                    if (n >= notes.size() || !notes[n]) continue;
                    // The text before the mark must go out first, or the note would land ahead of
                    // it.
                    escape(written, text);
                    text.clear();
                    // \chftn is the automatic note number, written once in the text and again at
                    // the head of the note, whose group is closed after its story.
                    written += foot ? "{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn}"
                                    : "{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn}";
                    write_story(notes[n]->text, written, Where::Note);
                    written += "}";
                } else if (!is_side_mark(ch)) text.append(whole_text.substr(start, i - start));
            }
            escape(written, text);
            out += written;
            out.push_back('}');
        }
        return any;
    }

    // Rows of "\trowd", a boundary for each cell at the right of the columns it spans ("\clvmgf"
    // opening a merge downwards, "\clvmrg" continuing one), the cells' paragraphs, "\row". A table
    // in a cell is written as text in the cell (tabs between its cells, line breaks between its rows).
    void write_table(const doc::Table& table, std::string& out) {
        const std::size_t cols = table.columns.size();
        if (cols == 0 || table.rows.empty()) return;
        std::vector<long long> right(cols);
        double x = 0;
        for (std::size_t c = 0; c < cols; ++c) {
            // Widths are summed in points and only the sum is rounded, so errors do not add up:
            // three columns of 10.02 points end at 200, 401 and 601, not at 600. A negative width
            // counts as zero.
            x += std::max(table.columns[c].width, 0.0);
            // Keeps the boundaries strictly rising: two columns of zero width end at 1 and 2.
            right[c] = std::max<long long>(whole(x, 20), c == 0 ? 1 : right[c - 1] + 1);
        }
        const std::vector<doc::Slot> owners = table.owners();
        // The cell covering a slot, as row and column; a slot beyond the owners belongs to itself.
        const auto owner = [&](std::size_t r, std::size_t c) {
            const std::size_t k = r * cols + c;
            return k < owners.size() ? owners[k] : doc::Slot{r, c};
        };
        // Columns covered by a cell, at least one and never past the table's edge: a span of 5
        // from column 2 of 4 gives 2.
        const auto span = [&](doc::Slot o) {
            const std::size_t k = o.first * cols + o.second;
            const std::size_t s = k < table.cells.size() ? std::max<std::size_t>(table.cells[k].colSpan, 1) : 1;
            return std::min(s, cols - o.second);
        };
        // While this is raised, write_story leaves tables inside the cells to write_runs, which
        // writes them as text.
        ++depth_;
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            // Kept apart because a row's definitions must all precede its cell contents.
            std::string defs = "\\trowd";
            std::string cells;
            for (std::size_t c = 0; c < cols;) {
                const doc::Slot o = owner(r, c);
                // From the column where the owner starts, one step covers its whole span. In 3
                // columns with a first cell spanning 2, the row gets two boundaries, right[1] and
                // right[2], and two \cell.
                const std::size_t s = o.second == c ? span(o) : 1;
                const std::size_t k = o.first * cols + o.second;
                const bool own = o == doc::Slot{r, c};
                const bool down = own && k < table.cells.size() && table.cells[k].rowSpan > 1;
                // The slot belongs to a cell begun in a row above, in the same column, so it
                // continues that merge.
                if (!own && o.first < r && o.second == c) defs += "\\clvmrg";
                else if (down) defs += "\\clvmgf";
                fmt::format_to(std::back_inserter(defs), "\\cellx{}", right[c + s - 1]);
                // A slot that holds no cell of its own still gets an empty \cell, to match the
                // boundary just written.
                if (own && k < table.cells.size()) write_story(table.cells[k].text, cells, Where::Cell);
                else cells += "\\pard\\intbl\\cell\n";
                c += s;
            }
            out += defs;
            out += '\n';
            out += cells;
            out += "\\row\n";
        }
        --depth_;
    }

    void write_list_table(std::string& out) const {
        if (lists_.lists.empty()) return;
        out += "{\\*\\listtable";
        for (std::size_t n = 0; n < lists_.lists.size(); ++n) {
            out += "{\\list\\listtemplateid" + std::to_string(n + 1);
            for (std::size_t l = 0; l < 9; ++l) {
                // All nine levels are written for each list; unused ones take the default, decimal
                // from 1.
                const RtfLists::Level level = lists_.lists[n].levels[l].value_or(RtfLists::Level{});
                const int nfc = lists_.lists[n].levels[l] ? level_format(level) : 0;
                // RTF's \levelfollow: 1 is a space, 2 nothing, 0 a tab. A separator other than a
                // single space or none is written as a tab.
                const int follow = level.separator == " " ? 1 : level.separator.empty() ? 2 : 0;
                fmt::format_to(std::back_inserter(out), "{{\\listlevel\\levelnfc{}\\levelstartat{}\\levelfollow{}", nfc,
                               level.start, follow);
                if (nfc == 23) {
                    // \leveltext opens with its length in characters, not bytes: a "•" takes three
                    // bytes in UTF-8 but counts as 01.
                    const std::u32string chars = utf8::decode(level.bullet);
                    fmt::format_to(std::back_inserter(out), "{{\\leveltext\\'{:02x}",
                                   std::min<std::size_t>(chars.size(), 64));
                    escape(out, level.bullet);
                    out += ";}{\\levelnumbers;}}";
                } else {
                    // A length of 2, the placeholder for this level's number, then a period;
                    // \levelnumbers gives the placeholder's position, 1. The third level therefore
                    // has \'02\'02.
                    fmt::format_to(std::back_inserter(out), "{{\\leveltext\\'02\\'{:02x}.;}}{{\\levelnumbers\\'01;}}}}",
                                   l);
                }
            }
            fmt::format_to(std::back_inserter(out), "\\listid{}}}", n + 1);
        }
        out += "}\n{\\*\\listoverridetable";
        // Each list gets one override with the same number, which is what \ls in the paragraphs
        // refers to.
        for (std::size_t n = 0; n < lists_.lists.size(); ++n)
            fmt::format_to(std::back_inserter(out), "{{\\listoverride\\listid{}\\listoverridecount0\\ls{}}}", n + 1,
                           n + 1);
        out += "}\n";
    }

    // Adds at most one warning of each kind, with its count; must follow the body, where the
    // counting is done.
    void report() {
        if (nested_ > 0)
            warnings_.push_back(fmt::format("{} table(s) inside table cells or notes were written as text.", nested_));
        if (restarts_ > 0)
            warnings_.push_back(fmt::format(
                "{} list paragraph(s) start their numbers again, which the RTF file does not carry.", restarts_));
        if (symbols_ > 0)
            warnings_.push_back(
                fmt::format("{} list paragraph(s) numbered with symbols were written with numbers.", symbols_));
    }
};

}  // namespace

std::string rtf(const doc::Document& document, const doc::Story& story, std::vector<std::string>& warnings) {
    return RtfWriter(document, warnings).document(story);
}

}  // namespace brivane::textimport::export_
