#include "textimport/rtf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "doc/table.h"
#include "json/utf8.h"
#include "textimport/list_levels.h"
#include "textimport/story_builder.h"
#include "textimport/symbols.h"

namespace brivane::textimport::rtf {

namespace utf8 = json::utf8;

namespace {

constexpr std::string_view PICTURES = "Pictures in the RTF file were not imported.";

// Windows code page 1252 for the bytes 80 to 9F (WHATWG's index: the five bytes the code page
// leaves undefined stand for the control characters of the same value).
constexpr std::array<char32_t, 32> CP1252_80 = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::array<std::string_view, 18> DESTINATIONS = {"info",
                                                           "pict",
                                                           "header",
                                                           "footer",
                                                           "object",
                                                           "fonttbl",
                                                           "rsidtbl",
                                                           "fldinst",
                                                           "colortbl",
                                                           "xmlnstbl",
                                                           "listtable",
                                                           "generator",
                                                           "themedata",
                                                           "datastore",
                                                           "stylesheet",
                                                           "latentstyles",
                                                           "listoverridetable",
                                                           "colorschememapping"};

// The story's own marks (page numbers, anchors, note references) cannot come from a file.
char32_t unmarked(char32_t c) { return (c >= 0xE000 && c <= 0xE1FF) ? utf8::REPLACEMENT : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of "\'hh": two hexadecimal digits, or "+" and one digit.
std::optional<unsigned> hex_byte(std::string_view two) {
    if (two.size() != 2) return std::nullopt;
    if (two[0] == '+') {
        const int d = hex_digit(two[1]);
        return d < 0 ? std::nullopt : std::optional<unsigned>(static_cast<unsigned>(d));
    }
    const int hi = hex_digit(two[0]);
    const int lo = hex_digit(two[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return static_cast<unsigned>(hi * 16 + lo);
}

// The formatting in force in one group.
struct State {
    std::optional<double> size;
    uint64_t skipCount = 1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool skip = false;
    bool fonts = false;                    // the font table, read for the fonts' names
    bool label = false;                    // a list label (\listtext, \pntext)
    SymbolFont symbol = SymbolFont::None;  // the current font, when it is a symbol font
    bool nestProps = false;                // Word's nested-row properties: only \nestrow is read
    // The list definitions: the list table, the override table, a level's text; an old-style
    // paragraph numbering (\pn) and its text before or after the number.
    enum class Defs : std::uint8_t { None, Lists, Overrides, LevelText, Numbering, Before, After };
    Defs defs = Defs::None;
    int64_t ls = 0;     // the paragraph's list (\ls), 0 for none
    uint32_t ilvl = 0;  // its level

    doc::CharFormat format() const {
        doc::CharFormat f;
        doc::CharAttrs& a = f.over.mut();
        if (bold && italic) a.fontStyle = "Bold Italic";
        else if (bold) a.fontStyle = "Bold";
        else if (italic) a.fontStyle = "Italic";
        a.size = size;
        if (underline) a.underline = true;
        if (strike) a.strikethrough = true;
        if (a.is_empty()) f.over = {};
        return f;
    }
};

// A table row as read: the cell boundaries and merge marks of its definition (\trowd ... \cellx),
// and the texts of its cells (\cell).
struct CellDef {
    int64_t right = 0;        // the cell's right edge, twips from the row's start
    bool joins_left = false;  // \clmrg: merged into the cell on its left
    bool continues = false;   // \clvmrg: merged into the cell above
};
struct RowRead {
    std::vector<CellDef> defs;
    std::vector<doc::Story> cells;
};

// A list level of the list table as read; its text is the raw \leveltext, a length first.
struct RawLevel {
    int64_t nfc = 0;
    int64_t start = 1;
    int64_t follow = 0;
    int64_t font = -1;
    std::u32string text;
    std::optional<int64_t> fi, li;
};
struct RawList {
    std::vector<RawLevel> levels;
};

// Old-style paragraph numbering (\pn): the level, the format and the texts around the number.
struct PnDef {
    ListLevel::Kind kind = ListLevel::Kind::None;
    uint32_t level = 0;
    std::optional<doc::NumberStyle> style = doc::NumberStyle::Arabic;
    int64_t start = 1;
    int64_t font = -1;
    std::u32string before, after;
};

// The number style of an RTF level format (\levelnfc); none for one read as arabic.
std::optional<doc::NumberStyle> rtf_number_style(int64_t nfc) {
    switch (nfc) {
        case 0: return doc::NumberStyle::Arabic;
        case 1: return doc::NumberStyle::UpperRoman;
        case 2: return doc::NumberStyle::LowerRoman;
        case 3: return doc::NumberStyle::UpperLetters;
        case 4: return doc::NumberStyle::LowerLetters;
        case 22: return doc::NumberStyle::ArabicLeadingZero;
        default: return std::nullopt;
    }
}

// Label text as UTF-8; outside a symbol font, bytes 80 to 9F are those of code page 1252.
std::string utf8_of(std::u32string_view text, SymbolFont font) {
    std::string out;
    for (char32_t c : text)
        utf8::append(out, font == SymbolFont::None && c >= 0x80 && c <= 0x9F ? CP1252_80[c - 0x80] : c);
    return out;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) { stack_.push_back(Level{State{}, 1}); }

    Imported run() {
        while (i_ < text_.size()) step();
        emit();
        flush_high();
        emit();
        while (notes_.size() > 0) end_note();
        end_table();
        if (!labels_.empty() || (!story_.empty() && !story_.text().ends_with('\n'))) list_para(story_);
        // The usual final \par leaves an empty last paragraph; the break after a table's anchor
        // is the table's own.
        if (story_.text().ends_with('\n') && !story_.text().ends_with("\xEE\x80\x89\n")) story_.drop_last_byte();
        report();
        Imported out{
            .story = std::move(story_).finish(), .para_styles = {}, .char_styles = {}, .warnings = {}, .reasons = {}};
        out.warn(std::move(warnings_));
        return out;
    }

private:
    std::string_view text_;
    std::size_t i_ = 0;
    // The group stack, run-length coded: a group that changes nothing shares its parent's
    // entry, so a file of nothing but "{" costs no memory per group.
    struct Level {
        State state;
        uint64_t groups;
    };
    std::vector<Level> stack_;
    uint64_t depth_ = 0;  // groups open inside the outermost one
    doc::CharFormat format_ = State{}.format();
    std::string pending_;
    uint64_t skipLeft_ = 0;
    bool firstGroup_ = true;
    bool openedInSkip_ = false;  // whether the group opened last was opened inside a skipped one
    std::size_t openedAt_ = SIZE_MAX;  // where the group opened last begins, after its "{"
    std::vector<Warning> warnings_;
    StoryBuilder story_;

    // The font table: each font's number to the symbol font it is, when it is one.
    std::vector<std::pair<int64_t, SymbolFont>> symbolFonts_;
    int64_t fontDef_ = 0;
    bool fontDefSymbol_ = false;
    std::string fontName_;

    // A \u escape of a high surrogate, waiting for its low half.
    std::optional<char32_t> high_;
    uint64_t loneSurrogates_ = 0;

    // Footnotes being read, innermost last, each with the group depth it closes at.
    struct Note {
        StoryBuilder text;
        uint64_t depth;
        bool intbl;
        bool inRow;
        bool endnote = false;  // \ftnalt
    };
    std::vector<Note> notes_;
    uint64_t nestedNotes_ = 0;

    // The table being read: its rows so far, the row definition in force, the cells of the row
    // being read, and the text of the cell being read.
    std::vector<RowRead> rows_;
    std::vector<CellDef> defs_;
    CellDef def_;
    std::vector<doc::Story> rowCells_;
    std::optional<StoryBuilder> cell_;
    bool inRow_ = false;  // between \trowd (or a \cell) and \row
    bool intbl_ = false;  // the paragraph is in a table (\intbl, until \pard)
    uint64_t tables_ = 0;
    uint64_t tableSlots_ = 0;
    std::size_t tableWidest_ = 0;  // the most cells or boundaries of a row of the table being read
    bool flatTables_ = false;      // the bound on table cells is reached: cells become text
    uint64_t flatRows_ = 0;
    uint64_t nestedRows_ = 0;
    bool nestBreak_ = false;  // a nested row ended inside its properties group, still open

    // A row of a table nested in a cell: the model holds no table there, so its rows are lines.
    void nested_row_end() {
        ++nestedRows_;
        add(0x2028);
    }
    uint64_t hiddenCells_ = 0;

    // Lists: the list table as read, each list's \listid to its place; the override being read;
    // the numbering of the lists the overrides (\ls) name; a list label held back until the
    // paragraph shows whether it is a list paragraph, which makes its own label.
    std::vector<RawList> rawLists_;
    std::unordered_map<int64_t, std::size_t> listIds_;
    std::optional<int64_t> overrideList_, overrideLs_;
    ListNumbering numbering_{"RTF list"};
    std::optional<PnDef> pn_;
    std::vector<std::pair<std::string, doc::CharFormat>> labels_;
    std::optional<std::pair<std::string, uint32_t>> droppedList_;  // the list whose label was dropped
    uint64_t unknownLists_ = 0;

    // What was skipped, counted for the warnings.
    uint64_t headers_ = 0;
    uint64_t objects_ = 0;
    uint64_t comments_ = 0;
    uint64_t shapes_ = 0;
    uint64_t entries_ = 0;

    const State& top() const { return stack_.back().state; }
    // The innermost group's state, to change: split from the groups that share it.
    State& top_mut() {
        if (stack_.back().groups > 1) {
            --stack_.back().groups;
            stack_.push_back(Level{stack_.back().state, 1});
        }
        return stack_.back().state;
    }
    void push() {
        ++stack_.back().groups;
        ++depth_;
    }
    void pop() {
        if (stack_.back().groups > 1) --stack_.back().groups;
        else if (stack_.size() > 1) stack_.pop_back();
        else return;  // the base state is never removed
        --depth_;
        if (!notes_.empty() && depth_ < notes_.back().depth) end_note();
    }

    bool in_table() const { return !flatTables_ && (inRow_ || intbl_); }

    // Where text goes: the innermost note, else the cell being read, else the story; text for
    // the story ends the table before it.
    StoryBuilder& target() {
        if (!notes_.empty()) return notes_.back().text;
        if (in_table()) {
            if (!cell_) cell_.emplace();
            return *cell_;
        }
        if (!rows_.empty()) end_table();
        return story_;
    }

    void emit() {
        if (pending_.empty()) return;
        if (top().label) {
            if (!labels_.empty() && labels_.back().second == format_) labels_.back().first += pending_;
            else labels_.emplace_back(std::move(pending_), format_);
            pending_.clear();
            return;
        }
        StoryBuilder& to = target();
        settle_label(to);
        to.append(pending_, format_);
        pending_.clear();
    }

    // ---- lists

    // The list and level of the paragraph being read: its \ls, else its old-style numbering.
    std::optional<std::pair<std::string, uint32_t>> para_list() {
        if (top().ls != 0) return std::pair{std::to_string(top().ls), top().ilvl};
        if (pn_ && pn_->kind != ListLevel::Kind::None) {
            numbering_.define_level("pn", pn_->level, pn_level(*pn_));
            return std::pair{std::string("pn"), pn_->level};
        }
        return std::nullopt;
    }

    // A list label held back: dropped when the paragraph is in a list the file defines (the list
    // paragraph shows its own label), else put in as text. A level that shows no number keeps
    // a label with visible text, which the list paragraph would not show.
    void settle_label(StoryBuilder& to) {
        if (labels_.empty()) return;
        const auto list = para_list();
        const ListLevel* level = list ? numbering_.level(list->first, list->second) : nullptr;
        const auto blank = [&] {
            return std::ranges::all_of(
                labels_, [](const auto& l) { return l.first.find_first_not_of(" \t") == std::string::npos; });
        };
        if (level && (level->kind != ListLevel::Kind::None || blank())) {
            droppedList_ = list;
        } else {
            for (auto& [text, format] : labels_) to.append(text, format);
        }
        labels_.clear();
    }

    // Ends the paragraph of `to`: a list paragraph takes its level's attributes. True when it did.
    bool list_para(StoryBuilder& to) {
        settle_label(to);
        auto list = para_list();
        if (!list) list = droppedList_;
        droppedList_.reset();
        if (!list) return false;
        doc::ParaAttrs attrs = *to.last_para().para;
        if (!numbering_.apply(list->first, list->second, attrs)) {
            ++unknownLists_;
            return false;
        }
        to.last_para().para = doc::Cow<doc::ParaAttrs>(std::move(attrs));
        return true;
    }

    // A paragraph break in `to`; the paragraph after a list paragraph starts plain.
    void break_para(StoryBuilder& to, const doc::CharFormat& format) {
        const bool listed = list_para(to);
        to.append("\n", format);
        if (listed) to.last_para() = doc::ParaFormat::default_();
    }

    ListLevel level_of(const RawLevel& r) const {
        ListLevel level;
        level.defined = true;
        level.kind = r.nfc == 23    ? ListLevel::Kind::Bullets
                     : r.nfc == 255 ? ListLevel::Kind::None
                                    : ListLevel::Kind::Numbers;
        level.style = rtf_number_style(r.nfc);
        level.start = static_cast<uint32_t>(std::clamp<int64_t>(r.start, 0, UINT32_MAX));
        level.separator = r.follow == 1 ? " " : r.follow == 2 ? "" : "\t";
        // The text: its length first, then literal characters and the levels' numbers (0 to 8).
        std::u32string_view text = r.text;
        if (!text.empty()) {
            const std::size_t n = std::min<std::size_t>(text[0], text.size() - 1);
            text = text.substr(1, n);
        }
        const SymbolFont font = r.font >= 0 ? font_kind(r.font) : SymbolFont::None;
        if (level.kind == ListLevel::Kind::Bullets) {
            level.label = bullet_text(utf8_of(text, font), font);
        } else {
            for (char32_t c : text) {
                if (c < 9) {
                    level.label += LABEL_NUMBER;
                    level.label += static_cast<char>('0' + c);
                } else {
                    level.label += utf8_of(std::u32string_view(&c, 1), font);
                }
            }
        }
        if (r.li) level.leftIndent = static_cast<double>(*r.li) / 20.0;
        if (r.fi) level.firstLineIndent = static_cast<double>(*r.fi) / 20.0;
        return level;
    }

    ListLevel pn_level(const PnDef& pn) const {
        ListLevel level;
        level.defined = true;
        level.kind = pn.kind;
        level.style = pn.style;
        level.start = static_cast<uint32_t>(std::clamp<int64_t>(pn.start, 0, UINT32_MAX));
        const SymbolFont font = pn.font >= 0 ? font_kind(pn.font) : SymbolFont::None;
        if (pn.kind == ListLevel::Kind::Bullets) {
            level.label = bullet_text(utf8_of(pn.before, font), font);
        } else {
            level.label =
                utf8_of(pn.before, font) + LABEL_NUMBER + static_cast<char>('0' + pn.level) + utf8_of(pn.after, font);
        }
        return level;
    }

    // An override (\listoverride) names a list (\listid) and the number paragraphs call it by (\ls).
    void define_override() {
        if (!overrideList_ || !overrideLs_) return;
        if (const auto it = listIds_.find(*overrideList_); it != listIds_.end()) {
            std::vector<ListLevel> levels;
            for (const RawLevel& r : rawLists_[it->second].levels) levels.push_back(level_of(r));
            numbering_.define(std::to_string(*overrideLs_), std::move(levels));
        }
        overrideList_.reset();
        overrideLs_.reset();
    }

    RawLevel* raw_level() {
        if (rawLists_.empty() || rawLists_.back().levels.empty()) return nullptr;
        return &rawLists_.back().levels.back();
    }

    void definition_text(char32_t c) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = utf8::REPLACEMENT;
        c = unmarked(c);
        switch (top().defs) {
            case State::Defs::LevelText:
                if (RawLevel* l = raw_level(); l && l->text.size() < 64) l->text.push_back(c);
                break;
            case State::Defs::Before:
                if (pn_ && pn_->before.size() < 64) pn_->before.push_back(c);
                break;
            case State::Defs::After:
                if (pn_ && pn_->after.size() < 64) pn_->after.push_back(c);
                break;
            default: break;
        }
    }

    // A control word inside the list table, the override table or an old-style numbering.
    void definition_word(std::string_view word, std::optional<int64_t> param) {
        using D = State::Defs;
        const D in = top().defs;
        const int64_t v = param.value_or(0);
        if (word == "u" && param) {
            definition_text(static_cast<char32_t>(v < 0 ? v + 65536 : std::min<int64_t>(v, 0x10FFFF)));
            skipLeft_ = top().skipCount;
            return;
        }
        if (in == D::Overrides) {
            if (word == "listoverride") overrideList_.reset(), overrideLs_.reset();
            else if (word == "listid" && param) overrideList_ = v, define_override();
            else if (word == "ls" && param) overrideLs_ = v, define_override();
            return;
        }
        if (in == D::Numbering || in == D::Before || in == D::After) {
            if (!pn_) return;
            const auto numbers = [&](uint32_t level) {
                pn_->kind = ListLevel::Kind::Numbers;
                pn_->level = level;
            };
            if (word == "pnlvlblt") pn_->kind = ListLevel::Kind::Bullets, pn_->level = 0;
            else if (word == "pnlvlbody") numbers(0);
            else if (word == "pnlvl" && param) numbers(static_cast<uint32_t>(std::clamp<int64_t>(v, 1, 9) - 1));
            else if (word == "pndec") pn_->style = doc::NumberStyle::Arabic;
            else if (word == "pnucrm") pn_->style = doc::NumberStyle::UpperRoman;
            else if (word == "pnlcrm") pn_->style = doc::NumberStyle::LowerRoman;
            else if (word == "pnucltr") pn_->style = doc::NumberStyle::UpperLetters;
            else if (word == "pnlcltr") pn_->style = doc::NumberStyle::LowerLetters;
            else if (word == "pnstart" && param) pn_->start = v;
            else if (word == "pnf" && param) pn_->font = v;
            else if (word == "pntxtb") top_mut().defs = D::Before;
            else if (word == "pntxta") top_mut().defs = D::After;
            return;
        }
        if (word == "list") {
            if (rawLists_.size() < 4096) rawLists_.emplace_back();
            return;
        }
        if (rawLists_.empty()) return;
        if (word == "listid" && param) {
            listIds_.insert_or_assign(v, rawLists_.size() - 1);
        } else if (word == "listlevel") {
            if (rawLists_.back().levels.size() < ListNumbering::LEVELS) rawLists_.back().levels.emplace_back();
        } else if (RawLevel* l = raw_level()) {
            if (word == "levelnfc" && param) l->nfc = v;
            else if (word == "levelstartat" && param) l->start = v;
            else if (word == "levelfollow" && param) l->follow = v;
            else if (word == "leveltext") top_mut().defs = D::LevelText;
            else if (word == "f" && param) l->font = v;
            else if (word == "fi" && param) l->fi = std::clamp<int64_t>(v, -1'000'000, 1'000'000);
            else if (word == "li" && param) l->li = std::clamp<int64_t>(v, -1'000'000, 1'000'000);
        }
    }

    // A high surrogate not followed by its low half stands for nothing: U+FFFD.
    void flush_high() {
        if (!high_) return;
        high_.reset();
        ++loneSurrogates_;
        utf8::append(pending_, utf8::REPLACEMENT);
    }

    void add(char32_t c) {
        flush_high();
        if (top().symbol != SymbolFont::None || top().label) {
            if (auto u = top().label ? from_symbol_font(c, top().symbol) : from_symbol_text(c, top().symbol)) c = *u;
            else if (top().label && c >= 0xF000 && c <= 0xF0FF) c = 0x2022;
        }
        utf8::append(pending_, c);
    }

    // Formatting changes: the text so far keeps the old format.
    template <class F>
    void change(F&& f) {
        emit();
        f(top_mut());
        format_ = top().format();
    }

    void paragraph() {
        flush_high();
        emit();
        break_para(target(), format_);
    }

    // ---- tables

    void start_row() {
        if (rows_.empty() && rowCells_.empty()) tableWidest_ = 0;
        inRow_ = true;
    }

    // Whether the table read so far, one row more, stays within the bound on table cells.
    bool table_fits() {
        tableWidest_ = std::max({tableWidest_, rowCells_.size(), defs_.size()});
        return tableSlots_ + static_cast<uint64_t>(rows_.size() + 1) * tableWidest_ <= TABLE_SLOT_LIMIT;
    }

    // \cell and \row in a note, or once the bound on table cells is reached, separate text.
    bool flat() const { return flatTables_ || !notes_.empty(); }

    void end_cell() {
        flush_high();
        emit();
        if (flat()) {
            add(U'\t');
            return;
        }
        start_row();
        if (cell_ || !labels_.empty() || top().ls != 0) list_para(target());
        rowCells_.push_back(cell_ ? std::move(*cell_).finish() : doc::Story::new_(doc::StoryId(0)));
        cell_.reset();
        if (!table_fits()) go_flat();
    }

    void end_row() {
        flush_high();
        emit();
        if (flat()) {
            if (flatTables_) ++flatRows_;
            paragraph();
            return;
        }
        if (cell_ && !cell_->empty()) end_cell();
        if (flat()) return;
        cell_.reset();
        inRow_ = false;
        const bool fits = table_fits();
        rows_.push_back(RowRead{defs_, std::move(rowCells_)});
        rowCells_.clear();
        if (!fits) go_flat();
    }

    // The bound on table cells is reached: the table read so far is placed with the row being
    // read, and from here on cells are text separated by tabs, rows paragraphs.
    void go_flat() {
        end_table();
        flatTables_ = true;
    }

    // Places the table read so far, with a row left open (cells without \row).
    void end_table() {
        if (!rowCells_.empty() || (cell_ && !cell_->empty())) {
            if (cell_ && !cell_->empty()) rowCells_.push_back(std::move(*cell_).finish());
            rows_.push_back(RowRead{defs_, std::move(rowCells_)});
            rowCells_.clear();
        }
        cell_.reset();
        inRow_ = false;
        if (rows_.empty()) return;
        std::vector<RowRead> rows = std::move(rows_);
        rows_.clear();
        place_table(std::move(rows));
    }

    // Lays the rows out on the grid of every cell boundary the table's rows name: a cell takes
    // the columns between its left boundary (the cell before it ends there) and its own;
    // cells beyond the definition take one column each after the last boundary. When the
    // boundaries do not rise from cell to cell, or their grid is too large, each cell takes one
    // column.
    void place_table(std::vector<RowRead> rows) {
        std::vector<int64_t> bounds;
        bool rising = true;
        for (const RowRead& r : rows) {
            int64_t prev = INT64_MIN;
            for (const CellDef& d : r.defs) {
                rising = rising && d.right > prev;
                prev = d.right;
                bounds.push_back(d.right);
            }
        }
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        std::size_t widest = 1;
        for (const RowRead& r : rows) widest = std::max({widest, r.cells.size(), r.defs.size()});
        const uint64_t room = TABLE_SLOT_LIMIT - std::min(TABLE_SLOT_LIMIT, tableSlots_);
        bool grid = rising && !bounds.empty();
        // The grid's columns and those of cells beyond the definitions; the reading kept rows ×
        // widest within the bound.
        std::size_t width = grid ? bounds.size() + widest : widest;
        if (grid && static_cast<uint64_t>(rows.size()) * width > room) {
            grid = false;
            width = widest;
        }
        tableSlots_ += static_cast<uint64_t>(rows.size()) * width;

        std::vector<std::vector<LaidCell>> laid;
        for (RowRead& r : rows) {
            auto& row = laid.emplace_back();
            std::size_t col = 0;
            std::size_t owner = SIZE_MAX;  // the last cell of the row that is not hidden
            for (std::size_t k = 0; k < r.cells.size(); ++k) {
                LaidCell cell;
                cell.text = std::move(r.cells[k]);
                std::size_t span = 1;
                if (k < r.defs.size()) {
                    const CellDef& d = r.defs[k];
                    if (grid) {
                        const auto end = static_cast<std::size_t>(
                            std::lower_bound(bounds.begin(), bounds.end(), d.right) - bounds.begin());
                        span = end >= col ? end - col + 1 : 1;
                    }
                    cell.continues = d.continues;
                    if (d.joins_left && owner != SIZE_MAX) {
                        // Merged into the cell on its left, which grows over these columns.
                        LaidCell& left = row[owner];
                        if (left.col + left.span == col) {
                            left.span += span;
                            cell.hidden = true;
                        }
                    }
                }
                cell.col = col;
                cell.span = span;
                col += span;
                if (!cell.hidden) owner = row.size();
                row.push_back(std::move(cell));
            }
        }
        // Column widths from the boundaries, in twips.
        std::vector<double> widths;
        if (grid)
            for (std::size_t k = 0; k < bounds.size(); ++k)
                widths.push_back(static_cast<double>(bounds[k] - (k == 0 ? 0 : bounds[k - 1])) / 20.0);
        ++tables_;
        story_.table(laid_table(tables_, std::move(laid), widths, hiddenCells_));
    }

    // ---- footnotes

    void start_note() {
        if (!notes_.empty()) {
            ++nestedNotes_;
            top_mut().skip = true;
            return;
        }
        top_mut().skip = false;
        notes_.push_back(Note{StoryBuilder{}, depth_, intbl_, inRow_});
        intbl_ = false;
        inRow_ = false;
    }

    void end_note() {
        flush_high();
        emit();
        if (!notes_.back().text.empty() && !notes_.back().text.text().ends_with('\n')) list_para(notes_.back().text);
        Note note = std::move(notes_.back());
        notes_.pop_back();
        intbl_ = note.intbl;
        inRow_ = note.inRow;
        if (note.text.text().ends_with('\n')) note.text.drop_last_byte();
        if (note.endnote) target().endnote(std::move(note.text).finish());
        else target().note(std::move(note.text).finish());
    }

    void report() {
        numbering_.finish(warnings_, "RTF file", ".");
        if (unknownLists_ > 0)
            warnings_.push_back(
                warning("{} list paragraph(s) name a list the RTF file does not define and kept their labels as text.",
                        unknownLists_));
        const auto say = [&](uint64_t n, std::string_view what) {
            // Each kind its own whole template, so that it translates as one sentence.
            if (n > 0) warnings_.push_back(warning(fmt::format("{{}} {} in the RTF file were not imported.", what), n));
        };
        say(headers_, "header(s) and footer(s)");
        say(objects_, "embedded object(s)");
        say(comments_, "comment(s)");
        say(shapes_, "drawing shape(s) and text box(es)");
        say(entries_, "index and contents entry(ies)");
        say(nestedNotes_, "footnote(s) inside footnotes");
        if (loneSurrogates_ > 0)
            warnings_.push_back(
                warning("{} unpaired UTF-16 surrogate(s) in \\u escapes became U+FFFD.", loneSurrogates_));
        if (nestedRows_ > 0)
            warnings_.push_back(warning(
                "{} row(s) of tables nested in table cells were imported as text in their cells.", nestedRows_));
        if (flatRows_ > 0)
            warnings_.push_back(
                warning("{} table row(s) beyond {} cells were imported as text.", flatRows_, TABLE_SLOT_LIMIT));
        if (hiddenCells_ > 0)
            warnings_.push_back(warning(
                "{} table cell(s) hidden by a merged cell hold text, kept out of sight in the merge.", hiddenCells_));
    }

    // ---- the font table

    void font_text(char32_t c) {
        if (c != U';') {
            if (fontName_.size() < 256) utf8::append(fontName_, c);
            return;
        }
        SymbolFont kind = symbol_font(fontName_);
        if (kind == SymbolFont::None && fontDefSymbol_) kind = SymbolFont::Symbol;
        if (kind != SymbolFont::None && symbolFonts_.size() < 256) symbolFonts_.emplace_back(fontDef_, kind);
        fontName_.clear();
        fontDefSymbol_ = false;
    }

    SymbolFont font_kind(int64_t n) const {
        for (const auto& [f, kind] : symbolFonts_)
            if (f == n) return kind;
        return SymbolFont::None;
    }

    // ---- reading

    void step() {
        const char c = text_[i_];
        if (c == '\n' || c == '\r') {
            ++i_;
        } else if (c == '{') {
            ++i_;
            emit();
            openedInSkip_ = top().skip;
            openedAt_ = i_;
            if (!firstGroup_) push();
            if (text_.substr(i_).starts_with("\\*")) top_mut().skip = true;
            firstGroup_ = false;
        } else if (c == '}') {
            ++i_;
            emit();
            pop();
            format_ = top().format();
            if (nestBreak_ && !top().nestProps) {
                nestBreak_ = false;
                if (!top().skip) nested_row_end();
            }
        } else if (c == '\\') {
            ++i_;
            if (i_ >= text_.size()) return;  // a final backslash does nothing
            const char n = text_[i_];
            if (is_letter(n)) control_word();
            else if (n == '\'') by_byte();
            else control_symbol();
        } else if (skipLeft_ > 0) {
            utf8::next(text_, i_);
            --skipLeft_;
        } else if (top().skip) {
            const char32_t ch = utf8::next(text_, i_);
            if (top().fonts) font_text(ch);
            else if (top().defs != State::Defs::None) definition_text(ch);
        } else if (high_ || top().symbol != SymbolFont::None || top().label) {
            add(unmarked(utf8::next(text_, i_)));
        } else {
            // A stretch of ordinary characters at once.
            while (i_ < text_.size()) {
                const char b = text_[i_];
                if (b == '\\' || b == '{' || b == '}' || b == '\n' || b == '\r') break;
                if (static_cast<unsigned char>(b) < 0x80) {
                    pending_.push_back(b);
                    ++i_;
                    continue;
                }
                const std::size_t at = i_;
                const char32_t ch = utf8::next(text_, i_);
                if (unmarked(ch) != ch) add(utf8::REPLACEMENT);
                else pending_.append(text_.substr(at, i_ - at));
            }
        }
    }

    // Consumes one character (a whole UTF-8 sequence) and returns its bytes.
    std::string_view take_char() {
        const std::size_t start = i_;
        utf8::next(text_, i_);
        return text_.substr(start, i_ - start);
    }

    void by_byte() {
        ++i_;  // the apostrophe
        const std::size_t start = i_;
        std::size_t ascii = 0;
        for (int k = 0; k < 2 && i_ < text_.size(); ++k) {
            ascii += static_cast<unsigned char>(text_[i_]) < 0x80;
            take_char();
        }
        if (skipLeft_ > 0) {
            --skipLeft_;
            return;
        }
        const std::string_view two = text_.substr(start, i_ - start);
        if (auto b = ascii == 2 ? hex_byte(two) : std::nullopt; b) {
            // A symbol font's byte is its own code, not a character of the code page.
            if (top().fonts && top().skip) font_text(*b >= 0x80 && *b <= 0x9F ? CP1252_80[*b - 0x80] : *b);
            else if (top().skip && top().defs != State::Defs::None) definition_text(*b);
            else if (!top().skip && top().symbol != SymbolFont::None && from_symbol_font(*b, top().symbol)) add(*b);
            else if (!top().skip) add(*b >= 0x80 && *b <= 0x9F ? CP1252_80[*b - 0x80] : static_cast<char32_t>(*b));
        }
        skipLeft_ = 0;
    }

    void control_symbol() {
        const std::string_view sym = take_char();
        if (top().skip) return;
        if (sym.size() != 1) return;
        switch (sym[0]) {
            case '\\':
            case '{':
            case '}': add(static_cast<char32_t>(sym[0])); break;
            case '~': add(0x00A0); break;
            case '-': add(0x00AD); break;
            case '_': add(0x2011); break;
            case '\n':
            case '\r': {
                flush_high();
                emit();
                StoryBuilder& to = target();
                break_para(to, doc::CharFormat(to.end_format()));
                break;
            }
            default: break;
        }
    }

    void control_word() {
        const std::size_t start = i_;
        while (i_ < text_.size() && is_letter(text_[i_])) ++i_;
        const std::string_view word = text_.substr(start, i_ - start);
        std::optional<int64_t> param;
        if (i_ < text_.size() && (text_[i_] == '-' || is_digit(text_[i_]))) {
            const std::size_t p = i_;
            ++i_;
            while (i_ < text_.size() && is_digit(text_[i_])) ++i_;
            int64_t v = 0;
            const auto [end, ec] = std::from_chars(text_.data() + p, text_.data() + i_, v);
            if (ec == std::errc() && end == text_.data() + i_) param = v;
        }
        if (i_ < text_.size() && text_[i_] == ' ') ++i_;
        // Whether the word begins its group ("{\word" or "{\*\word"): labels and paragraph
        // numbering are groups of their own, and a stray word must not take the text after it.
        const std::size_t at = start - 1;
        const bool opens = at == openedAt_ || (at == openedAt_ + 2 && text_.substr(openedAt_, 2) == "\\*");

        if (word == "footnote") {
            emit();
            if (openedInSkip_) top_mut().skip = true;
            else start_note();
            return;
        }
        for (std::string_view d : DESTINATIONS) {
            if (word != d) continue;
            emit();
            const bool counted = !top().skip;
            top_mut().skip = true;
            if (word == "fonttbl") {
                top_mut().fonts = true;
            } else if (word == "listtable" || word == "listoverridetable") {
                if (counted || top().defs == State::Defs::None)
                    top_mut().defs = word == "listtable" ? State::Defs::Lists : State::Defs::Overrides;
            } else if (word == "pict") {
                bool told = false;
                told = any_begins(warnings_, "Pictures");
                if (!told) warnings_.push_back(warning(PICTURES));
            } else if (counted && (word == "header" || word == "footer")) {
                ++headers_;
            } else if (counted && word == "object") {
                ++objects_;
            }
            return;
        }
        if (top().skip) {
            // Word writes each nested row's end inside its properties group: the row ends after it.
            if (word == "nesttableprops" && opens && !openedInSkip_) {
                top_mut().nestProps = true;
                return;
            }
            if (word == "nestrow" && top().nestProps) {
                nestBreak_ = true;
                return;
            }
            if (word == "pn" && opens && !openedInSkip_ && top().defs == State::Defs::None && !top().fonts) {
                pn_ = PnDef{};
                top_mut().defs = State::Defs::Numbering;
            } else if (top().defs != State::Defs::None) {
                definition_word(word, param);
            } else if (top().fonts) {
                if (word == "f" && param) fontDef_ = *param;
                else if (word == "fcharset" && param) fontDefSymbol_ = *param == 2;
            } else if (!openedInSkip_ && word == "annotation") {
                ++comments_;
            }
            return;
        }
        // The headers and footers of left, right and first pages are destinations too: their
        // text is not the body's.
        for (std::string_view d : {"headerl", "headerr", "headerf", "footerl", "footerr", "footerf"}) {
            if (word != d) continue;
            emit();
            ++headers_;
            top_mut().skip = true;
            return;
        }
        // Index and contents entries name text for an index or a table of contents: not the body's.
        if (word == "xe" || word == "tc" || word == "tcn") {
            emit();
            ++entries_;
            top_mut().skip = true;
            return;
        }
        if (word == "shp") {
            ++shapes_;
            return;
        }

        const bool on = !param || *param != 0;
        if (word == "b") change([&](State& s) { s.bold = on; });
        else if (word == "i") change([&](State& s) { s.italic = on; });
        else if (word == "ul") change([&](State& s) { s.underline = on; });
        else if (word == "ulnone") change([&](State& s) { s.underline = false; });
        else if (word == "strike") change([&](State& s) { s.strike = on; });
        else if (word == "fs")
            change([&](State& s) {
                s.size = param ? std::optional<double>(static_cast<double>(*param) / 2.0) : std::nullopt;
            });
        else if (word == "plain")
            change([&](State& s) {
                s.size.reset();
                s.bold = s.italic = s.underline = s.strike = false;
            });
        else if (word == "f") {
            const SymbolFont kind = param ? font_kind(*param) : SymbolFont::None;
            if (kind != top().symbol) {
                emit();
                top_mut().symbol = kind;
            }
        } else if ((word == "listtext" || word == "pntext") && opens) {
            emit();
            top_mut().label = true;
        } else if (word == "uc") {
            if (param) top_mut().skipCount = *param < 0 ? 0 : static_cast<uint64_t>(*param);
        } else if (word == "u") {
            if (!param) return;
            const int64_t n = *param < 0 ? *param + 65536 : *param;
            if (n >= 0xDC00 && n <= 0xDFFF && high_) {
                const char32_t c = 0x10000 + ((*high_ - 0xD800) << 10) + static_cast<char32_t>(n - 0xDC00);
                high_.reset();
                add(c);
            } else if (n >= 0xD800 && n <= 0xDBFF) {
                flush_high();
                high_ = static_cast<char32_t>(n);
            } else if (n >= 0xDC00 && n <= 0xDFFF) {
                flush_high();
                ++loneSurrogates_;
                add(utf8::REPLACEMENT);
            } else if (n >= 0 && n <= 0x10FFFF) {
                add(unmarked(static_cast<char32_t>(n)));
            }
            skipLeft_ = top().skipCount;
        } else if (word == "par" || word == "sect") paragraph();
        else if (word == "pard") {
            // A label's own \pard resets nothing of the paragraph it labels.
            if (!top().label) {
                intbl_ = false;
                pn_.reset();
            }
            top_mut().ls = 0;
            top_mut().ilvl = 0;
        } else if (word == "ls" && param) top_mut().ls = *param;
        else if (word == "ilvl" && param) top_mut().ilvl = static_cast<uint32_t>(std::clamp<int64_t>(*param, 0, 8));
        else if (word == "pn" && opens) {
            pn_ = PnDef{};
            top_mut().defs = State::Defs::Numbering;
            top_mut().skip = true;
        } else if (word == "ftnalt") {
            if (!notes_.empty()) notes_.back().endnote = true;
        } else if (word == "intbl") intbl_ = true;
        else if (word == "trowd") {
            if (!flatTables_) {
                emit();
                start_row();
                defs_.clear();
                def_ = {};
            }
        } else if (word == "cellx") {
            // Twips; a page is some 20 000 wide, so the clamp only keeps the arithmetic sound.
            def_.right = std::clamp<int64_t>(param.value_or(0), -1'000'000'000, 1'000'000'000);
            if (defs_.size() < 4096) defs_.push_back(def_);
            def_ = {};
        } else if (word == "clmrg") def_.joins_left = true;
        else if (word == "clvmrg") def_.continues = true;
        else if (word == "cell") end_cell();
        else if (word == "row") end_row();
        else if (word == "nestcell") add(U'\t');
        else if (word == "nestrow") nested_row_end();
        else if (word == "tab") add(U'\t');
        else if (word == "line") add(0x2028);
        else if (word == "page") add(0xE004);
        else if (word == "column") add(0xE002);
        else if (word == "emdash") add(0x2014);
        else if (word == "endash") add(0x2013);
        else if (word == "bullet") add(0x2022);
        else if (word == "lquote") add(0x2018);
        else if (word == "rquote") add(0x2019);
        else if (word == "ldblquote") add(0x201C);
        else if (word == "rdblquote") add(0x201D);
    }
};

}  // namespace

std::expected<Imported, ImportError> import(std::string_view bytes) {
    const std::string text = utf8::repair_subparts(bytes);
    std::size_t k = 0;
    while (k < text.size()) {
        std::size_t next = k;
        if (!utf8::is_white_space(utf8::next_or_replacement(text, next))) break;
        k = next;
    }
    if (!std::string_view(text).substr(k).starts_with("{\\rtf"))
        return std::unexpected(ImportError::read("not an RTF file"));
    return Reader(text).run();
}

}  // namespace brivane::textimport::rtf
