#include "textimport/export.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "json/utf8.h"

namespace brivane::textimport::export_ {

namespace utf8 = json::utf8;

namespace {

constexpr char32_t TABLE_ANCHOR = 0xE009;
constexpr char32_t LINE_SEPARATOR = 0x2028;

bool is_page_number(char32_t c) { return c == 0xE000 || c == 0xE007 || c == 0xE008; }
bool is_side_mark(char32_t c) { return c >= 0xE000 && c <= 0xE0FF; }

// The rows of the table anchored in paragraph `p`, when its format names a stored table.
const doc::Table* anchored_table(const doc::Story& story, std::size_t p) {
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
    const double v = std::round(points * unit);
    if (!(v > -9.0e18)) return std::numeric_limits<long long>::min() / 2;
    if (!(v < 9.0e18)) return std::numeric_limits<long long>::max() / 2;
    return static_cast<long long>(v);
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void escape(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = utf8::next_or_replacement(text, i);
        if (c == '\\' || c == '{' || c == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\t') {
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

bool hidden(const doc::Document& document, const doc::CharProps& props) {
    if (props.change == doc::ChangeMark::Deleted) return true;
    if (props.conditions.empty() || document.conditions.empty()) return false;
    for (const auto& name : props.conditions) {
        const auto it = std::find_if(document.conditions.begin(), document.conditions.end(),
                                     [&](const doc::Condition& c) { return c.name == name; });
        if (it == document.conditions.end() || it->visible) return false;
    }
    return true;
}

std::string_view align_word(doc::Align a) {
    switch (a) {
        case doc::Align::Left: return "\\ql";
        case doc::Align::Center: return "\\qc";
        case doc::Align::Right: return "\\qr";
        default: return "\\qj";
    }
}

struct RunOut {
    std::size_t start, end;
    doc::CharProps props;
};
struct ParaOut {
    doc::ParaProps para;
    doc::CharProps chars;
    std::vector<RunOut> runs;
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
            const std::size_t k = r * cols + c;
            if (k >= table.cells.size()) continue;
            for (char ch : table.cells[k].text.text) row.push_back(ch == '\n' ? ' ' : ch);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string plain_text(const doc::Story& story) {
    std::vector<doc::ByteRange> deleted;
    std::size_t at = 0;
    for (const auto& run : story.chars) {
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
            const char32_t c = utf8::next_or_replacement(text, i);
            while (d < deleted.size() && deleted[d].end <= start) ++d;
            if (d < deleted.size() && deleted[d].start <= start) continue;
            if (is_page_number(c)) out.push_back('#');
            else if (c == LINE_SEPARATOR) out.push_back('\n');
            else if (c == TABLE_ANCHOR) {
                if (const doc::Table* t = anchored_table(story, p)) out += join(table_text(*t), "\r\n");
            } else if (!is_side_mark(c)) out.append(text, start, i - start);
        }
    }
    return out;
}

std::string rtf(const doc::Document& document, const doc::Story& story) {
    std::vector<std::string> unused;
    return rtf(document, story, unused);
}

std::string rtf(const doc::Document& document, const doc::Story& story, std::vector<std::string>& warnings) {
    const doc::Styles& styles = *document.styles;
    std::vector<std::string> fonts;
    const auto font = [&](const std::string& family) {
        const auto it = std::find(fonts.begin(), fonts.end(), family);
        if (it != fonts.end()) return static_cast<std::size_t>(it - fonts.begin());
        fonts.push_back(family);
        return fonts.size() - 1;
    };

    const auto ranges = story.para_ranges();
    std::vector<ParaOut> paras;
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        const doc::ParaFormat format = p < story.paras.size() ? story.paras[p] : doc::ParaFormat::default_();
        doc::ResolvedPara resolved = styles.resolve_para(format);
        ParaOut out{.para = std::move(resolved.para), .chars = std::move(resolved.chars), .runs = {}, .index = p};
        std::size_t at = 0;
        for (const auto& run : story.chars) {
            const std::size_t start = std::max(at, ranges[p].start);
            const std::size_t end = std::min(at + run.len, ranges[p].end);
            at += run.len;
            if (start >= end) continue;
            doc::CharProps props = styles.resolve_char(out.chars, run.format);
            if (hidden(document, props)) continue;
            font(props.fontFamily);
            out.runs.push_back(RunOut{.start = start, .end = end, .props = std::move(props)});
        }
        if (out.runs.empty()) font(out.chars.fontFamily);
        paras.push_back(std::move(out));
    }
    std::size_t listed = 0, tables = 0;
    for (const ParaOut& para : paras) {
        listed += para.para.listType != doc::ListType::None;
        tables += anchored_table(story, para.index) != nullptr;
    }
    if (const std::size_t notes = story.notes.size() + story.endnotes.size(); notes > 0)
        warnings.push_back(fmt::format("{} footnote(s) and endnote(s) were left out of the RTF file.", notes));
    if (listed > 0)
        warnings.push_back(fmt::format("{} list paragraph(s) were written without their list labels.", listed));
    if (tables > 0) warnings.push_back(fmt::format("{} table(s) were written as tab-separated text.", tables));

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    for (std::size_t n = 0; n < fonts.size(); ++n) {
        fmt::format_to(std::back_inserter(out), "{{\\f{}\\fnil ", n);
        escape(out, fonts[n]);
        out += ";}";
    }
    out += "}\n";
    for (const ParaOut& para : paras) {
        const doc::ParaProps& pp = para.para;
        fmt::format_to(std::back_inserter(out), "\\pard{}\\li{}\\ri{}\\fi{}\\sb{}\\sa{}", align_word(pp.align),
                       whole(pp.leftIndent, 20), whole(pp.rightIndent, 20), whole(pp.firstLineIndent, 20),
                       whole(pp.spaceBefore, 20), whole(pp.spaceAfter, 20));
        if (para.runs.empty())
            fmt::format_to(std::back_inserter(out), "\\plain\\f{}\\fs{} ", font(para.chars.fontFamily),
                           whole(para.chars.size, 2));
        for (const RunOut& run : para.runs) {
            const doc::CharProps& c = run.props;
            fmt::format_to(std::back_inserter(out), "{{\\plain\\f{}\\fs{}", font(c.fontFamily), whole(c.size, 2));
            const std::string face = lower_ascii(c.fontStyle);
            const auto has = [&](std::string_view w) { return face.find(w) != std::string::npos; };
            if (has("bold") || has("black") || has("heavy") || has("semibold")) out += "\\b";
            if (has("italic") || has("oblique")) out += "\\i";
            if (c.underline) out += "\\ul";
            if (c.strikethrough) out += "\\strike";
            if (c.position == doc::Position::Superscript || c.position == doc::Position::OtSuperscript)
                out += "\\super";
            if (c.position == doc::Position::Subscript || c.position == doc::Position::OtSubscript) out += "\\sub";
            out.push_back(' ');
            std::string text;
            const std::string run_text = story.text.substr(run.start, run.end - run.start);
            const std::string_view whole_text(run_text);
            for (std::size_t i = 0; i < whole_text.size();) {
                const std::size_t start = i;
                const char32_t ch = utf8::next_or_replacement(whole_text, i);
                if (is_page_number(ch)) text.push_back('#');
                else if (ch == TABLE_ANCHOR) {
                    if (const doc::Table* t = anchored_table(story, para.index)) text += join(table_text(*t), "\u2028");
                } else if (!is_side_mark(ch)) text.append(whole_text.substr(start, i - start));
            }
            escape(out, text);
            out.push_back('}');
        }
        out += "\\par\n";
    }
    out.push_back('}');
    return out;
}

}  // namespace brivane::textimport::export_
